/*
 * Checks the conversion between a place record's bytes and PlacesStruct. The fixture lays out the
 * bytes itself from one filled PlaceSpec, so decoded fields are compared with the spec and encoded
 * records with the fixture's bytes. The tests of other record sizes decode with
 * decodePlacesStructOfSize and then encode again, since a full encoded record shows what was
 * moved, cut or zeroed.
 */
#include "journal/places/places_struct.h"
#include "journal/records/text_field.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {

fixture::PlaceSpec fullPlace()
{
    fixture::PlaceSpec p;
    p.lat = 59.3293f;
    p.lon = 18.0686f;
    p.radius = 250;
    p.firstVisit = fixture::days(2024, 5, 2, 8, 15);
    p.creation = fixture::days(2024, 5, 2, 9);
    p.travelType = 6;
    p.name = QStringLiteral("Kontoret Sveavägen");
    p.description = QStringLiteral("Port 3, parkering på gården");
    p.address = QStringLiteral("Sveavägen 44");
    p.zip = QStringLiteral("111 34");
    p.city = QStringLiteral("Stockholm");
    p.country = QStringLiteral("Sverige");
    // Eight different bytes, so a wrong byte order or a read at a shifted offset gives another
    // number.
    p.version = 0x0102030405060708ull;
    p.erased = true;
    p.modified = fixture::days(2025, 1, 3, 17, 45, 10);
    p.validFor = 2;
    p.category = 7;
    // The top bit is set, so the number survives only if all 64 bits are kept.
    p.idNumber = 0xFEDCBA9876543210ull;
    p.validFrom = fixture::days(2024, 1, 1);
    p.validTo = fixture::days(2024, 12, 31);
    p.purpose = QStringLiteral("Kundmöte");
    return p;
}

} // namespace

TEST(PlaceRecord, DecodesEveryFieldAndEncodesTheSameBytes)
{
    const fixture::PlaceSpec want = fullPlace();
    const QByteArray bytes = fixture::placeBytes(want);
    const PlacesStruct p = decodePlacesStruct(reinterpret_cast<const unsigned char*>(bytes.constData()));
    EXPECT_EQ(p.lat, want.lat);
    EXPECT_EQ(p.lon, want.lon);
    EXPECT_EQ(p.radius, 250);
    EXPECT_EQ(p.first_visit, want.firstVisit);
    EXPECT_EQ(p.place_creation, want.creation);
    EXPECT_EQ(p.travel_type, t_work);
    EXPECT_EQ(WcharToStr(p.place_name), want.name);
    EXPECT_EQ(WcharToStr(p.description), want.description);
    EXPECT_EQ(WcharToStr(p.address), want.address);
    EXPECT_EQ(WcharToStr(p.zip), want.zip);
    EXPECT_EQ(WcharToStr(p.city), want.city);
    EXPECT_EQ(WcharToStr(p.country), want.country);
    EXPECT_EQ(p.Version, want.version);
    EXPECT_TRUE(p.ErasedRecord);
    EXPECT_EQ(p.Modified, want.modified);
    EXPECT_EQ(p.ValidFor, placescope::Journal);
    EXPECT_EQ(p.Category, 7);
    EXPECT_EQ(p.ID_Number, want.idNumber);
    EXPECT_EQ(p.ValidFrom, want.validFrom);
    EXPECT_EQ(p.ValidTo, want.validTo);
    EXPECT_EQ(WcharToStr(p.purpose), want.purpose);

    // Comparing the whole record also covers bytes that belong to no field checked above.
    EXPECT_EQ(encodePlacesStruct(p), bytes);
}

TEST(PlaceRecord, OlderLayoutMovesEveryFieldAndLeavesThePurposeEmpty)
{
    fixture::PlaceSpec want = fullPlace();
    const QByteArray old = fixture::oldPlaceBytes(want);
    // The decoder gets a bare pointer and a size, so the buffer must really hold 3179 bytes before
    // it is called.
    ASSERT_EQ(old.size(), 3179);
    const PlacesStruct p = decodePlacesStructOfSize(reinterpret_cast<const unsigned char*>(old.constData()), 3179);
    want.purpose.clear();
    EXPECT_EQ(encodePlacesStruct(p), fixture::placeBytes(want));
}

TEST(PlaceRecord, OtherSizesAreCutOrZeroPadded)
{
    const QByteArray full = fixture::placeBytes(fullPlace());
    QByteArray longer = full + QByteArray(52, '\x5a');
    // 5248 + 52 = 5300 bytes; the filler is not zero, so it would show if it reached the record.
    const PlacesStruct cut = decodePlacesStructOfSize(reinterpret_cast<const unsigned char*>(longer.constData()), 5300);
    EXPECT_EQ(encodePlacesStruct(cut), full);

    // The buffer still holds real data after byte 3000, such as the version at 3144, so zeros
    // there prove that the size given is the limit.
    const PlacesStruct padded = decodePlacesStructOfSize(reinterpret_cast<const unsigned char*>(full.constData()), 3000);
    EXPECT_EQ(encodePlacesStruct(padded), full.left(3000) + QByteArray(5248 - 3000, '\0'));
}
