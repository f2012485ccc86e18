// Test set: the stand-in server on 127.0.0.1 under the .test domain. The pinned issuers are the
// names the stand-in gives its issuing authorities; its keys are made afresh for every run, so
// no key hash can be pinned here. The secrets are enciphered test logins of the stand-in
// (made with tools/resbok-encipher-secrets).
#include "deploy/deployment.h"

namespace resbok::deploy {

namespace {

constexpr std::uint8_t sidApiUser[] = {0x97, 0x25, 0xeb};
constexpr std::uint8_t sidApiPassword[] = {0xc7, 0x95, 0x86, 0x10, 0x38, 0x62, 0x79, 0xa8, 0x9a, 0xa0, 0x73, 0x62, 0xd1};
constexpr std::uint8_t sidFtpHost[] = {0x80, 0xb0, 0x14, 0x97, 0x51, 0xc6, 0x2b, 0x97, 0x37,
                                       0xd6, 0x02, 0xc0, 0x7c, 0xc9, 0x96, 0xd2, 0xa4, 0x55};
constexpr std::uint8_t sidKavlonUser[] = {0xd0, 0xc2, 0x24, 0x10, 0x81, 0xdc};
constexpr std::uint8_t sidKavlonPassword[] = {0x8a, 0x5c, 0x64, 0x80, 0x68, 0xbf, 0x50, 0xe2, 0x83, 0xc4, 0x8d};
constexpr std::uint8_t sidQuindleUser[] = {0x0a, 0xb4, 0xa6, 0x9e, 0x86, 0x5d, 0xb2};
constexpr std::uint8_t sidQuindlePassword[] = {0xe6, 0x68, 0x0b, 0x0f, 0xa6, 0x20, 0xb4, 0x70, 0x0b, 0x1d, 0xe5, 0xff};
constexpr std::uint8_t sidMapKey[] = {0xd1, 0x27, 0x04, 0x87, 0x45, 0x3e, 0x00, 0xf2, 0x5a, 0x8e, 0x8c, 0x21, 0xe1, 0x08,
                                      0xa3, 0x3d, 0xd4, 0x50, 0x8b, 0x8b, 0xf9, 0x12, 0x6b, 0x83, 0x89, 0xd7, 0x9e, 0x17,
                                      0xe7, 0x91, 0xa1, 0x4b, 0x34, 0x47, 0x20, 0x71, 0x43, 0x63, 0xb5, 0x7f};

template <std::size_t N>
constexpr StoredSecret stored(const std::uint8_t (&bytes)[N])
{
    return {bytes, N};
}

} // namespace

const Deployment& deployment()
{
    static const Deployment values{
        "test",
        "brastavik.test",
        "Brastavik Test Issuing Authority One",
        "Brastavik Test Issuing Authority Two",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "www.brastavik.test",
        443,
        "https://www.brastavik.test/",
        "https://maps.elsewhere.test/maps/api/geocode/xml",
        "https://www.brastavik.test/maptiles/{z}/{x}/{y}.png",
        {0x52, 0x65, 0x73, 0x6f, 0x62, 0x6b, 0x20, 0x54, 0x65, 0x73, 0x74, 0x20, 0x4b, 0x65, 0x79, 0x21},
        {stored(sidApiUser), stored(sidApiPassword), stored(sidFtpHost), stored(sidKavlonUser),
         stored(sidKavlonPassword), stored(sidQuindleUser), stored(sidQuindlePassword), stored(sidMapKey)},
        "https://www.brastavik.test/nedladdning.htm",
        "Copyright Brastavik Test AB. Alla rättigheter förbehållna.",
        "Test Kontaktperson",
        "Brastavik Test AB",
        "Testgatan 1",
        "123 45 Teststad",
        "support@brastavik.test",
        "https://www.brastavik.test/fjarrsupport.htm",
    };
    return values;
}

} // namespace resbok::deploy
