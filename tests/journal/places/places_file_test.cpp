/*
 * Checks that places survive the trip between PlacesArray and the file on disk, and what is
 * reported when they cannot make it. Reading is tested with entries built byte by byte, zipped or
 * plain, in current and other record sizes; saving and exporting are tested by reading the result
 * back. The limits are tested too: the largest register that can be held, and memory running out
 * in the middle of a save.
 */
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"
#include "journal/places_test_support.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/files/address_space_limit.h"
#include "support/sanitizer.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace resbok;
using namespace placestest;

namespace {

// GoogleTest makes a new fixture for each test, so each starts with an empty folder. dir must stay
// declared before folder, which is initialised from its path.
class PlacesFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    QString path(const QString& name = "Places.bin") const { return dir.path() + "/" + name; }

    static fixture::PlaceSpec placeOf(const QString& name, bool erased = false)
    {
        fixture::PlaceSpec s;
        s.name = name;
        s.purpose = name + " ärende";
        s.erased = erased;
        // The latitude follows the length of the name: "A" gives 57.1 and "Kontoret", with eight
        // letters, 57.8.
        s.lat = 57.0f + float(name.size()) / 10;
        return s;
    }
};

} // namespace

TEST_F(PlacesFileTest, RecordSizesOtherThanTheCurrentAreCutOrPaddedAndReported)
{
    const QByteArray full = fixture::placeBytes(placeOf("Kontoret"));
    struct Case { int size; QByteArray stored; QByteArray expected; };
    // The current record is 5248 bytes. One of 5300 loses its last 52, the 0x77 filler, and one of
    // 3000 gains 2248 zero bytes, so fields past the cut read as zero.
    const Case cases[] = {
        {5248, full, full},
        {5300, full + QByteArray(52, '\x77'), full},
        {3000, full.left(3000), full.left(3000) + QByteArray(2248, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(fixture::writeFile(path(), fixture::zipOf({{"Places.bin", fixture::placesEntry(c.size, 2, {c.stored, c.stored})}})));
        PlacesArray places;
        int converted = 0;
        PlacesReadOptions options;
        options.onConverted = [&](PlacesStruct&) { ++converted; };
        const PlacesReadResult r = ReadPlacesFile(path(), places, options);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(places.size(), 2u);
        // The second record is compared because a reader stepping by the wrong record size would
        // still get the first one right.
        EXPECT_EQ(encodePlacesStruct(places[1]), c.expected);
        EXPECT_EQ(converted, c.size == 5248 ? 0 : 2);
    }
}

TEST_F(PlacesFileTest, ManyTinyRecordsCannotMakeTheReaderAllocateBeyondTheCap)
{
    // 110,000 one-byte places would take 577 MB once widened to the current layout.
    const QByteArray entry = fixture::placesEntry(1, 110000, {QByteArray(110000, '\0')});
    PlacesArray places;
    // The refusal has to come from the count and not from the entry's size, which is small. 102300
    // places of 5248 bytes are 536,870,400 bytes, just under 512 MiB.
    const PlacesReadResult r = ParsePlacesEntry(entry, places, {});
    EXPECT_EQ(r.status, PlacesReadStatus::NoMemory);
    EXPECT_EQ(r.error, "Platsfilen har 110000 platser, fler än de 102300 som kan läsas in");
    EXPECT_EQ(places.size(), 0u);
}

// The register's limit is what its own file can hold: an array filled as far as it goes is
// written and read back whole.
TEST_F(PlacesFileTest, ARegisterAtItsLimitIsWrittenAndReadBack)
{
    PlacesArray places;
    PlacesStruct p;
    p.radius = 10;
    std::uint32_t n = 0;
    // The loop tries one place more than the limit, so append itself has to refuse it. If it did
    // not, n would end one above kMaxPlaces and the assertion below would fail. Each place gets
    // its own position: n = 1234 gives 65.001 and 20.468.
    for (; n <= PlacesArray::kMaxPlaces; ++n) {
        p.lat = 65.0f + float(n / 1000) * 0.001f;
        p.lon = 20.0f + float(n % 1000) * 0.002f;
        if (!places.append(p))
            break;
    }
    ASSERT_EQ(n, PlacesArray::kMaxPlaces);
    ASSERT_EQ(SavePlaces(folder, places).result, SaveResult::Written);
    PlacesArray back;
    const PlacesReadResult r = ReadPlacesFile(path(), back, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(back.size(), n);
    // p still holds the refused place's latitude. It equals the last stored one because both
    // counts fall in the same thousand: 102300 / 1000 and 102299 / 1000 are both 102.
    EXPECT_FLOAT_EQ(back[n - 1].lat, p.lat);
}

TEST_F(PlacesFileTest, ErasedPlacesAreDroppedUnlessAskedForAndAPlainEntryIsReadToo)
{
    const QByteArray entry = fixture::placesEntry(
        5248, 3, {fixture::placeBytes(placeOf("A")), fixture::placeBytes(placeOf("B", true)), fixture::placeBytes(placeOf("C"))});
    ASSERT_TRUE(fixture::writeFile(path(), entry));   // not zipped
    PlacesArray places;
    PlacesReadOptions options;
    options.spare = true;
    ASSERT_TRUE(ReadPlacesFile(path(), places, options).ok());
    EXPECT_EQ(names(places), QStringList({"A", "C"}));
    EXPECT_GE(places.capacity(), places.size() + 512);
    // Indexing at size() is allowed here because spare reserved at least 512 places beyond it.
    EXPECT_TRUE(places[places.size()] == PlacesStruct {}) << "spares are zero";

    options = {};
    options.includeErased = true;
    // The array still holds A and C from the first read; a read replaces the contents instead of
    // adding to them.
    ASSERT_TRUE(ReadPlacesFile(path(), places, options).ok());
    EXPECT_EQ(names(places), QStringList({"A", "B", "C"}));
    EXPECT_EQ(WcharToStr(places[2].purpose), "C ärende");

    EXPECT_EQ(ReadPlacesFile(path("Saknas.bin"), places, {}).status, PlacesReadStatus::Missing);
    // A failed read also empties the array, so the three places from before are gone.
    EXPECT_TRUE(places.empty());

    // A name that is there but does not read says why.
    ASSERT_TRUE(QDir().mkpath(path("Mapp.bin")));
    const PlacesReadResult folderRead = ReadPlacesFile(path("Mapp.bin"), places, {});
    EXPECT_EQ(folderRead.status, PlacesReadStatus::Unreadable);
    EXPECT_EQ(folderRead.error, "Kunde inte läsa in filen (namnet är en mapp)");
}

TEST_F(PlacesFileTest, SavingWritesTheCurrentLayoutAndKeepsThePreviousFileAsBak)
{
    PlacesArray places;
    for (const char* n : {"A", "B"}) {
        const QByteArray b = fixture::placeBytes(placeOf(n, n[0] == 'B'));
        places.append(decodePlacesStruct(reinterpret_cast<const unsigned char*>(b.constData())));
    }
    ASSERT_EQ(SavePlaces(folder, places).result, SaveResult::Written);
    const auto entries = fixture::unzip(path());
    ASSERT_EQ(entries.size(), 1u);
    const QByteArray expected = fixture::placesEntry(5248, 2, {fixture::placeBytes(placeOf("A")), fixture::placeBytes(placeOf("B", true))});
    // The entry is compared byte for byte, and B is still in it: saving keeps erased places, and
    // it is reading that drops them.
    EXPECT_EQ(entries.at("Places.bin"), expected);

    PlacesStruct c;
    StrToWchar(c.place_name, "C");
    places.append(c);
    ASSERT_EQ(SavePlaces(folder, places).result, SaveResult::Written);
    // Planting a .bak with other contents shows that the next save replaces it. The file it moves
    // aside is the one from the second save, which is why three places are expected in it.
    ASSERT_TRUE(fixture::writeFile(path("Places.bak"), "old"));
    ASSERT_EQ(SavePlaces(folder, places).result, SaveResult::Written);
    EXPECT_EQ(names(fileRows(path("Places.bak"))).size(), 3) << "an older .bak is replaced";
    EXPECT_EQ(names(fileRows(path())), QStringList({"A", "B (raderad)", "C"}));
    EXPECT_EQ(QDir(dir.path() + "/Backup").entryList(QDir::Files).size(), 1) << "one backup a day";
}

TEST_F(PlacesFileTest, ExportNeverOverwritesAndWritesOnlyWithPlaces)
{
    PlacesArray places;
    EXPECT_EQ(ExportPlaces(path("kopia.PlacesData"), places).result, PlacesExportResult::Nothing);
    EXPECT_FALSE(QFileInfo::exists(path("kopia.PlacesData")));

    PlacesStruct a;
    StrToWchar(a.place_name, "A");
    places.append(a);
    EXPECT_EQ(ExportPlaces(path("kopia.PlacesData"), places).result, PlacesExportResult::Written);
    EXPECT_EQ(names(fileRows(path("kopia.PlacesData"))), QStringList({"A"}));

    // The existing file holds text that is no place data, so its unchanged contents prove that the
    // export left it alone.
    ASSERT_TRUE(fixture::writeFile(path("finns.PlacesData"), "mine"));
    const PlacesExportOutcome exists = ExportPlaces(path("finns.PlacesData"), places);
    EXPECT_EQ(exists.result, PlacesExportResult::Exists);
    EXPECT_EQ(exists.message, "Filen finns redan, operationen avbryts...");
    EXPECT_EQ(fixture::readFile(path("finns.PlacesData")), "mine");

    const PlacesExportOutcome failed = ExportPlaces(path("saknad-mapp/kopia.PlacesData"), places);
    EXPECT_EQ(failed.result, PlacesExportResult::Failed);
    // The message has a fixed first line and ends with the system's reason. The missing folder is
    // not created.
    EXPECT_TRUE(failed.message.startsWith("Kunde ej skapa filen, operationen avbryts...\r\n")) << failed.message.toStdString();
    EXPECT_TRUE(failed.message.endsWith(": Filen eller mappen finns inte")) << failed.message.toStdString();
}

// Memory that runs out while the register is packed is told in Swedish, and nothing is written.
TEST_F(PlacesFileTest, ASaveThatRunsOutOfMemorySaysSoAndWritesNothing)
{
    if (resbok::test::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers' allocators end the process instead of throwing";
    // 20,000 places make an entry of 105 MB: far above what the limit below leaves.
    PlacesArray places;
    PlacesStruct p;
    p.radius = 10;
    for (int n = 0; n < 20000; ++n) {
        p.lat = 60.0f + float(n) * 0.0001f;
        ASSERT_TRUE(places.append(p));
    }
    SaveOutcome saved;
    {
        // The register is filled before the limit is set, so that the save is what runs out. The
        // braces end the limit before the checks, which need memory of their own.
        resbok::test::AddressSpaceLimit limit(16ull << 20);
        EXPECT_NO_THROW(saved = SavePlaces(folder, places));
    }
    EXPECT_EQ(saved.result, SaveResult::Failed);
    EXPECT_EQ(saved.error, "Kunde inte allokera minne för att spara platsfilen");
    EXPECT_FALSE(QFileInfo::exists(path()));
}
