/*
 * Makes each server method an ordinary C++ call by sending one HTTP request and unpacking the JSON
 * answer. A public method passes its name and inputs to call, which builds the URL with
 * commandUrl, sends the request, checks status and envelope and returns the single result value.
 * An asX helper then checks that value's JSON type before converting it, so a wrong type raises an
 * exception instead of becoming a default value. The calls share the connection, the HTTP client
 * and the progress handler.
 */
#include "server/server_methods_client.h"

#include "server/rest_connection.h"
#include "server/server_exceptions.h"
#include "server/url_encoding.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

namespace resbok::server {

namespace {

// Equals 16777216 bytes; call puts it in each request as maxBytes.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("TServerMethods1Client", text);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Being noreturn lets the asX helpers go straight on to the conversion after a failed check. Both
// arguments are filled in one pass, so a percent sign in the method name is not taken for a
// placeholder.
[[noreturn]] void badAnswer(const QString& method, const QString& what)
{
    throw EServerAnswerException(tr("Oväntat svar från servern på %1: %2").arg(method, what));
}

// The type is tested first because toBool gives false for a value that is not a boolean, which
// would look like a real answer from the server.
bool asBool(const QString& method, const QJsonValue& v)
{
    if (!v.isBool())
        badAnswer(method, tr("väntade ett sant/falskt-värde"));
    return v.toBool();
}

QString asText(const QString& method, const QJsonValue& v)
{
    if (!v.isString())
        badAnswer(method, tr("väntade en text"));
    return v.toString();
}

QJsonArray asArray(const QString& method, const QJsonValue& v)
{
    if (!v.isArray())
        badAnswer(method, tr("väntade en JSON-lista"));
    return v.toArray();
}

int asInt(const QString& method, const QJsonValue& v)
{
    const double d = v.toDouble();
    // JSON has one number type, so a whole number is recognised by surviving the round trip: 7.0
    // gives 7, while 5.5 becomes 5, differs and is refused. The string "7" is refused by isDouble.
    if (!v.isDouble() || d != double(qint32(d)))
        badAnswer(method, tr("väntade ett heltal"));
    return int(d);
}

} // namespace

// Slashes are encoded as well, so an input such as "a/b" becomes "a%2Fb" and stays one argument
// instead of splitting into two.
QString EncodePathSegment(const QString& text)
{
    return PercentEncodeUtf8(text, false);
}

// The connection is held by reference and must outlive this object. The HTTP client is built from
// its Http member once, here.
TServerMethods1Client::TServerMethods1Client(const RestConnection& connection)
    : connection_(connection), http_(connection.Http)
{
}

// The inputs follow the method name as path segments in the server's argument order. UploadChunk
// with "a b.bin", 0 and false ends in "TServerMethods1/%22UploadChunk%22/a%20b.bin/0/false".
// Nothing is inserted between baseUrl() and the class name, so a separator there has to come from
// baseUrl().
QString TServerMethods1Client::commandUrl(const QString& method, bool post, const QStringList& inputs) const
{
    // A POST names its method in quotes so that the server calls exactly that method.
    QString url = connection_.baseUrl() + QStringLiteral("TServerMethods1/")
        + (post ? QStringLiteral("%22") + method + QStringLiteral("%22") : method);
    for (const QString& input : inputs)
        url += QLatin1Char('/') + EncodePathSegment(input);
    return url;
}

// Returns the one element of the answer's result array: {"result":[true]} gives true. Type checks
// are left to the caller, since a null element is a valid answer for ListReports.
QJsonValue TServerMethods1Client::call(const QString& method, bool post, const QStringList& inputs,
                                       const QByteArray& body, const QByteArray& contentType, bool cached)
{
    HttpRequest request;
    request.method = post ? "POST" : "GET";
    // The cache query is added here and not in commandUrl, so the URL that commandUrl returns
    // never shows it.
    request.url = commandUrl(method, post, inputs) + (cached ? QStringLiteral("?cache=true") : QString());
    request.body = body;
    request.contentType = contentType;
    request.maxBytes = kMaxAnswerBytes;
    // User name and password are read from the connection at each call, so a change there applies
    // from the next request on.
    request.user = connection_.userName();
    request.password = connection_.password();
    if (post)
        request.progress = progress_;

    const HttpResponse response = http_.send(request);
    // Parsed before the status is judged because an error answer may carry its reason as JSON. A
    // body that is not JSON gives an empty document, which isObject rejects below.
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (response.status < 200 || response.status > 299) {
        // An "error" text in the body is preferred; otherwise the first 200 bytes of the body
        // stand in, with line breaks and runs of blanks collapsed.
        QString detail = document.isObject() ? document.object().value(QStringLiteral("error")).toString() : QString();
        if (detail.isEmpty())
            detail = QString::fromUtf8(response.body.left(200)).simplified();
        // Status 500 with {"error":"Database locked"} gives "HTTP/1.1 500 Database locked".
        // Without any detail, trimmed removes the blank left at the end.
        throw TDSRestProtocolException(response.status,
                                       QStringLiteral("HTTP/1.1 %1 %2").arg(response.status).arg(detail).trimmed());
    }
    if (!document.isObject())
        badAnswer(method, tr("inte ett JSON-objekt"));
    const QJsonValue result = document.object().value(QStringLiteral("result"));
    // A missing "result" is undefined and fails isArray, so it is refused just like an array with
    // no element or several.
    if (!result.isArray() || result.toArray().size() != 1)
        badAnswer(method, tr("inget resultat"));
    return result.toArray().at(0);
}

QString TServerMethods1Client::ClientIP()
{
    return asText(QStringLiteral("ClientIP"), call(QStringLiteral("ClientIP"), false, {}));
}

int TServerMethods1Client::FindReport(const QString& value)
{
    return asInt(QStringLiteral("FindReport"), call(QStringLiteral("FindReport"), false, {value}));
}

QJsonArray TServerMethods1Client::GetReports(const QString& id)
{
    return asArray(QStringLiteral("GetReports"), call(QStringLiteral("GetReports"), false, {id}));
}

QString TServerMethods1Client::GetReports_Cache(const QString& id)
{
    // Calls the same server method as GetReports with the cache query added; the answer is then a
    // text instead of a list.
    return asText(QStringLiteral("GetReports"), call(QStringLiteral("GetReports"), false, {id}, {}, {}, true));
}

bool TServerMethods1Client::SendReport(const QJsonObject& report)
{
    // A false answer is a normal return value here; failures arrive as exceptions.
    return asBool(QStringLiteral("SendReport"),
                  call(QStringLiteral("SendReport"), true, {}, jsonBody(report), "application/json"));
}

QString TServerMethods1Client::Serial(const QString& value)
{
    return asText(QStringLiteral("Serial"), call(QStringLiteral("Serial"), false, {value}));
}

bool TServerMethods1Client::ValidKavlonID(const QString& value)
{
    return asBool(QStringLiteral("ValidKavlonID"), call(QStringLiteral("ValidKavlonID"), false, {value}));
}

QString TServerMethods1Client::ReverseGeo(const QString& value)
{
    return asText(QStringLiteral("ReverseGeo"), call(QStringLiteral("ReverseGeo"), false, {value}));
}

QJsonArray TServerMethods1Client::ListKavlonFirmware(const QString& id, const QString& hw)
{
    return asArray(QStringLiteral("ListKavlonFirmware"), call(QStringLiteral("ListKavlonFirmware"), false, {id, hw}));
}

QString TServerMethods1Client::ListKavlonFirmware_Cache(const QString& id, const QString& hw)
{
    return asText(QStringLiteral("ListKavlonFirmware"),
                  call(QStringLiteral("ListKavlonFirmware"), false, {id, hw}, {}, {}, true));
}

bool TServerMethods1Client::OkKavlonFirmware(const QString& hw, const QString& version)
{
    return asBool(QStringLiteral("OkKavlonFirmware"), call(QStringLiteral("OkKavlonFirmware"), false, {hw, version}));
}

bool TServerMethods1Client::Log(const QJsonObject& logMessage)
{
    return asBool(QStringLiteral("Log"), call(QStringLiteral("Log"), true, {}, jsonBody(logMessage), "application/json"));
}

QDateTime TServerMethods1Client::DatabaseDate()
{
    const QString text = asText(QStringLiteral("DatabaseDate"), call(QStringLiteral("DatabaseDate"), false, {}));
    // A time without an offset is taken as local time. Text that does not parse gives an invalid
    // date, which is refused rather than passed on.
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        badAnswer(QStringLiteral("DatabaseDate"), tr("väntade en tidpunkt"));
    return when;
}

bool TServerMethods1Client::Upload(const QString& filename, const QByteArray& data)
{
    // The data is the raw request body; the file name travels in the URL.
    return asBool(QStringLiteral("Upload"),
                  call(QStringLiteral("Upload"), true, {filename}, data, "application/octet-stream"));
}

bool TServerMethods1Client::UploadChunk(const QString& filename, qint32 offset, bool last, const QByteArray& data)
{
    // The chunk's position and the last-chunk flag go in the URL as decimal text and true or
    // false, which leaves the body as pure file data.
    return asBool(QStringLiteral("UploadChunk"),
                  call(QStringLiteral("UploadChunk"), true, {filename, QString::number(offset), boolText(last)}, data,
                       "application/octet-stream"));
}

std::optional<QJsonArray> TServerMethods1Client::ListReports(const QString& prefix)
{
    const QJsonValue v = call(QStringLiteral("ListReports"), false, {prefix});
    // Tested before asArray, which would raise an exception for null. Callers can thus tell no
    // list from an empty list.
    if (v.isNull())
        return std::nullopt;
    return asArray(QStringLiteral("ListReports"), v);
}

} // namespace resbok::server
