#pragma once
// Firmware files as the maker's server holds them, and the device object's way to the stand-in
// server through the real HTTP layer.

#include "device/flash_fixture.h"
#include "mainwindow/device/device_server_access.h"
#include "server/server_files.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QByteArray>

#include <cstring>

namespace resbok::test {

inline constexpr std::size_t kKavlonImage = 246784; // every second-family unit but hardware version 0

// A second-family firmware file: the image (version at bytes 16 and 17, the serial field at
// size - 962, the XOR byte last) and the 128-byte trailer with the description.
inline QByteArray kavlonFirmware(std::uint8_t hi, std::uint8_t lo, std::uint64_t serial, const char* description,
                                 std::size_t imageSize = kKavlonImage)
{
    sim::Bytes b = device::testing::patternBytes(imageSize + 128, hi * 16 + lo);
    b[16] = hi;
    b[17] = lo;
    for (int i = 0; i < 8; ++i)
        b[imageSize - 962 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < imageSize; ++i)
        x ^= b[i];
    b[imageSize - 1] = x;
    std::fill(b.begin() + long(imageSize), b.end(), 0);
    std::memcpy(b.data() + imageSize, description, std::strlen(description));
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// The stand-in with the REST connection, the HTTP client, the server files and the device
// object's access over them.
class DeviceServerTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        pointAtStandIn(rest, server);
        http = std::make_unique<server::HttpClient>(standInOptions(server));
        files = std::make_unique<server::ServerFiles>(http.get(), &rest, server.baseUrl());
        access = std::make_unique<DeviceServerAccess>(*files, &rest);
    }

    server::RestConnection rest;
    std::unique_ptr<server::HttpClient> http;
    std::unique_ptr<server::ServerFiles> files;
    std::unique_ptr<DeviceServerAccess> access;
};

} // namespace resbok::test
