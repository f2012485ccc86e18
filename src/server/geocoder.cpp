/*
 * Asks the geocoding service for places by position or address and hands back the raw reply, and
 * lets the place namer choose between that service and the server's own look-up. Both kinds of
 * request meet in fetch, which turns failures into an empty result plus a stored text guarded by a
 * mutex.
 */
#include "server/geocoder.h"

#include "server/server_exceptions.h"
#include "server/server_methods_client.h"
#include "server/url_encoding.h"

namespace resbok::server {

namespace {

// 2097152 bytes; a longer reply fails in the HTTP layer.
constexpr qint64 kMaxReply = 2 * 1024 * 1024;

// QString::number ignores the locale, so 59.3293 becomes "59.32930" with a point; a decimal comma
// would clash with the comma between latitude and longitude.
QString dotFixed(float value)
{
    return QString::number(static_cast<double>(value), 'f', 5);
}

} // namespace

Geocoder::Geocoder(const HttpClient* http, QString base, QString key)
    : http_(http), base_(std::move(base)), key_(std::move(key))
{
}

// The query must arrive already encoded, since only the key is encoded here.
QString Geocoder::requestUrl(const QString& query) const
{
    return base_ + QLatin1Char('?') + query + QStringLiteral("&sensor=false&key=") + PercentEncodeUtf8(key_, false);
}

std::optional<QByteArray> Geocoder::fetch(const QString& query) const
{
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        // The lock covers just the text, not the request, so parallel look-ups do not wait for
        // each other.
        std::lock_guard lock(mutex_);
        lastError_ = why;
        return std::nullopt;
    };
    if (!http_ || base_.isEmpty())
        return fail(QStringLiteral("Ingen adress till geokodningstjänsten"));
    try {
        const HttpResponse response = http_->get(requestUrl(query), kMaxReply);
        if (response.status != 200)
            return fail(QStringLiteral("%1: HTTP %2").arg(RedactedUrl(base_)).arg(response.status));
        return response.body;
    } catch (const ServerException& e) {
        // The HTTP layer names the address without its query, so the key stays out.
        return fail(e.message());
    }
}

std::optional<QByteArray> Geocoder::Reverse(float lat, float lon) const
{
    return fetch(QStringLiteral("latlng=") + dotFixed(lat) + QLatin1Char(',') + dotFixed(lon));
}

std::optional<QByteArray> Geocoder::Forward(const QString& address) const
{
    return fetch(QStringLiteral("address=") + PercentEncodeUtf8(address.trimmed(), false));
}

QString Geocoder::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

// No connection and a failed call look the same to the caller: no value.
std::optional<QString> ServerPlaceNamer::ReverseGeo(const QString& line)
{
    if (!rest_)
        return std::nullopt;
    try {
        TServerMethods1Client client(*rest_);
        return client.ReverseGeo(line);
    } catch (const ServerException&) {
        return std::nullopt;   // the line stays for the geocoding service
    }
}

// Without a geocoder the answer is none, as for a failed request.
std::optional<QByteArray> ServerPlaceNamer::Geocode(float lat, float lon)
{
    return geocoder_ ? geocoder_->Reverse(lat, lon) : std::nullopt;
}

std::optional<QByteArray> ServerPlaceNamer::GeocodeAddress(const QString& address)
{
    return geocoder_ ? geocoder_->Forward(address) : std::nullopt;
}

} // namespace resbok::server
