// Writes the fuzz targets' starting corpora: resbok_fuzz_seeds <folder> makes one sub-folder per
// target (named as the target) with small, well-formed inputs built by the test support's byte
// builders and the recorder simulator, and the inputs that once broke a reader (regression_*).
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/pay_fixture/pay_bytes.h"
#include "support/pay_fixture/sample_tables.h"
#include "support/recorder_sim/recorder_sim.h"
#include "support/recorder_sim/sim_records.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

// Set once by main before the seeders run; seed() builds each path from it.
QString root;
// Sticks once set: a file that cannot be written does not stop the others, and main turns the flag
// into exit code 1.
bool failed = false;

// The result of mkpath is not looked at, since a folder that could not be made shows up as the
// failed open. Truncate keeps a rerun over an older, longer seed from leaving its tail behind. A
// string literal passed as bytes ends at its first NUL, so binary data has to come as a
// QByteArray.
void seed(const char* target, const char* name, const QByteArray& bytes)
{
    const QString dir = root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        failed = true;
    }
}

// The count-and-character constructor gives one byte even when first is 0, where a text literal
// would come out empty.
QByteArray prefixed(char first, const QByteArray& rest) { return QByteArray(1, first) + rest; }

// Copies the value's bytes as they lie in memory, so the seeds follow the byte order of the
// machine that writes them: a 16-bit 300 becomes 2C 01 on a little-endian one. Pass single
// numbers, not structs, whose padding would be copied too.
template <typename T>
QByteArray raw(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray bytesOf(const resbok::sim::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// --- The journal file

QByteArray journal(int version, int recordSize, int trips)
{
    // The same recordSize and trips go into the header and into the records below, so the header
    // describes exactly the bytes that follow it. recordSize must fit in 16 bits.
    fixture::HeaderSpec h;
    h.version = version;
    h.structSize = static_cast<std::uint16_t>(recordSize);
    h.numRecords = static_cast<std::uint32_t>(trips);
    h.headerSize = version == 1 ? 380 : 296;
    QByteArray bytes = fixture::headerBytes(h);
    // One trip a day from 2 November 2026, so three trips fall on the 2nd, 3rd and 4th; up to 29
    // trips stay within the month.
    for (int i = 0; i < trips; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2026, 11, 2 + i, 7, 30), 25), recordSize);
    return bytes;
}

void journalSeeds()
{
    const char* t = "fuzz_journal_file";
    const QByteArray workDays(168, '\1');
    // The first byte goes with the form of the payload: 0 for a whole file, plain or zipped, 1 for
    // a bare entry, 2 for an entry with the work-day bytes in front. A new seed has to keep that
    // pairing.
    seed(t, "plain", prefixed(0, journal(1, 3176, 2)));
    seed(t, "plain_version0", prefixed(0, journal(0, 3176, 1)));
    seed(t, "entry_small_records", prefixed(1, journal(1, 64, 3)));
    seed(t, "entry_with_work_days", prefixed(2, workDays + journal(1, 3176, 1)));
    seed(t, "archive", prefixed(0, fixture::zipOf({{QStringLiteral("ResbokData.bin"), journal(1, 3176, 2)},
                                                   {QStringLiteral("WorkDays.bin"), workDays}})));

    // A small archive whose header declares 2,000,000 records of one byte: the reader must not
    // allocate room for two million whole records before it knows the bytes are there.
    fixture::HeaderSpec huge;
    // 2,000,000 records of one byte are exactly the zeros appended below, so the header is
    // consistent with its data and only the record size is unusual.
    huge.structSize = 1;
    huge.numRecords = 2000000;
    seed(t, "regression_one_byte_records",
         prefixed(0, fixture::zipOf({{QStringLiteral("ResbokData.bin"),
                                      fixture::headerBytes(huge) + QByteArray(2000000, '\0')}})));

    // A 300-byte entry of version 1 whose header claims 350 bytes: only the bytes that are there
    // may be decoded.
    fixture::HeaderSpec shortHeader;
    shortHeader.headerSize = 350;
    seed(t, "regression_header_past_entry", prefixed(1, fixture::headerBytes(shortHeader).left(300)));
}

// --- The places file

void placesSeeds()
{
    const char* t = "fuzz_places_file";
    fixture::PlaceSpec home;
    home.name = QStringLiteral("Hemma");
    home.city = QStringLiteral("Göteborg");
    // Copied after home is filled in, so work and gone carry its city and differ only in the
    // fields set here.
    fixture::PlaceSpec work = home;
    work.lat = 57.72f;
    work.name = QStringLiteral("Kontoret");
    fixture::PlaceSpec gone = home;
    gone.erased = true;
    // The count passed equals the number of records listed, the erased one included: 3 here, 2 for
    // the older layout below.
    const QByteArray entry = fixture::placesEntry(5248, 3, {fixture::placeBytes(home), fixture::placeBytes(work),
                                                            fixture::placeBytes(gone)});
    seed(t, "entry", prefixed(0, entry));
    // The payload is the same as for "entry"; only the first byte differs, with bits 4 and 5 set.
    seed(t, "entry_erased_kept_spare", prefixed(0x30, entry));
    seed(t, "entry_older_layout",
         prefixed(0, fixture::placesEntry(3179, 2, {fixture::oldPlaceBytes(home), fixture::oldPlaceBytes(work)})));
    seed(t, "archive", prefixed(1, fixture::zipOf({{QStringLiteral("Places.bin"), entry}})));
    // Unlike "archive", this is the bare entry without a zip around it, told apart by its first
    // byte.
    seed(t, "archived_entry", prefixed(2, entry));
}

// --- The pay-station tables

QByteArray payInput(const QByteArray& stations, const QByteArray& schedules, const QByteArray& defs, double when)
{
    // Two 16-bit lengths and an 8-byte time make a 12-byte head. The definitions have no length of
    // their own and run to the end: with 100 bytes of stations and 40 of schedules they start at
    // byte 152. A table over 65535 bytes would wrap its length.
    return raw(static_cast<std::uint16_t>(stations.size())) + raw(static_cast<std::uint16_t>(schedules.size()))
           + raw(when) + stations + schedules + defs;
}

void paySeeds()
{
    const char* t = "fuzz_pay_tables";
    const fixture::SampleTables sample = fixture::sampleTables();
    // Both moments are Tuesdays, so the two seeds differ in month and hour but not in weekday.
    seed(t, "sample_weekday_rush", payInput(sample.stations, sample.schedules, sample.defs, fixture::days(2026, 11, 3, 7, 45)));
    seed(t, "sample_july", payInput(sample.stations, sample.schedules, sample.defs, fixture::days(2026, 7, 14, 16, 5)));

    // Validity dates of 1e300 days: every date conversion must range-check its value.
    fixture::StationSpec station;
    station.name = QStringLiteral("Bron");
    station.lat2 = 57.7f;
    station.lon2 = 11.9f;
    fixture::ScheduleSpec schedule;
    schedule.name = QStringLiteral("Dygnet runt");
    schedule.defs = {0, 1};
    fixture::DefSpec open;
    open.name = QStringLiteral("Tillsvidare");
    open.fromDate = fixture::days(2020, 1, 1);
    // 1e300 is finite, so a test for infinity or NaN lets it through, yet it is far above the
    // largest 64-bit integer (about 9.2e18), and converting it to an integer unchecked is
    // undefined behaviour.
    open.toDate = 1e300;
    open.startDate = fixture::days(2020, 1, 1);
    open.endDate = fixture::days(2020, 12, 31);
    open.endTime = fixture::hm(23, 59);
    open.price = 22;
    // open has the huge value only as its end of validity; late has it at both ends.
    fixture::DefSpec late = open;
    late.fromDate = 1e300;
    seed(t, "regression_validity_1e300",
         payInput(fixture::stationBytes(station), fixture::scheduleBytes(schedule),
                  fixture::defBytes(open) + fixture::defBytes(late), fixture::days(2026, 11, 3, 12)));
}

// --- The index file

void indexSeeds()
{
    const char* t = "fuzz_index_file";
    // Mixes CRLF, LF and lone CR line ends, and spaces and tabs between key and value. The bytes
    // F6 and 80 are not valid UTF-8 here. A hex escape swallows any hex digits after it, so the
    // letter that follows one must not be a to f.
    seed(t, "index", "; comment\r\n   ;indented comment\r\n\r\nCURR_WIN64_VER 4.2.0\r\nMIN_WIN64_VER    4.0.0\n"
                     "PAY_VER 12\rCURR_WIN64_BETA\t4.3.0\r\n"
                     "LATEST_WIN64_VERSION Ny version f\xf6r G\xf6teborg \x80\r\n");
    // The value is the lowest a signed 32-bit integer holds; negating it in that type overflows.
    seed(t, "index_minimal", "CURR_WIN64_VER 1\nMIN_WIN64_VER 1\nPAY_VER -2147483648\n");
}

// --- Flash images

std::vector<resbok::sim::SimTrip> trips(int count)
{
    std::vector<resbok::sim::SimTrip> out;
    for (int i = 0; i < count; ++i) {
        resbok::sim::SimTrip t;
        // Each trip starts 0.01 degrees north of the one before and ends 0.005 further north: the
        // second runs from 57.71 to 57.715.
        t.startLat = 57.70f + 0.01f * static_cast<float>(i);
        t.startLon = 11.97f;
        t.start = {2026, 11, 1 + i, 7, 10, 0};
        t.stopLat = t.startLat + 0.005f;
        t.stopLon = 12.02f;
        t.stop = {2026, 11, 1 + i, 7, 30, 15};
        t.metres = 4500.0f + static_cast<float>(i);
        out.push_back(t);
    }
    return out;
}

// Cuts or pads the settings block to exactly n bytes, so the flash bytes appended after it start
// at a fixed offset. The padding is FF, as erased memory reads.
QByteArray sized(resbok::sim::Bytes b, std::size_t n)
{
    b.resize(n, 0xFF);
    return bytesOf(b);
}

void flashSeeds()
{
    namespace sim = resbok::sim;
    const char* t = "fuzz_flash_image";
    for (const bool big : {false, true}) {
        sim::RecorderSim rec(sim::Family::Kavlon);
        sim::KavlonIdent id;
        id.configLo = big ? 2 : 0;
        rec.setKavlonIdent(sim::kavlonIdentBytes(id));
        std::vector<sim::SimPoint> points;
        // Running distance handed to each trip's points, with 50 added between trips: the first
        // starts at 100, the second at 100 + 4500 + 50 = 4650.
        float meter = 100;
        for (const sim::SimTrip& trip : trips(4)) {
            for (const sim::SimPoint& p : sim::tripPoints(trip, meter, 2, 1))
                points.push_back(p);
            meter += trip.metres + 50;
        }
        sim::KavlonSettings settings;
        // Must agree with the length given to sized() below.
        settings.eepromSize = big ? 512 : 128;
        const sim::KavlonJournalLayout layout{big, 0x200, 64};
        sim::installKavlonJournal(rec, points, layout, settings);
        // Only the flash up to the end of the log is kept, which keeps the seed small: 512 + 64 *
        // 19 = 1728 bytes, or 512 + 64 * 22 = 1920 for the big variant.
        const std::size_t end = layout.logStart + layout.logRecords * (big ? 22 : 19);
        const QByteArray image = sized(rec.kavlonEeprom(), big ? 512 : 128) + bytesOf(rec.readFlash(0, end));
        // The same image is written twice; the first byte adds 4 for the big variant and 2 for the
        // "_all" seeds, while the first family below uses 1.
        seed(t, big ? "second_family_128mbit_new" : "second_family_new", prefixed(big ? 4 : 0, image));
        seed(t, big ? "second_family_128mbit_all" : "second_family_all", prefixed(big ? 6 : 2, image));
    }
    sim::RecorderSim rec(sim::Family::Zentravox);
    sim::installZentravoxJournal(rec, trips(4), 16, 64);
    seed(t, "first_family", prefixed(1, sized(rec.zentravoxEeprom(), 128) + bytesOf(rec.readFlash(0, 16 * 16 + 5 * 30))));
}

// --- Validation

struct Trip {
    float slat = 57.70f, slon = 11.97f, elat = 57.71f, elon = 12.00f;
    // A gap of 0 is what the seeds below give a trip that joins the one before it.
    std::int32_t gap = 3600, seconds = 1200;
    float distance = 2500.0f;
    std::uint8_t marks = 0;
};

QByteArray tripsInput(const std::vector<Trip>& list)
{
    // Fields are written one by one because the struct has padding: a trip takes 29 bytes here. No
    // count is written, so three trips are just 87 bytes.
    QByteArray out;
    for (const Trip& t : list)
        out += raw(t.slat) + raw(t.slon) + raw(t.elat) + raw(t.elon) + raw(t.gap) + raw(t.seconds) + raw(t.distance)
               + raw(t.marks);
    return out;
}

void validationSeeds()
{
    const char* t = "fuzz_validation";
    Trip out, back;
    // back runs out's route the other way, so out, back, out is an unbroken chain.
    back.slat = out.elat;
    back.slon = out.elon;
    back.elat = out.slat;
    back.elon = out.slon;
    seed(t, "ordinary", tripsInput({out, back, out}));

    // A trip, a passage that joins it, and the trip on from the passage.
    Trip toStation = out;
    Trip passage;
    passage.slat = passage.elat = toStation.elat;
    passage.slon = passage.elon = toStation.elon;
    passage.gap = 0;
    passage.seconds = 20;
    passage.distance = 30;
    passage.marks = 1;
    Trip onwards = back;
    onwards.gap = 0;
    toStation.marks = 2;
    seed(t, "passage", tripsInput({toStation, passage, onwards}));

    Trip broken = out;
    broken.slat = 0;
    broken.slon = 0;
    Trip early = out;
    // About 12.7 years backwards, still within 32 bits.
    early.gap = -400000000;
    seed(t, "faults", tripsInput({out, broken, early, out}));

    // A 6-second passage at index 0: it must not vanish at the second validation.
    Trip first = passage;
    // Still marked and with gap 0 like the passage it copies, but with no trip before it to join.
    first.seconds = 6;
    seed(t, "regression_short_passage_first", tripsInput({first, onwards}));
}

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage gives exit code 2, apart from the 1 for files that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    journalSeeds();
    placesSeeds();
    paySeeds();
    indexSeeds();
    flashSeeds();
    validationSeeds();
    return failed ? 1 : 0;
}
