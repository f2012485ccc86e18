/*
 * Checks how a place gets its name from a position: reading a semicolon line from the server,
 * reading the geocoding service's XML, spacing the service's requests, and a whole run over a
 * register. Replies come from strings and tables, and the pacer's waits just advance a variable.
 * The last test joins the parts: a run names places in one register, and a second register on the
 * same folder must pick the changes up.
 */
#include "journal/places/place_editor.h"
#include "journal/places/place_naming.h"
#include "journal/records/text_field.h"
#include "journal/places_test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace resbok;
using namespace placestest;

namespace {

// Builds a reply with two results. The first, a postal_code with address "x", has no components,
// so a parser that stopped there would find no street; the expected names come from the second.
QByteArray reverseReply(const QString& route, const QString& number, const QString& zip, const QString& town,
                        const QString& country, const QString& status = "OK")
{
    QString xml = "<?xml version=\"1.0\"?><GeocodeResponse><status>" + status + "</status>"
        "<result><type>postal_code</type><formatted_address>x</formatted_address></result>"
        "<result><type>street_address</type><formatted_address>" + route + "</formatted_address>";
    auto component = [&](const QString& type, const QString& name) {
        if (!name.isEmpty())
            xml += "<address_component><long_name>" + name + "</long_name><type>" + type + "</type></address_component>";
    };
    component("street_number", number);
    component("route", route);
    component("postal_code", zip);
    component("postal_town", town);
    component("country", country);
    xml += "<geometry><location><lat>57.7</lat><lng>11.9</lng></location></geometry></result></GeocodeResponse>";
    return xml.toUtf8();
}

} // namespace

TEST(PlaceNaming, ServerLinesAreReadOnlyWithAGoodPositionAndAKnownTravelType)
{
    struct Case {
        const char* line;
        bool taken;
        float lat;
        t_type type;
    };
    // A good line has eight fields, with decimal commas and the travel type last. Type 0 becomes
    // t_buisness; 7 and x give t_ask, yet the line still counts. Refused are seven fields, the
    // position 0;0, a latitude that is no number and one beyond 90.
    const Case cases[] {
        {"57,71000;11,98000;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;0", true, 57.71f, t_buisness},
        {"57,71000;11,98000;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;7", true, 57.71f, t_ask},
        {"57,71000;11,98000;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;x", true, 57.71f, t_ask},
        {"57,71000;11,98000;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor", false, 57.0f, t_ask},
        {"0;0;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;1", false, 57.0f, t_ask},
        {"abc;11,98;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;1", false, 57.0f, t_ask},
        {"95,0;11,98;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;1", false, 57.0f, t_ask},
    };
    for (const Case& c : cases) {
        PlacesStruct p;
        p.lat = 57.0f;
        p.lon = 12.0f;
        p.travel_type = t_ask;
        EXPECT_EQ(ApplyReverseGeoLine(QString::fromUtf8(c.line), p), c.taken) << c.line;
        EXPECT_FLOAT_EQ(p.lat, c.lat) << c.line;
        EXPECT_EQ(p.travel_type, c.type) << c.line;
        EXPECT_EQ(PlaceIsUnnamed(p), !c.taken) << c.line;
    }
    // Five decimals and a decimal comma: 57.708870 goes out as 57,70887. The server table in the
    // last test is keyed by this text.
    EXPECT_EQ(ReverseGeoRequestLine(57.708870f, 11.97456f), "57,70887;11,97456");
}

TEST(PlaceNaming, GeocodeRepliesNameThePlaceOrLeaveItAlone)
{
    PlacesStruct p;
    GeocodeParse r = ParseGeocodeReply(reverseReply("Storgatan", "1", "411 38", "Göteborg", "Sverige"), p);
    EXPECT_TRUE(r.ok);
    // The street leads although the number comes first in the XML. Sverige fills the country field
    // but stays out of the name, while Norge below is appended to it.
    EXPECT_EQ(WcharToStr(p.place_name), "Storgatan 1, 411 38, Göteborg");
    EXPECT_EQ(WcharToStr(p.description), WcharToStr(p.place_name));
    EXPECT_EQ(WcharToStr(p.address), "Storgatan 1");
    EXPECT_EQ(WcharToStr(p.country), "Sverige");

    PlacesStruct n;
    EXPECT_TRUE(ParseGeocodeReply(reverseReply("Karl Johans gate", "5", "0154", "Oslo", "Norge"), n).ok);
    EXPECT_EQ(WcharToStr(n.place_name), "Karl Johans gate 5, 0154, Oslo, Norge");

    struct Bad {
        QByteArray xml;
        const char* message;
    };
    // The first reply holds a usable street, so it is the status that refuses it. A wrong root
    // element is named in the message, a cut-off document has a message of its own, and a result
    // without an address counts as empty.
    const Bad bad[] {{reverseReply("Storgatan", "1", "", "", "", "ZERO_RESULTS"), "Tomt svar från Google"},
                     {"<Other><status>OK</status></Other>", "Ogiltigt svar från server: Other"},
                     {"<GeocodeResponse><status>OK", "Ogiltigt svar från Google"},
                     {"<GeocodeResponse><status>OK</status><result><type>country</type></result></GeocodeResponse>",
                      "Tomt svar från Google"}};
    for (const Bad& b : bad) {
        PlacesStruct q;
        const GeocodeParse parse = ParseGeocodeReply(b.xml, q);
        EXPECT_FALSE(parse.ok);
        EXPECT_EQ(parse.message, QString::fromUtf8(b.message));
        EXPECT_TRUE(PlaceIsUnnamed(q));
    }
}

TEST(PlaceNaming, ForwardResultsStopAtTwentyFive)
{
    QByteArray xml = "<GeocodeResponse><status>OK</status>";
    for (int i = 0; i < 30; ++i)
        xml += "<result><formatted_address>Gata " + QByteArray::number(i)
            + "</formatted_address><geometry><location><lat>57.5</lat><lng>12.25</lng></location></geometry></result>";
    xml += "</GeocodeResponse>";
    // Thirty results go in and the first 25 are kept in document order, so index 3 is still Gata
    // 3.
    const std::vector<GeocodeResult> results = ParseGeocodeResults(xml);
    ASSERT_EQ(results.size(), 25u);
    EXPECT_EQ(results[3].address, "Gata 3");
    EXPECT_FLOAT_EQ(results[3].lat, 57.5f);
    EXPECT_FLOAT_EQ(results[3].lon, 12.25f);
}

TEST(PlaceNaming, PacerKeepsRequestsOneSecondApartOnTheInjectedClock)
{
    using namespace std::chrono;
    steady_clock::time_point now {};
    std::vector<milliseconds> waits;
    // A wait moves the clock by exactly its own length, as a real sleep would, so the pacer sees
    // the time pass.
    GeocodePacer pacer([&] { return now; }, [&](milliseconds ms) {
        waits.push_back(ms);
        now += ms;
    });
    int told = 0;
    pacer.BeforeRequest([&] { ++told; });
    EXPECT_TRUE(waits.empty());   // the first request goes at once
    pacer.AfterRequest();
    // The last request ended at 0 ms, so at 300 ms at least 700 ms of the second remain. The
    // callback announces a wait, so told is 1 after two BeforeRequest calls.
    now += milliseconds(300);
    pacer.BeforeRequest([&] { ++told; });
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_GE(waits[0], milliseconds(700));
    EXPECT_EQ(told, 1);
    pacer.AfterRequest();
    now += seconds(2);
    pacer.BeforeRequest();
    EXPECT_EQ(waits.size(), 1u);
}

namespace {

// The network side of a naming run, answering from tables.
struct TableNamer : PlaceNamer {
    std::map<QString, QString> server;     // request line -> answer
    QByteArray geocode;                    // every reverse reply; empty: the request fails
    int geocodeCalls = 0;
    std::optional<QString> ReverseGeo(const QString& line) override
    {
        // An unknown line gets an empty string, an answer that names nothing, whereas nullopt from
        // Geocode stands for a failed request.
        auto it = server.find(line);
        return it == server.end() ? QString() : it->second;
    }
    std::optional<QByteArray> Geocode(float, float) override
    {
        ++geocodeCalls;
        if (geocode.isEmpty())
            return std::nullopt;
        return geocode;
    }
    std::optional<QByteArray> GeocodeAddress(const QString&) override { return std::nullopt; }
};

} // namespace

TEST(PlaceNaming, ARunNamesFromTheServerThenTheServiceAndQueuesEveryChangeToTheFile)
{
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    Instance a(folder, "kontor.anna"), b(folder, "lager.bo");
    a.reg->PlacesProcess();
    b.reg->PlacesProcess();
    ASSERT_TRUE(a.reg->AddPlace(57.70887f, 11.97456f, 0, 100, {}, t_ask, false));
    ASSERT_TRUE(a.reg->AddPlace(59.33000f, 18.06000f, 0, 100, {}, t_ask, false));
    ASSERT_TRUE(a.reg->AddPlace(55.60000f, 13.00000f, 0, 100, "Redan namngiven", t_ask, false));
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);

    TableNamer namer;
    // The key must match the text ReverseGeoRequestLine makes, or the lookup misses and the first
    // place would not get its name from the server.
    namer.server["57,70887;11,97456"] = "57,70887;11,97456;Kontor;Storgatan 1;411 38;Göteborg;Huvudkontor;0";
    using namespace std::chrono;
    steady_clock::time_point now {};
    GeocodePacer pacer([&] { return now; }, [&](milliseconds ms) { now += ms; });

    // The service fails: the second place stays unnamed, yet its automatic type is queued.
    EXPECT_EQ(NameUnnamedPlaces(*a.reg, namer, pacer, nullptr), 2);
    // Just the second place reached the service: the first had its server answer and the third
    // already had a name. The 2 returned above counts changed places, one by name and one by type.
    EXPECT_EQ(namer.geocodeCalls, 1);
    EXPECT_EQ(WcharToStr(a.reg->Places()[0].place_name), "Kontor");
    EXPECT_TRUE(PlaceIsUnnamed(a.reg->Places()[1]));
    EXPECT_EQ(a.reg->Places()[1].travel_type, t_auto);
    // The run has queued its changes in a; this step writes them, and b then finds the newer file
    // and reloads.
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(WcharToStr(b.reg->Places()[0].place_name), "Kontor");
    EXPECT_EQ(b.reg->Places()[1].travel_type, t_auto);

    // The service answers now: a second run names the place left.
    namer.geocode = reverseReply("Drottninggatan", "7", "111 51", "Stockholm", "Sverige");
    EXPECT_EQ(NameUnnamedPlaces(*a.reg, namer, pacer, nullptr), 1);
    EXPECT_EQ(WcharToStr(a.reg->Places()[1].place_name), "Drottninggatan 7, 111 51, Stockholm");
    EXPECT_EQ(WcharToStr(a.reg->Places()[2].place_name), "Redan namngiven");
}
