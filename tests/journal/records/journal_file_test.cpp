/*
 * Checks the journal reader, saver, backups and lock files against real files in a temporary
 * folder. Most tests build a journal as bytes, write it under the name belonging to one fixed
 * journal number, open it with IsOkResbokFile and pass the stream it returns to LoadResbokStruct.
 * Save tests go the other way, through BuildSaveHeader and SaveResbokData, and then look at the
 * archive and its backups on disk. Refusals are checked by their exact Swedish message. Lock tests
 * use empty files, a second program holding a lock, and two threads racing for the same journal.
 */
#include "journal/records/journal_file.h"
#include "journal/records/text_field.h"
#include "support/files/address_space_limit.h"
#include "support/files/running_holder.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/sanitizer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <thread>

using namespace resbok;
using fixture::HeaderSpec;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder and no journal, backup or lock from an earlier test can affect it.
class JournalFileTest : public ::testing::Test {
protected:
    // Declared before folder because members are initialised in order of declaration: folder takes
    // its path from this directory, which therefore also outlives it.
    QTemporaryDir tmp;
    WorkingFolder folder {tmp.path()};
    // Must agree with the hexadecimal digits in path() and with the number fixture::HeaderSpec
    // carries by default, since the loading test compares the header it reads with this value
    // without setting it.
    const quint64 id = 0x0123456789ABCDEFull;
    QString path() const { return folder.GetWorkingPath() + "Log_0123456789ABCDEF.bin"; }

    // Builds a well-formed journal: the count and record size passed in replace those in the
    // header spec, so header and body agree whatever else the caller changed. Trip i starts at
    // hour 8 + i and is named "Start i", which lets a test tell from a decoded record whether it
    // came from the right place.
    static QByteArray journal(HeaderSpec h, int records, int recordSize = 3176)
    {
        h.numRecords = records;
        h.structSize = recordSize;
        QByteArray b = fixture::headerBytes(h);
        for (int i = 0; i < records; ++i) {
            fixture::TripSpec t = fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30);
            t.startName = QStringLiteral("Start %1").arg(i);
            b += fixture::tripBytes(t, recordSize);
        }
        return b;
    }
};

// One refused input: a label for the failure trace, the file's bytes exactly as written to disk,
// and the full message the user must get.
struct BadFile {
    const char* what;
    QByteArray bytes;
    QString message;
};

// Unlike journal(), this does not bring the header into line with what follows it, so a count or
// size in the spec can contradict the tail on purpose.
QByteArray withHeader(HeaderSpec h, QByteArray tail = {})
{
    return fixture::headerBytes(h) + tail;
}

// An archive whose one entry claims another unpacked size than it has: the size field of the
// local header (offset 22) and of the central directory entry (offset 24) are rewritten.
QByteArray withRecordedSize(QByteArray zip, quint32 size)
{
    // Writes the size as four bytes, least significant first, as the zip format stores it. 7732 is
    // 0x1E34 and becomes 34 1E 00 00.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    // The first match of each signature is the right one because the archive has a single entry.
    // Both copies of the size are changed together, so the two records agree with each other and
    // the contradiction lies between them and the data. If either signature is not found, the
    // archive is returned as it came.
    const qsizetype local = zip.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    if (local >= 0 && central >= 0) {
        put(local + 22);
        put(central + 24);
    }
    return zip;
}

} // namespace

// Each way a file can be refused has its own message, and the order of the reader's checks decides
// which one appears: length before magic, magic before version, then the record size, and the sum
// of sizes.
TEST_F(JournalFileTest, MalformedFilesGiveTheirMessageLoadNothingAndChangeNothing)
{
    HeaderSpec wrongMagic;
    wrongMagic.magic = "Brastavik Places";
    HeaderSpec version2;
    version2.version = 2;
    HeaderSpec tooLargeRecord;
    // One byte over the largest record the program can hold, which is 3176. The tail in the table
    // is 3177 bytes, so the sizes add up and the record size alone is the reason for refusal.
    tooLargeRecord.structSize = 3177;
    tooLargeRecord.numRecords = 1;
    HeaderSpec countMismatch;
    countMismatch.numRecords = 2;
    HeaderSpec zeroSizeHugeCount;
    // With a record size of 0 the product is 0 for any count, so 380 + 0 equals the file's 380
    // bytes. Comparing sizes alone would accept this header and its 4294967295 records.
    zeroSizeHugeCount.structSize = 0;
    zeroSizeHugeCount.numRecords = 0xFFFFFFFFu;
    HeaderSpec wraps32;  // 3176 * 1352375 wraps to a small number in 32 bits
    // The product is 4295143000, which is 175704 more than 2^32. The table gives this header a
    // tail of exactly 175704 bytes, so a sum done in 32 bits would match the file; the check has
    // to multiply in 64 bits.
    wraps32.numRecords = 1352375;
    HeaderSpec cutShort;  // a version-1 header that says it is longer than the entry it is in
    cutShort.headerSize = 379;
    // Long enough to get past the check for a truncated header, yet shorter than the 379 bytes the
    // header claims. The table uses it both plain and zipped, and both must give the same message.
    const QByteArray shortEntry = fixture::headerBytes(cutShort).left(340);
    QByteArray random(4000, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) & 0xff);

    // In the two cases with a rewritten size, the entry really holds 380 + 2 * 3176 = 6732 bytes
    // and is a valid journal of two records. The recorded 7732 is 1000 too many, and 3556 is
    // exactly one record too few, so a reader that trusted the recorded size could stop neatly at
    // a record boundary.
    const std::vector<BadFile> cases = {
        {"empty", {}, "Filen kunde inte läsas in"},
        {"truncated header", QByteArray(200, 'x'), "Filen är för liten, headern kunde inte läsas in"},
        {"wrong magic", withHeader(wrongMagic), "Ogiltig fil, ingen körjournaldata fil"},
        {"unknown version", withHeader(version2), "Filformatet på denna körjournalfil stöds inte av detta program, format: 2"},
        {"record over 3176", withHeader(tooLargeRecord, QByteArray(3177, '\0')),
         "Filstrukturen (3177) är större än vad som stöds av programmet (3176)"},
        {"size does not add up", withHeader(countMismatch, QByteArray(3176, '\0')),
         "Felaktig storlek på körjournalfil (3556) header (380) record size (3176) records (2)"},
        {"record size 0, huge count", withHeader(zeroSizeHugeCount),
         "Felaktig storlek på körjournalfil (380) header (380) record size (0) records (4294967295)"},
        {"count that wraps in 32 bits", withHeader(wraps32, QByteArray(175704, 0)),
         "Felaktig storlek på körjournalfil (176084) header (380) record size (3176) records (1352375)"},
        {"header cut short, plain", shortEntry,
         "Felaktig storlek på körjournalfil (340) header (379) record size (3176) records (0)"},
        {"header cut short, zipped", fixture::zipOf({{"ResbokData.bin", shortEntry}}),
         "Felaktig storlek på körjournalfil (340) header (379) record size (3176) records (0)"},
        {"zipped, recorded size larger than the entry",
         withRecordedSize(fixture::zipOf({{"ResbokData.bin", withHeader(countMismatch, QByteArray(2 * 3176, '\0'))}}), 7732),
         "Zip-filen kunde inte läsas in (felaktig storlek)"},
        {"zipped, recorded size smaller than the entry",
         withRecordedSize(fixture::zipOf({{"ResbokData.bin", withHeader(countMismatch, QByteArray(2 * 3176, '\0'))}}), 3556),
         "Zip-filen kunde inte läsas in (felaktig storlek)"},
        {"random bytes", random, "Ogiltig fil, ingen körjournaldata fil"},
        {"zip without data entry", fixture::zipOf({{"Other.bin", QByteArray(10, 'a')}}), "Datafilen saknas i Zip-filen"},
        {"zip with bad work days", fixture::zipOf({{"ResbokData.bin", withHeader({})}, {"WorkDays.bin", QByteArray(100, 'a')}}),
         "Fel storlek på filen med arbetstider i zip-arkivet"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same path, so the folder holds one file throughout and the
        // count at the end of the loop can stay at 1.
        ASSERT_TRUE(fixture::writeFile(path(), c.bytes));
        // Taken after the write, so that the later comparison shows whether the reader touched the
        // file. Contents alone would not reveal a rewrite with equal bytes.
        const QDateTime before = QFileInfo(path()).lastModified();
        QString error;
        EXPECT_FALSE(IsOkResbokFile(path(), error).has_value());
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(fixture::readFile(path()), c.bytes);
        EXPECT_EQ(QFileInfo(path()).lastModified(), before);
        // Hidden files are counted too, so a temporary file left beside the journal would fail
        // here.
        EXPECT_EQ(QDir(folder.GetWorkingPath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    QString error;
    EXPECT_FALSE(IsOkResbokFile(folder.GetWorkingPath() + "Log_missing.bin", error));
    EXPECT_EQ(error, "Filen saknas");
}

TEST_F(JournalFileTest, AnEntryThatUnpacksPastTheCapIsRefusedBeforeItIsRead)
{
    ASSERT_TRUE(fixture::writeFile(path(), fixture::zipOf({{"ResbokData.bin", journal({}, 20)}})));
    QString error;
    ResbokFileOptions options;
    // The entry unpacks to 380 + 20 * 3176 = 63900 bytes, well past this cap. The last check opens
    // the same file with default options, which shows that the cap caused the refusal and not the
    // contents.
    options.unpackCap = 10000;
    EXPECT_FALSE(IsOkResbokFile(path(), error, options));
    EXPECT_EQ(error, "Kunde inte allokera minne för att läsa in filen");
    EXPECT_TRUE(IsOkResbokFile(path(), error));
}

TEST_F(JournalFileTest, ASmallFileCannotMakeTheReaderAllocateBeyondTheCapOrThrow)
{
    // One-byte records are widened to 3176 bytes each in memory: a few kilobytes of archive could
    // ask for gigabytes.
    struct Case { const char* what; quint32 count; quint64 addressSpace; };
    // Memory needed is the count times 3176, not the stored size: 2000000 records make 6.35 GB.
    // The third case needs about 318 MB, which the cap permits, but gets just 64 MiB of extra
    // address space, so there the allocation itself fails. An addressSpace of 0 means that no
    // limit is set.
    const Case cases[] = {
        {"2,000,000 records of 1 byte: 6.3 GB in memory", 2000000, 0},
        {"100,000,000 records of 1 byte: 318 GB in memory", 100000000, 0},
        {"within the cap, but memory runs out", 100000, 64ull << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sanitizers such as AddressSanitizer reserve large address ranges of their own, which
        // does not go together with a limit on address space.
        if (c.addressSpace && resbok::test::kSanitizedBuild)
            continue;
        HeaderSpec h;
        h.structSize = 1;
        h.numRecords = c.count;
        ASSERT_TRUE(fixture::writeFile(path(), fixture::zipOf({{"ResbokData.bin", fixture::headerBytes(h) + QByteArray(c.count, '\0')}})));
        // Guards the premise of the test: the zero bytes compress so well that even 100000000
        // records stay under half a megabyte on disk.
        ASSERT_LT(QFileInfo(path()).size(), 500000);
        // Only a little more address space than the process has now.
        std::optional<resbok::test::AddressSpaceLimit> limit;
        if (c.addressSpace)
            limit.emplace(c.addressSpace);
        QString error;
        std::optional<ResbokFileStream> stream;
        // The failed allocation has to come back as an empty result with a message. An escaping
        // std::bad_alloc would end the program instead of refusing the file.
        EXPECT_NO_THROW(stream = IsOkResbokFile(path(), error));
        // Lifted before the remaining checks, so that they and any failure report have memory to
        // work with.
        limit.reset();
        EXPECT_FALSE(stream.has_value());
        EXPECT_EQ(error, "Kunde inte allokera minne för att läsa in filen");
    }
}

TEST_F(JournalFileTest, PlainAndZippedJournalsLoadTheirRecords)
{
    // Both forms are written under the same name, so the reader has to tell a zip from a plain
    // journal by its contents.
    for (bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "zip" : "plain");
        const QByteArray data = journal({}, 3);
        ASSERT_TRUE(fixture::writeFile(path(), zipped ? fixture::zipOf({{"ResbokData.bin", data}}) : data));
        QString error;
        auto stream = IsOkResbokFile(path(), error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(stream->header.ID_number, id);
        EXPECT_EQ(WcharToStr(stream->header.name), "Testbil");
        std::vector<ResbokStruct> records;
        // The stream is handed over by move, so what is needed from its header is read before this
        // point.
        ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(WcharToStr(records[2].start_name), "Start 2");
        // Trip 1 starts at hour 8 + 1 = 9, see journal().
        EXPECT_DOUBLE_EQ(records[1].o_start_date_time, fixture::days(2024, 3, 1, 9));
        EXPECT_FLOAT_EQ(records[0].o_slut_lon, 12.00f);
    }
}

TEST_F(JournalFileTest, RecordsSplitBetweenPiecesOfTheReadAreDecodedWhole)
{
    // Over a megabyte of records: the file is unpacked and read in pieces that end inside a record.
    for (int recordSize : {3176, 1064}) {
        for (bool zipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << recordSize << (zipped ? " zip" : " plain"));
            // Gives 990 records of 3176 bytes or 2956 of 1064, in both cases about 3 MB.
            const int count = 3 * (1 << 20) / recordSize;
            const QByteArray data = journal({}, count, recordSize);
            ASSERT_TRUE(fixture::writeFile(path(), zipped ? fixture::zipOf({{"ResbokData.bin", data}}) : data));
            QString error;
            auto stream = IsOkResbokFile(path(), error);
            ASSERT_TRUE(stream) << error.toStdString();
            std::vector<ResbokStruct> records;
            ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));
            ASSERT_EQ(records.size(), std::size_t(count));
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(WcharToStr(records[i].start_name), QStringLiteral("Start %1").arg(i)) << i;
                ASSERT_EQ(records[i].o_distance, 2500.0f) << i;
            }
        }
    }
}

TEST_F(JournalFileTest, OtherRecordSizesAreCutOrPaddedAndOddHeaderSizesFindTheirRecords)
{
    struct Case { const char* what; int recordSize; int headerSize; int recordsAt; };
    // In the second case, taking the header's 300 at its word would begin reading 80 bytes early,
    // inside the header. The file still has its records at 380, and recordOffset has to say so.
    for (const Case& c : {Case {"smaller records", 1064, 380, 380}, Case {"header says 300, records at 380", 3176, 300, 380}}) {
        SCOPED_TRACE(c.what);
        HeaderSpec h;
        h.headerSize = c.headerSize;
        ASSERT_TRUE(fixture::writeFile(path(), journal(h, 2, c.recordSize)));
        QString error;
        auto stream = IsOkResbokFile(path(), error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(stream->recordOffset, c.recordsAt);
        std::vector<ResbokStruct> records;
        ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_DOUBLE_EQ(records[1].o_start_date_time, fixture::days(2024, 3, 1, 9));
        // A stored record of 1064 bytes fills the beginning of the 3176-byte record in memory and
        // the rest is zero. The scale factor lies in that rest, so it reads 0 here, while a full
        // record keeps its stored 1.
        if (c.recordSize < 3176) {
            EXPECT_EQ(WcharToStr(records[1].start_name), "Start 1");  // names begin at 40, kept
            EXPECT_EQ(records[1].scalefactor, 0.0f);                  // past the stored size: zero
        } else {
            EXPECT_EQ(records[1].scalefactor, 1.0f);
        }
    }

}

// Follows an old journal through load and save: the header grows from 296 to 380 bytes, while the
// record bytes behind it must come out unchanged.
TEST_F(JournalFileTest, VersionZeroHeaderLoadsWithEmptyNewFieldsAndSavesAsVersionOne)
{
    HeaderSpec v0;
    v0.version = 0;
    v0.headerSize = 12345;  // ignored for version 0
    QByteArray data = fixture::headerBytes(v0);
    // Version 0 keeps its record size at offset 18, low byte first: 3176 is 0x0C68, so 68 and then
    // 0C. The byte at 20 is the low byte of the record count.
    data[18] = char(3176 & 0xff);
    data[19] = char(3176 >> 8);
    data[20] = 1;
    data += fixture::tripBytes(fixture::tripAt(fixture::days(2023, 5, 5, 10), 20));
    ASSERT_TRUE(fixture::writeFile(path(), data));

    QString error;
    auto stream = IsOkResbokFile(path(), error);
    ASSERT_TRUE(stream) << error.toStdString();
    // A copy, because the stream is moved away below and the header is needed again for the save.
    const ResbokHeaderStructVer1 h = stream->header;
    EXPECT_EQ(h.header_size, 296);
    EXPECT_EQ(WcharToStr(h.regplate), "");
    EXPECT_EQ(WcharToStr(h.Password), "");
    EXPECT_EQ(h.Category, 0);
    EXPECT_EQ(h.flags.Data, 0u);
    EXPECT_EQ(h.LastReadout, 0.0);
    EXPECT_EQ(h.in_odo, 0.0f);
    std::vector<ResbokStruct> records;
    ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));

    const auto saved = SaveResbokData(folder, BuildSaveHeader(h, id, records.size(), "Testbil", std::nullopt), records, nullptr);
    ASSERT_EQ(saved.result, SaveResult::Written) << saved.error.toStdString();
    const auto entries = fixture::unzip(path());
    ASSERT_EQ(entries.size(), 1u);
    const QByteArray written = entries.at("ResbokData.bin");
    ASSERT_EQ(written.size(), 380 + 3176);
    // The magic has 16 characters; the seventeenth byte compared is its terminating zero, and the
    // version follows at offset 17.
    EXPECT_EQ(written.left(17), QByteArray("Brastavik Resbok", 17));
    EXPECT_EQ(written[17], 1);
    // The header size, low byte first: 380 is 0x017C, so 124 + 1 * 256.
    EXPECT_EQ(quint8(written[292]) | quint8(written[293]) << 8, 380);
    EXPECT_EQ(written.mid(380), data.mid(296));
    // The .bak is the replaced file byte for byte, still in version 0 and not zipped.
    EXPECT_EQ(fixture::readFile(folder.GetWorkingPath() + "Log_0123456789ABCDEF.bak"), data);
}

// Three saves in a row: the first has nothing to back up, the second moves the first version to
// .bak and to the dated copy, and the third has nothing new to write.
TEST_F(JournalFileTest, SecondSaveOfTheSameDayWritesNothingAndOneBackupStays)
{
    std::vector<ResbokStruct> records(2, newResbokRecord());
    records[0].o_distance = 1000;
    const auto header = BuildSaveHeader({}, id, records.size(), "Bil", model_type::Kavlon);
    ASSERT_EQ(SaveResbokData(folder, header, records, nullptr).result, SaveResult::Written);
    ASSERT_FALSE(QFileInfo::exists(folder.GetWorkingPath() + "Log_0123456789ABCDEF.bak"));

    records[1].o_distance = 2000;
    ASSERT_EQ(SaveResbokData(folder, header, records, nullptr).result, SaveResult::Written);
    const QByteArray afterSecond = fixture::readFile(path());
    const QByteArray bak = fixture::readFile(folder.GetWorkingPath() + "Log_0123456789ABCDEF.bak");
    EXPECT_NE(afterSecond, bak);

    // An unchanged save must also leave the .bak alone. Refreshing it would replace the one
    // earlier version with a copy of the current file.
    EXPECT_EQ(SaveResbokData(folder, header, records, nullptr).result, SaveResult::Unchanged);
    EXPECT_EQ(fixture::readFile(path()), afterSecond);
    EXPECT_EQ(fixture::readFile(folder.GetWorkingPath() + "Log_0123456789ABCDEF.bak"), bak);

    const QStringList backups = QDir(folder.GetWorkingPath() + "Backup").entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0], "Log_0123456789ABCDEF_" + QDate::currentDate().toString("yyMMdd") + ".bin");
    EXPECT_EQ(fixture::readFile(folder.GetWorkingPath() + "Backup/" + backups[0]), bak);  // the day's first copy stays
}

// The header flag decides whether the hours are stored, not the pointer: the second save still
// passes them, but with the bit off the archive goes from two entries to one. The records are the
// same both times, so a change in the header alone must count as a change worth writing.
TEST_F(JournalFileTest, OwnWorkingHoursTravelInTheArchiveAndSwitchingThemOffRewritesIt)
{
    std::vector<ResbokStruct> records(1, newResbokRecord());
    WorkDaysStruct work;
    work.Workday[1] = {0.25, 0.75, 1, {}};
    ResbokHeaderStructVer1 header = BuildSaveHeader({}, id, 1, "Bil", std::nullopt);
    header.flags.SetBit(hflag::OwnWorkDays, true);
    ASSERT_EQ(SaveResbokData(folder, header, records, &work).result, SaveResult::Written);
    ASSERT_EQ(fixture::unzip(path()).size(), 2u);

    QString error;
    auto stream = IsOkResbokFile(path(), error);
    ASSERT_TRUE(stream && stream->workDays);
    EXPECT_EQ(stream->workDays->Workday[1].start, 0.25);
    EXPECT_EQ(stream->workDays->Workday[1].workday, 1);

    header.flags.SetBit(hflag::OwnWorkDays, false);
    ASSERT_EQ(SaveResbokData(folder, header, records, &work).result, SaveResult::Written);
    EXPECT_EQ(fixture::unzip(path()).size(), 1u);
}

TEST_F(JournalFileTest, OldWorkingHoursEntryIsWidened)
{
    // The old entry has seven days of 20 bytes: start at 0, end at 8, and the workday mark at 16,
    // with the rest left zero. Day 6 begins at byte 120.
    QByteArray old(140, '\0');
    for (int day = 0; day < 7; ++day) {
        const double start = 0.3 + day * 0.01, end = 0.7;
        std::memcpy(old.data() + day * 20, &start, 8);
        std::memcpy(old.data() + day * 20 + 8, &end, 8);
        old[day * 20 + 16] = char(day >= 1 && day <= 5);
    }
    ASSERT_TRUE(fixture::writeFile(path(), fixture::zipOf({{"ResbokData.bin", journal({}, 1)}, {"WorkDays.bin", old}})));
    QString error;
    auto stream = IsOkResbokFile(path(), error);
    ASSERT_TRUE(stream && stream->workDays) << error.toStdString();
    // The last day shows a wrong step between days most clearly, since the error adds up over six
    // days. Its start is 0.3 + 6 * 0.01 = 0.36, and days 5 and 6 lie on either side of the change
    // from workday to free day.
    EXPECT_DOUBLE_EQ(stream->workDays->Workday[6].start, 0.36);
    EXPECT_EQ(stream->workDays->Workday[6].workday, 0);
    EXPECT_EQ(stream->workDays->Workday[5].workday, 1);
}

TEST_F(JournalFileTest, AFailedWriteLeavesThePreviousJournalAndReportsFailure)
{
    std::vector<ResbokStruct> records(3, newResbokRecord());
    const auto header = BuildSaveHeader({}, id, records.size(), "Bil", std::nullopt);
    ASSERT_EQ(SaveResbokData(folder, header, records, nullptr).result, SaveResult::Written);
    const QByteArray before = fixture::readFile(path());

    // The disk "fills up": no file may grow past a few bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Lowering just the soft limit lets the process raise it again afterwards; a lowered hard
    // limit could not be undone without privileges.
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    records.resize(200, newResbokRecord());
    const auto outcome = SaveResbokData(folder, BuildSaveHeader(header, id, records.size(), "Bil", std::nullopt), records, nullptr);
    // Restored before the checks, so that nothing they or later tests write is cut off.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(outcome.result, SaveResult::Failed);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(fixture::readFile(path()), before);
    QString error;
    auto stream = IsOkResbokFile(path(), error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->header.NumRecords, 3u);
    // Files beginning with ".Log_" are hidden, so the listing has to ask for them. One left here
    // would be a half-written journal from the failed save.
    const QStringList leftovers = QDir(folder.GetWorkingPath()).entryList({".Log_*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(',').toStdString();
}

TEST_F(JournalFileTest, FileNamesAreFoundInAnyLetterCase)
{
    // The name differs from JournalFileName(id) in letter case alone. filePath has to find it even
    // where the file system tells cases apart, and the save must replace it: a second journal
    // beside it would raise the count to 2.
    ASSERT_TRUE(fixture::writeFile(folder.GetWorkingPath() + "log_0123456789abcdef.BIN", journal({}, 1)));
    QString error;
    EXPECT_TRUE(IsOkResbokFile(folder.filePath(JournalFileName(id)), error)) << error.toStdString();
    std::vector<ResbokStruct> records(1, newResbokRecord());
    ASSERT_EQ(SaveResbokData(folder, BuildSaveHeader({}, id, 1, "x", std::nullopt), records, nullptr).result, SaveResult::Written);
    EXPECT_EQ(QDir(folder.GetWorkingPath()).entryList({"*.bin", "*.BIN"}, QDir::Files).size(), 1);
}

TEST_F(JournalFileTest, LoaderBackupIsMadeOnlyWhenNoneExistsAndNeverInServiceMode)
{
    ASSERT_TRUE(fixture::writeFile(folder.GetWorkingPath() + "Places.bin", "one"));
    BackupFile(folder, "Places.bin", true, QDate(2026, 12, 10));
    ASSERT_TRUE(fixture::writeFile(folder.GetWorkingPath() + "Places.bin", "two"));
    // A new date gives a second copy with the contents "two", and the first copy keeps "one". The
    // call after it asks for a date that already has its copy and adds nothing.
    BackupFile(folder, "Places.bin", true, QDate(2026, 12, 11));
    BackupFile(folder, "Places.bin", false, QDate(2026, 12, 11));
    EXPECT_EQ(QDir(folder.GetWorkingPath() + "Backup").entryList(QDir::Files),
              QStringList({"Places_261210.bin", "Places_261211.bin"}));
    EXPECT_EQ(fixture::readFile(folder.GetWorkingPath() + "Backup/Places_261210.bin"), "one");

    folder.setZipSite(true);
    // The working path must be another folder after setZipSite, or the Backup folder made above
    // would fail the last check. It is created here so that the file can be written into it.
    QDir().mkpath(folder.GetWorkingPath());
    ASSERT_TRUE(fixture::writeFile(folder.GetWorkingPath() + "Places.bin", "site"));
    BackupFile(folder, "Places.bin", false, QDate(2026, 12, 12));
    EXPECT_FALSE(QFileInfo::exists(folder.GetWorkingPath() + "Backup"));
}

TEST_F(JournalFileTest, LocksOfOtherComputersAlwaysBlock)
{
    const QString own = "dator1.anna";
    struct Case { const char* what; QStringList present; LockCheck::Kind expected; };
    // The fourth case makes sure the search goes on after finding our own lock, as a foreign one
    // may come later in the listing. The last shows that a lock for another journal number does
    // not count.
    const std::vector<Case> cases = {
        {"none", {}, LockCheck::Created},
        {"own left from a crash", {"Log_0123456789ABCDEF.dator1.anna.lock"}, LockCheck::Own},
        {"foreign", {"Log_0123456789ABCDEF.dator2.bertil.lock"}, LockCheck::Foreign},
        {"own and a foreign that sorts after it",
         {"Log_0123456789ABCDEF.dator1.anna.lock", "Log_0123456789ABCDEF.zeta.bertil.lock"}, LockCheck::Foreign},
        {"foreign in other letter case", {"log_0123456789abcdef.dator2.bertil.LOCK"}, LockCheck::Foreign},
        {"another journal's lock", {"Log_0000000000000001.dator2.bertil.lock"}, LockCheck::Created},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so the locks of one case cannot decide the next.
        QTemporaryDir dir;
        WorkingFolder f(dir.path());
        for (const QString& name : c.present)
            ASSERT_TRUE(fixture::writeFile(f.GetWorkingPath() + name, {}));
        const LockCheck check = AcquireJournalLock(f, id, own);
        EXPECT_EQ(check.kind, c.expected);
        const bool ownExists = QFileInfo::exists(f.GetWorkingPath() + LogLockName(id, own));
        // Our own lock file must exist after a successful call. After a refusal it may exist just
        // when it was there before, so a refused attempt leaves no lock behind that would block
        // the other computer.
        EXPECT_EQ(ownExists, c.expected != LockCheck::Foreign || c.present.contains(LogLockName(id, own)));
        if (c.expected == LockCheck::Foreign) {
            EXPECT_TRUE(check.foreignName.contains("bertil", Qt::CaseInsensitive));
        }
        DeleteLogLock(f, LogLockName(id, own));
        EXPECT_FALSE(QFileInfo::exists(f.GetWorkingPath() + LogLockName(id, own)));
    }
}

// A lock under our own computer and user name is ours only when no running program holds it: a
// second copy of the program by the same user must not open the journal the first has open.
TEST_F(JournalFileTest, AnOwnNamedLockThatARunningProgramHoldsBlocksUntilItEnds)
{
    QTemporaryDir dir;
    WorkingFolder f(dir.path());
    const QString own = "dator1.anna";
    const QString lockPath = f.GetWorkingPath() + LogLockName(id, own);
    resbok::test::RunningHolder other(lockPath);
    ASSERT_TRUE(other.holds());

    const LockCheck blocked = AcquireJournalLock(f, id, own);
    EXPECT_EQ(blocked.kind, LockCheck::Foreign);
    // The name reported is our own lock's, since that is the file in the way.
    EXPECT_EQ(blocked.foreignName, LogLockName(id, own));
    DeleteLogLock(f, LogLockName(id, own));  // what a refused load may do: the holder's file stays
    EXPECT_TRUE(QFileInfo::exists(lockPath));

    // The other program ends without removing its lock, as a crash leaves it: ours to take.
    other.end();
    EXPECT_EQ(AcquireJournalLock(f, id, own).kind, LockCheck::Own);
    // Asking again while this program already holds the lock counts as our own and must not block
    // us.
    EXPECT_EQ(AcquireJournalLock(f, id, own).kind, LockCheck::Own) << "this program's own hold";
    resbok::test::RunningHolder late(lockPath);
    EXPECT_FALSE(late.holds()) << "held while the journal is open";
    DeleteLogLock(f, LogLockName(id, own));
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    // Created rather than Own shows that the deletion removed the file and gave up the hold along
    // with it.
    EXPECT_EQ(AcquireJournalLock(f, id, own).kind, LockCheck::Created);
    DeleteLogLock(f, LogLockName(id, own));
}

TEST_F(JournalFileTest, TwoComputersOpeningAtOnceNeverBothGetTheJournal)
{
    QTemporaryDir dir;
    WorkingFolder f(dir.path());
    // A race seldom shows in a single try, hence the many rounds. Both sides being refused is
    // acceptable; both getting Created is the outcome that must not occur.
    for (int round = 0; round < 200; ++round) {
        LockCheck first, second;
        std::thread other([&] { second = AcquireJournalLock(f, id, "dator2.bertil"); });
        first = AcquireJournalLock(f, id, "dator1.anna");
        // Joined before any check: second is not ready to read until then, and an ASSERT returning
        // early with the thread still joinable would end the program.
        other.join();
        ASSERT_FALSE(first.kind == LockCheck::Created && second.kind == LockCheck::Created) << "round " << round;
        // Both locks go before the next round. One left behind would settle that round in advance,
        // and there would be no race to test.
        DeleteLogLock(f, LogLockName(id, "dator1.anna"));
        DeleteLogLock(f, LogLockName(id, "dator2.bertil"));
    }
}

TEST_F(JournalFileTest, FutureReadoutAndUnusedGroupAreCleared)
{
    HeaderSpec h;
    h.lastReadout = fixture::days(2030, 1, 1);
    h.category = 7;
    ASSERT_TRUE(fixture::writeFile(path(), journal(h, 0)));
    QString error;
    ResbokFileOptions options;
    // Passing the time in makes the result independent of the computer's clock: a readout in 2030
    // lies after this date in 2026 and is set to 0.
    options.now = fixture::days(2026, 12, 12);
    auto stream = IsOkResbokFile(path(), error, options);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->header.LastReadout, 0.0);
    EXPECT_EQ(stream->header.Category, 0);
    options.categoriesInUse = true;
    // The same file now gives its category 7, so the earlier clearing happened in memory and did
    // not change the stored journal.
    EXPECT_EQ(IsOkResbokFile(path(), error, options)->header.Category, 7);
    std::vector<ResbokStruct> records;
    EXPECT_FALSE(LoadResbokStruct(std::move(*stream), records));  // no records: an empty journal
    EXPECT_TRUE(records.empty());
}
