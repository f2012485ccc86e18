#pragma once
// The geocoding web service (XML replies) and the namer of places built on it and on the maker's
// server. The service's address comes from the deployment; the map key is appended to every
// request and never shown: failures are reported with the address cut before its query.

#include "journal/places/place_naming.h"
#include "server/http_client.h"
#include "server/rest_connection.h"

#include <QString>

#include <mutex>

namespace resbok::server {

class Geocoder {
public:
    // base: the service's XML address (no query); key: the map key.
    Geocoder(const HttpClient* http, QString base, QString key);

    // Reverse ("latlng=") and forward ("address=") requests; none on a failed request or an
    // HTTP status other than 200 (lastError() then says why, without the key).
    std::optional<QByteArray> Reverse(float lat, float lon) const;
    std::optional<QByteArray> Forward(const QString& address) const;
    QString lastError() const;

    // The request address for a query, key included (for the HTTP call only).
    QString requestUrl(const QString& query) const;

private:
    std::optional<QByteArray> fetch(const QString& query) const;

    const HttpClient* http_;
    QString base_;
    QString key_;
    mutable std::mutex mutex_;
    mutable QString lastError_;
};

// Names places through the maker's server ("ReverseGeo") and the geocoding service.
class ServerPlaceNamer : public PlaceNamer {
public:
    ServerPlaceNamer(const RestConnection* rest, const Geocoder* geocoder) : rest_(rest), geocoder_(geocoder) {}
    std::optional<QString> ReverseGeo(const QString& line) override;
    std::optional<QByteArray> Geocode(float lat, float lon) override;
    std::optional<QByteArray> GeocodeAddress(const QString& address) override;

private:
    const RestConnection* rest_;
    const Geocoder* geocoder_;
};

} // namespace resbok::server
