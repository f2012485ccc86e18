#pragma once
// Naming places from their positions. First every unnamed place goes in one batch to the maker's
// server (its "ReverseGeo" answers in an eight-field line); what the server could not name is
// asked of the geocoding web service one place at a time, at most one request a second.
//
// The network is behind PlaceNamer, implemented over the server link above this library; the
// rules (request lines, reading the answers into places, the pacing) live here.

#include "journal/places/places_struct.h"
#include "journal/records/status_sink.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace resbok {

class PlacesRegister;

class PlaceNamer {
public:
    virtual ~PlaceNamer() = default;
    // The server's answer to one request line; none when the call failed.
    virtual std::optional<QString> ReverseGeo(const QString& line) = 0;
    // The geocoding service's XML reply for a position (reverse) or an address text (forward);
    // none when the request failed.
    virtual std::optional<QByteArray> Geocode(float lat, float lon) = 0;
    virtual std::optional<QByteArray> GeocodeAddress(const QString& address) = 0;
};

// The server's request line: latitude ";" longitude, five decimals, decimal commas.
QString ReverseGeoRequestLine(float lat, float lon);

// Reads one server answer line into the place. False (place untouched) for a line with fewer
// than eight fields. The position is taken only when both numbers read and make a good position;
// otherwise the place stays where it is and unnamed, for the geocoding service. A travel type
// that is not a whole number of 0 to 4 leaves the place's own.
bool ApplyReverseGeoLine(const QString& line, PlacesStruct& place);

// A reverse reply of the geocoding service read into a place. On success the place has its name
// and description (street and number, postal code, town, and the country unless "Sverige") and
// the parts in their fields; `message` is the status-bar text either way.
struct GeocodeParse {
    bool ok = false;
    QString message;
};
GeocodeParse ParseGeocodeReply(const QByteArray& xml, PlacesStruct& place);

// A forward or reverse reply as a list of results (at most 25): the formatted address, the
// position and the parts a place is named from (street and number, postal code, town, country).
struct GeocodeResult {
    float lat = 0;
    float lon = 0;
    QString address;
    QString street, zip, town, country;
};
inline constexpr int kMaxGeocodeResults = 25;
std::vector<GeocodeResult> ParseGeocodeResults(const QByteArray& xml);

// Names a place after a found result by the rule of a reverse reply (its parts in their fields,
// the name and description built from them); a result without parts gives its formatted address.
void NamePlaceFromResult(const GeocodeResult& result, PlacesStruct& place);

// The one-second spacing of the geocoding service's requests, shared by every caller. The clock
// and the wait are injected; the wait is given how long to wait and must not return earlier.
class GeocodePacer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Wait = std::function<void(std::chrono::milliseconds)>;
    GeocodePacer(Clock clock = {}, Wait wait = {});
    // Returns once a second has passed since the last request; `waiting` is called once when it
    // has to wait ("Väntar på att ansluta till Google...").
    void BeforeRequest(const std::function<void()>& waiting = {});
    void AfterRequest();   // the request ended (either way): the second counts from now
    void setWait(Wait wait);

private:
    Clock clock_;
    Wait wait_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// Progress of a naming run, for the status window (reset with a maximum, then positions).
struct NamingProgress {
    std::function<void(int maximum)> reset;
    std::function<void(int position)> step;
    std::function<void()> processMessages;   // the batch lets the window breathe between lines
};

// Names one place of the register by the geocoding service: paced, under its own hold; queues
// the place when named. False (place unnamed) on a bad index or position or a failed request;
// failure then gets the status line that said why (empty when the wait for the hold was given up).
bool GoogleGeoCode(PlacesRegister& reg, std::uint32_t index, PlaceNamer& namer, GeocodePacer& pacer,
                   StatusSink* status, QString* failure = nullptr);

// Names every place without any text: the server batch first, then the service for the rest.
// Each place named or given the automatic travel type is queued. Returns how many were changed.
int NameUnnamedPlaces(PlacesRegister& reg, PlaceNamer& namer, GeocodePacer& pacer, StatusSink* status,
                      const NamingProgress& progress = {});

} // namespace resbok
