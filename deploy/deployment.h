#pragma once
// Values compiled into the program that no setting, environment variable or command-line
// argument can change: the maker's domain and certificate pins, the server addresses, and the
// credential store's key with its enciphered secrets. Two sets exist (production and test);
// a program links exactly one of resbok_deploy_production and resbok_deploy_test.

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok::deploy {

// An enciphered secret as stored bytes.
struct StoredSecret {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

inline constexpr std::size_t SecretCount = 8; // one per credential identifier, in their order

struct Deployment {
    const char* name;            // "production" or "test"
    const char* makerDomain;     // lower case; its subdomains are the maker's hosts too
    const char* pinnedIssuer1;   // common names of the two authorities that sign the maker's certificates
    const char* pinnedIssuer2;
    const char* pinnedKeyHash;   // SHA-256 of the maker's public key, 64 lower-case hex digits
    const char* restHost;        // host of the REST interface
    int restPort;
    const char* webServer;       // web root of the plain files, ends in '/'
    const char* geocoderBase;    // address of the geocoding service
    const char* mapTileUrl;      // raster tiles of the map, "{z}", "{x}", "{y}" replaced; empty for none
    std::array<std::uint8_t, 16> storeKey;
    std::array<StoredSecret, SecretCount> secrets;
    // The maker's texts of the about and splash windows, and the page the update window opens
    // for a newer version.
    const char* downloadPage;
    const char* makerNotice;     // one line: the maker's rights notice
    const char* makerContact;    // contact person
    const char* makerCompany;
    const char* makerStreet;     // postal address, two lines
    const char* makerPostTown;
    const char* makerEmail;
    const char* supportPage;     // the maker's remote-support page, opened by "Fjärrsupport"
};

const Deployment& deployment();

} // namespace resbok::deploy
