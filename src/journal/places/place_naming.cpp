/*
 * Names places from their coordinates, first through a semicolon-separated reply line and then,
 * for those still unnamed, through a geocoding reply in XML. NameUnnamedPlaces runs both rounds
 * under one hold and passes the leftovers to GoogleGeoCode, which takes a nested hold, lets the
 * pacer space the requests and parses the answer. A reply is parsed into a copy of the place,
 * which then replaces the stored one and is queued as a change. Separately, a reply can be turned
 * into a list of results, one of which can then name a place.
 */
#include "journal/places/place_naming.h"

#include "journal/records/geo.h"
#include "journal/places/place_editor.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"

#include <QXmlStreamReader>

#include <cmath>
#include <thread>

namespace resbok {

namespace {

QString commaFixed(float value)
{
    return QString::number(static_cast<double>(value), 'f', 5).replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<float> commaNumber(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return static_cast<float>(v);
}

// A small element tree of the reply: enough to walk "result", "address_component" and
// "geometry/location" by name.
struct Node {
    QString name;
    QString text;
    std::vector<Node> children;
    // The first child of that name, or null. The pointer goes into the children vector and holds
    // only while the tree is left unchanged.
    const Node* child(const QString& n) const
    {
        for (const Node& c : children) {
            if (c.name == n)
                return &c;
        }
        return nullptr;
    }
    // A missing child and an empty one both give an empty string, so callers cannot tell them
    // apart.
    QString childText(const QString& n) const
    {
        const Node* c = child(n);
        return c ? c->text.trimmed() : QString();
    }
};

// Expects the reader on the node's start tag and returns true once it has consumed the matching
// end tag, so the caller's loop goes on with the next sibling.
bool readNode(QXmlStreamReader& xml, Node& node, int depth)
{
    node.name = xml.name().toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Bounds the recursion. The root has depth 0 and a node at depth 33 may hold no
            // elements, so 34 nested levels pass and a 35th fails the whole parse.
            if (depth > 32)
                return false;
            node.children.emplace_back();
            if (!readNode(xml, node.children.back(), depth + 1))
                return false;
        } else if (token == QXmlStreamReader::Characters) {
            // Character data may come in several tokens, for instance around a child element, so
            // it is gathered piece by piece.
            node.text += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            return true;
        }
    }
    // The input ended or broke off before this node's end tag.
    return false;
}

// The document's root, or none when the XML does not parse.
std::optional<Node> parseDocument(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            Node root;
            if (!readNode(xml, root, 0))
                return std::nullopt;
            // Reading on past the root lets faulty content after it raise the reader's error,
            // which discards the tree.
            while (!xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                return std::nullopt;
            return root;
        }
    }
    return std::nullopt;
}

// The parts of one "result" a place is named from, by each address component's (first) type.
struct AddressParts {
    QString number, route, zip, town, country;
};

// When a kind occurs more than once the last one wins. Town is fed by two kinds, so with both
// postal_town and locality present the later in the reply is kept.
AddressParts readParts(const Node& result)
{
    AddressParts parts;
    for (const Node& component : result.children) {
        if (component.name != QLatin1String("address_component"))
            continue;
        const QString kind = component.childText(QStringLiteral("type"));
        const QString name = component.childText(QStringLiteral("long_name"));
        if (kind == QLatin1String("street_number"))
            parts.number = name;
        else if (kind == QLatin1String("route"))
            parts.route = name;
        else if (kind == QLatin1String("postal_code"))
            parts.zip = name;
        else if (kind == QLatin1String("postal_town") || kind == QLatin1String("locality"))
            parts.town = name;
        else if (kind == QLatin1String("country"))
            parts.country = name;
    }
    return parts;
}

// The parts into their fields, and the text (street and number, postal code, town, the country
// unless "Sverige") as the place's name and description. The text is returned.
QString applyParts(const AddressParts& parts, PlacesStruct& place)
{
    QString text;
    // A street number without a route is left out. For "Storgatan", "5", "111 22", "Stockholm" and
    // "Sverige" the text becomes "Storgatan 5, 111 22, Stockholm".
    if (!parts.route.isEmpty()) {
        text = QString(parts.route + QLatin1Char(' ') + parts.number).trimmed();
        StrToWchar(place.address, text);
    }
    auto append = [&](const QString& part) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += part;
    };
    if (!parts.zip.isEmpty()) {
        StrToWchar(place.zip, parts.zip);
        append(parts.zip);
    }
    if (!parts.town.isEmpty()) {
        StrToWchar(place.city, parts.town);
        append(parts.town);
    }
    if (!parts.country.isEmpty()) {
        StrToWchar(place.country, parts.country);
        if (parts.country != QLatin1String("Sverige"))
            append(parts.country);
    }
    // Name and description are written even when the text is empty, whereas a missing part leaves
    // its own field as it was.
    StrToWchar(place.place_name, text);
    StrToWchar(place.description, text);
    return text;
}

} // namespace

// For example 59.32932 and 18.06858 give "59,32932;18,06858"; the semicolon keeps the fields apart
// from the decimal commas.
QString ReverseGeoRequestLine(float lat, float lon)
{
    return commaFixed(lat) + QLatin1Char(';') + commaFixed(lon);
}

// Every check that can refuse the line comes before the first write, so on false the place is
// unchanged.
bool ApplyReverseGeoLine(const QString& line, PlacesStruct& place)
{
    const QString trimmed = line.trimmed();
    // Seven separators make eight fields, so the indexes 0 to 6 used below exist.
    if (trimmed.count(QLatin1Char(';')) < 7)
        return false;
    // The travel type is the rest of the line after the seventh separator.
    QStringList fields = trimmed.split(QLatin1Char(';'));
    const QString travel = fields.mid(7).join(QLatin1Char(';'));
    const std::optional<float> lat = commaNumber(fields[0]);
    const std::optional<float> lon = commaNumber(fields[1]);
    if (!lat || !lon || !GoodLatLon(*lat, *lon))
        return false;
    // The position is taken from the reply too, so the stored centre can move slightly, if only by
    // the rounding to five decimals in the request.
    place.lat = *lat;
    place.lon = *lon;
    StrToWchar(place.place_name, fields[2]);
    StrToWchar(place.address, fields[3]);
    StrToWchar(place.zip, fields[4]);
    StrToWchar(place.city, fields[5]);
    // The line has no country field, so an earlier country is cleared rather than left beside a
    // new address.
    StrToWchar(place.country, QString());
    StrToWchar(place.description, fields[6]);
    bool ok = false;
    // Anything but a whole number from 0 to 4 keeps the place's travel type, and the line still
    // counts as applied. A rest of "2;x" is no number, for example.
    const int type = travel.trimmed().toInt(&ok);
    if (ok && type >= 0 && type <= 4)
        place.travel_type = static_cast<t_type>(type);
    return true;
}

// The place is written only when a usable result is found; each failure returns before applyParts.
GeocodeParse ParseGeocodeReply(const QByteArray& bytes, PlacesStruct& place)
{
    const std::optional<Node> root = parseDocument(bytes);
    if (!root)
        return {false, QStringLiteral("Ogiltigt svar från Google")};
    if (root->name != QLatin1String("GeocodeResponse"))
        return {false, QStringLiteral("Ogiltigt svar från server: ") + root->name};
    if (root->childText(QStringLiteral("status")) != QLatin1String("OK"))
        return {false, QStringLiteral("Tomt svar från Google")};
    for (const Node& result : root->children) {
        if (result.name != QLatin1String("result"))
            continue;
        // Only the first type element of a result is looked at. The first result that is a street
        // address or a route is used and the others are passed over.
        const QString type = result.childText(QStringLiteral("type"));
        if (type != QLatin1String("street_address") && type != QLatin1String("route"))
            continue;
        applyParts(readParts(result), place);
        return {true, QStringLiteral("Lyckad adress hämtning")};
    }
    return {false, QStringLiteral("Tomt svar från Google")};
}

// Unlike ParseGeocodeReply, this keeps results of every type. An unreadable reply, another root or
// a status other than OK gives an empty list.
std::vector<GeocodeResult> ParseGeocodeResults(const QByteArray& bytes)
{
    std::vector<GeocodeResult> results;
    const std::optional<Node> root = parseDocument(bytes);
    if (!root || root->name != QLatin1String("GeocodeResponse")
        || root->childText(QStringLiteral("status")) != QLatin1String("OK"))
        return results;
    for (const Node& result : root->children) {
        if (result.name != QLatin1String("result"))
            continue;
        if (results.size() >= static_cast<std::size_t>(kMaxGeocodeResults))
            break;
        GeocodeResult r;
        r.address = result.childText(QStringLiteral("formatted_address"));
        const AddressParts parts = readParts(result);
        r.street = parts.route.isEmpty() ? QString() : QString(parts.route + QLatin1Char(' ') + parts.number).trimmed();
        r.zip = parts.zip;
        r.town = parts.town;
        r.country = parts.country;
        const Node* geometry = result.child(QStringLiteral("geometry"));
        const Node* location = geometry ? geometry->child(QStringLiteral("location")) : nullptr;
        // Without a location the result keeps its initial coordinates; a coordinate text that is
        // no number becomes 0, as toFloat returns that on failure.
        if (location) {
            r.lat = location->childText(QStringLiteral("lat")).toFloat();
            r.lon = location->childText(QStringLiteral("lng")).toFloat();
        }
        results.push_back(r);
    }
    return results;
}

void NamePlaceFromResult(const GeocodeResult& result, PlacesStruct& place)
{
    // The street goes back through the same rule as a reply's route (its number already in it).
    const QString text = applyParts({QString(), result.street, result.zip, result.town, result.country}, place);
    // The text is empty when the result has no street, postal code or town and its country is
    // missing or "Sverige"; the full formatted address then serves as the name.
    if (text.isEmpty()) {
        StrToWchar(place.place_name, result.address);
        StrToWchar(place.description, result.address);
    }
}

// --- pacing ----------------------------------------------------------------------------------

GeocodePacer::GeocodePacer(Clock clock, Wait wait) : clock_(std::move(clock)), wait_(std::move(wait))
{
    // Empty functions are replaced by the steady clock and a real sleep, so BeforeRequest can call
    // both unchecked.
    if (!clock_)
        clock_ = [] { return std::chrono::steady_clock::now(); };
    if (!wait_)
        wait_ = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

void GeocodePacer::setWait(Wait wait)
{
    // The new function must be callable, as no default is put in here. A wait already under way
    // finishes with the old one.
    std::lock_guard lock(mutex_);
    wait_ = std::move(wait);
}

// Returns once at least a second has passed since the last AfterRequest, or at once if there has
// been none. The time is checked again after each wait, because another thread may have ended a
// request meanwhile.
void GeocodePacer::BeforeRequest(const std::function<void()>& waiting)
{
    bool told = false;
    for (;;) {
        Wait wait;
        std::chrono::milliseconds left {0};
        {
            std::lock_guard lock(mutex_);
            if (!last_)
                return;
            const auto since = clock_() - *last_;
            if (since >= std::chrono::seconds(1))
                return;
            // The cast drops fractions of a millisecond and the added one makes up for it: 300.4
            // ms after the last request, 699.6 becomes 699 and the wait is 700 ms.
            left = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(1) - since)
                + std::chrono::milliseconds(1);
            // The function is copied so that the wait runs outside the lock and does not block
            // AfterRequest or setWait.
            wait = wait_;
        }
        // The caller is told once, however many times the loop waits.
        if (!told && waiting) {
            waiting();
            told = true;
        }
        wait(left);
    }
}

void GeocodePacer::AfterRequest()
{
    // The second counts from the end of a request, not from its start.
    std::lock_guard lock(mutex_);
    last_ = clock_();
}

// --- naming ----------------------------------------------------------------------------------

bool GoogleGeoCode(PlacesRegister& reg, std::uint32_t index, PlaceNamer& namer, GeocodePacer& pacer,
                   StatusSink* status, QString* failure)
{
    auto say = [&](const QString& text) {
        if (status)
            status->SyncStatus(text);
    };
    auto fail = [&](const QString& text) {
        say(text);
        if (failure)
            *failure = text;
        return false;
    };
    // The hold lasts through the pacing and the request, so the index and the reference into the
    // array refer to the same place afterwards. Without the hold the function returns false and
    // leaves the failure text unset.
    PlacesHold hold(reg, true);
    if (!hold)
        return false;
    if (index >= reg.Places().size())
        return fail(QStringLiteral("Utanför index"));
    const PlacesStruct& current = reg.Places()[index];
    if (!GoodLatLon(current.lat, current.lon))
        return fail(QStringLiteral("Ogiltiga koordinater"));
    pacer.BeforeRequest([&] { say(QStringLiteral("Väntar på att ansluta till Google...")); });
    say(QStringLiteral("Ansluter till Google..."));
    const std::optional<QByteArray> reply = namer.Geocode(current.lat, current.lon);
    // Called before the reply is checked, so a failed connection also delays the next request.
    pacer.AfterRequest();
    if (!reply)
        return fail(QStringLiteral("Misslyckad anslutning till Google"));
    // Parsing into a copy leaves the stored place alone if the reply is refused.
    PlacesStruct named = current;
    const GeocodeParse parse = ParseGeocodeReply(*reply, named);
    if (!parse.ok)
        return fail(parse.message);
    say(parse.message);
    PlacesStruct& place = reg.Places().edit(index);
    place = named;
    reg.AddPlaceToChangeStream(place, false);
    return true;
}

int NameUnnamedPlaces(PlacesRegister& reg, PlaceNamer& namer, GeocodePacer& pacer, StatusSink* status,
                      const NamingProgress& progress)
{
    PlacesHold hold(reg, true);
    if (!hold || reg.Places().empty())
        return 0;
    auto memo = [&](const QString& line) {
        if (status)
            status->SyncMemo(line);
    };
    // The indexes are gathered before any request, which gives the progress total and a fixed list
    // for both rounds.
    std::vector<std::uint32_t> unnamed;
    for (std::uint32_t i = 0; i < reg.Places().size(); ++i) {
        if (PlaceIsUnnamed(reg.Places()[i]))
            unnamed.push_back(i);
    }
    int changed = 0;
    if (!unnamed.empty()) {
        memo(QStringLiteral("Skickar %1 koordinater till Brastavik för att få dess adresser").arg(unnamed.size()));
        if (progress.reset)
            progress.reset(static_cast<int>(unnamed.size()));
        for (std::size_t i = 0; i < unnamed.size(); ++i) {
            if (status)
                status->SyncStatus(QStringLiteral("Skickar koordinat %1").arg(i));
            const PlacesStruct& p = reg.Places()[unnamed[i]];
            const std::optional<QString> reply = namer.ReverseGeo(ReverseGeoRequestLine(p.lat, p.lon));
            // No reply, or a line that is refused, leaves the place as it is for the second round.
            if (reply) {
                PlacesStruct named = p;
                if (ApplyReverseGeoLine(*reply, named)) {
                    PlacesStruct& place = reg.Places().edit(unnamed[i]);
                    place = named;
                    reg.AddPlaceToChangeStream(place, false);
                    ++changed;
                }
            }
            if (progress.step)
                progress.step(static_cast<int>(i));
            if (progress.processMessages)
                progress.processMessages();
        }
    }
    // The test is made anew on the stored places, so one whose accepted reply still left it
    // unnamed also goes on.
    std::vector<std::uint32_t> left;
    for (std::uint32_t i : unnamed) {
        if (PlaceIsUnnamed(reg.Places()[i]))
            left.push_back(i);
    }
    if (left.empty())
        return changed;
    if (progress.reset)
        progress.reset(static_cast<int>(left.size()));
    memo(QStringLiteral("Försöker hämta %1 adresser via Google...").arg(left.size()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The result is ignored, since the type change below applies either way. The edit must
        // follow the call, which replaces the whole place on success.
        GoogleGeoCode(reg, left[i], namer, pacer, status);
        // Named or not, the place now decides by itself; that change is queued like any other.
        PlacesStruct& place = reg.Places().edit(left[i]);
        place.travel_type = t_auto;
        reg.AddPlaceToChangeStream(place, false);
        // Counts changes, not names found: with five unnamed places, three settled by the first
        // round and two left, the result is 5 even if both geocoding requests fail.
        ++changed;
        if (progress.step)
            progress.step(static_cast<int>(i));
    }
    return changed;
}

} // namespace resbok
