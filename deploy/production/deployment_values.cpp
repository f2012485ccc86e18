// Production set. The maker's real domain, pins, store key and enciphered logins are not known
// to this repository: the values below are placeholders that pin nothing real, so a production
// build refuses every certificate of the maker's domain and cannot log in until the real
// values are filled in here (enciphered with tools/resbok-encipher-secrets).
#include "deploy/deployment.h"

namespace resbok::deploy {

const Deployment& deployment()
{
    static const Deployment values{
        "production",
        "brastavik.invalid",
        "",
        "",
        "",
        "www.brastavik.invalid",
        443,
        "https://www.brastavik.invalid/",
        "https://maps.googleapis.com/maps/api/geocode/xml",
        "",  // no tile service known yet: the map draws its overlays on a plain ground
        {},
        {},
        "https://www.brastavik.invalid/",
        "Copyright Brastavik AB. Alla rättigheter förbehållna.",
        "Kundtjänst",
        "Brastavik AB",
        "",
        "",
        "support@brastavik.invalid",
        "https://www.brastavik.invalid/fjarrsupport.htm",
    };
    return values;
}

} // namespace resbok::deploy
