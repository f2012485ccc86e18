// Naming places against the stand-in: the maker's server first, the geocoding service (on its
// own host outside the maker's domain) for the rest.
#include "journal/places/place_editor.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"
#include "server/geocoder.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QTemporaryDir>

using namespace resbok;
using namespace resbok::server;
using namespace resbok::test;

namespace {

const QString kKey = QStringLiteral("hemlig-kartnyckel");

class GeocoderTest : public StandInTest {
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so it is called by hand, before base() reads the
        // server's port.
        StandInTest::SetUp();
        pointAtStandIn(rest, server);
        http = std::make_unique<HttpClient>(standInOptions(server));
        geocoder = std::make_unique<Geocoder>(http.get(), base(), kKey);
    }
    QString base() const
    {
        return QStringLiteral("https://maps.elsewhere.test:%1/maps/api/geocode/xml").arg(server.port());
    }
    int geocoderRequests() const
    {
        int n = 0;
        for (const auto& r : received(server).value(QStringLiteral("requests")).toArray())
            n += r.toObject().value(QStringLiteral("sni")).toString() == QStringLiteral("maps.elsewhere.test");
        return n;
    }
    RestConnection rest;
    std::unique_ptr<HttpClient> http;
    // Declared after http, whose raw pointer it is given, and therefore destroyed before it.
    std::unique_ptr<Geocoder> geocoder;
};

} // namespace

TEST_F(GeocoderTest, ForwardAndReverseLookUpsReadTheServicesReplies)
{
    const auto forward = geocoder->Forward(QStringLiteral(" Storgatan 1, Göteborg "));
    ASSERT_TRUE(forward);
    const std::vector<GeocodeResult> results = ParseGeocodeResults(*forward);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].address, QStringLiteral("Storgatan 1, 411 38 Göteborg"));
    EXPECT_NEAR(results[0].lat, 57.70887, 1e-4);

    const auto nothing = geocoder->Reverse(58.0f, 13.0f);
    ASSERT_TRUE(nothing);   // an answer, but without results
    PlacesStruct p;
    EXPECT_EQ(ParseGeocodeReply(*nothing, p).message, QStringLiteral("Tomt svar från Google"));
}

TEST_F(GeocoderTest, TheKeyStaysOutOfFailureMessages)
{
    failNext(server, QStringLiteral("geocode"), 500, "fel");
    EXPECT_FALSE(geocoder->Reverse(59.33f, 18.06f));
    EXPECT_FALSE(geocoder->lastError().isEmpty());
    EXPECT_FALSE(geocoder->lastError().contains(kKey));
    // The second way to fail is a dropped connection instead of an error status. Here even the
    // parameter name "key=" is looked for, so a message quoting the request address fails although
    // the key's value is masked.
    failNext(server, QStringLiteral("geocode"), 0, {}, true);
    EXPECT_FALSE(geocoder->Reverse(59.33f, 18.06f));
    EXPECT_FALSE(geocoder->lastError().contains(kKey));
    EXPECT_FALSE(geocoder->lastError().contains(QStringLiteral("key=")));
}

TEST_F(GeocoderTest, ANamingRunTakesNamesFromTheServerAndTheRestFromTheServiceOneASecond)
{
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    PlacesRegister reg(folder, QStringLiteral("kontor.anna"));
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Loaded);
    ASSERT_TRUE(reg.AddPlace(57.70887f, 11.97456f, 0, 100, {}, t_ask, false));   // the server knows it
    ASSERT_TRUE(reg.AddPlace(59.33000f, 18.06000f, 0, 100, {}, t_ask, false));   // the service knows it
    ASSERT_TRUE(reg.AddPlace(58.00000f, 13.00000f, 0, 100, {}, t_ask, false));   // nobody knows it
    ASSERT_TRUE(reg.AddPlace(58.10000f, 13.10000f, 0, 100, {}, t_ask, false));   // the request fails
    // Matches on the latitude as written in the request, with five decimals, so only the fourth
    // place's look-up fails.
    failNext(server, QStringLiteral("latlng=58.10000"), 503, "upptagen");

    using namespace std::chrono;
    steady_clock::time_point now {};
    std::vector<steady_clock::time_point> requestTimes;
    // The pacer gets a make-believe clock, and its wait merely moves that clock on, so the run is
    // paced without real delay. A request at 0 ms ends at 120 ms, and the pacer must then wait at
    // least 880 ms more.
    GeocodePacer pacer([&] { return now; }, [&](milliseconds ms) { now += ms; });
    // Notes the moment of each request before passing it on to the real namer. onGeocode must be
    // set before the run, since calling an empty std::function throws.
    struct Timed : ServerPlaceNamer {
        using ServerPlaceNamer::ServerPlaceNamer;
        std::function<void()> onGeocode;
        std::optional<QByteArray> Geocode(float lat, float lon) override
        {
            onGeocode();
            return ServerPlaceNamer::Geocode(lat, lon);
        }
    } namer(&rest, geocoder.get());
    namer.onGeocode = [&] {
        requestTimes.push_back(now);
        now += milliseconds(120);   // each request takes a while
    };

    NameUnnamedPlaces(reg, namer, pacer, nullptr);

    EXPECT_EQ(WcharToStr(reg.Places()[0].place_name), QStringLiteral("Storgatan 1"));
    EXPECT_EQ(reg.Places()[0].travel_type, t_auto);   // the server's type 4
    EXPECT_EQ(WcharToStr(reg.Places()[1].place_name), QStringLiteral("Drottninggatan 7, 111 51, Stockholm"));
    EXPECT_TRUE(PlaceIsUnnamed(reg.Places()[2]));
    EXPECT_TRUE(PlaceIsUnnamed(reg.Places()[3]));
    EXPECT_FLOAT_EQ(reg.Places()[3].lat, 58.1f);
    // Four places make three requests: the first is named by the maker's server and never reaches
    // the service, while the failed one counts once and is not tried again.
    EXPECT_EQ(geocoderRequests(), 3);
    ASSERT_EQ(requestTimes.size(), 3u);
    for (std::size_t i = 1; i < requestTimes.size(); ++i)
        EXPECT_GE(requestTimes[i] - requestTimes[i - 1], seconds(1));
    // The same call that answered Loaded at the start now answers Written, as the run left changes
    // to save.
    EXPECT_EQ(reg.PlacesProcess(), PlacesStep::Written);
}
