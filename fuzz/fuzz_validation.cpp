// Validation of a journal, and its stability: a journal that was validated, saved and opened
// again must come through a second validation with nothing found and nothing changed.
// Each trip takes 29 bytes: start and end position (four floats), the gap after the previous
// trip's end and the trip's length in seconds (two 32-bit integers), the recorder's distance
// (float) and a byte whose bits 0 and 1 mark a passage and a passage's end.
#include "fuzz_support.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_check.h"

#include <vector>

using namespace resbok;

namespace {

class CountingSink final : public StatusSink {
public:
    void SyncStatus(const QString&) override {}
    void SyncMemo(const QString&) override { ++lines; }
    int lines = 0;
};

QByteArray stored(const std::vector<ResbokStruct>& records)
{
    QByteArray bytes(static_cast<qsizetype>(records.size() * kResbokStructSize), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < records.size(); ++i)
        encodeResbokStruct(records[i], out + i * kResbokStructSize);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const double base = encodeDateTime(2020, 1, 1);
    static const double now = encodeDateTime(2026, 12, 12, 12);
    constexpr std::size_t kTripBytes = 29;
    if (size / kTripBytes > 2000)
        return 0;

    fuzz::Input in(data, size);
    std::vector<ResbokStruct> records;
    double end = base;
    while (in.left() >= kTripBytes) {
        ResbokStruct r;
        r.o_start_lat = in.take<float>();
        r.o_start_lon = in.take<float>();
        r.o_slut_lat = in.take<float>();
        r.o_slut_lon = in.take<float>();
        r.o_start_date_time = end + in.take<std::int32_t>() / 86400.0;
        r.o_slut_date_time = r.o_start_date_time + in.take<std::int32_t>() / 86400.0;
        end = r.o_slut_date_time;
        r.o_distance = in.take<float>();
        const std::uint8_t marks = in.take<std::uint8_t>();
        r.flags.SetBit(rflag::Passage, marks & 1);
        r.flags.SetBit(rflag::PassageEnd, marks & 2);
        records.push_back(r);
    }

    CountingSink first;
    CheckResbokStruct(records, first, now);

    // What a save writes and the next open reads back.
    const QByteArray saved = stored(records);
    std::vector<ResbokStruct> reopened;
    for (std::size_t i = 0; i < records.size(); ++i)
        reopened.push_back(decodeResbokStruct(reinterpret_cast<const unsigned char*>(saved.constData()) + i * kResbokStructSize));

    CountingSink second;
    const bool clean = CheckResbokStruct(reopened, second, now);
    if (!clean || second.lines != 0 || stored(reopened) != saved) {
        std::fprintf(stderr, "validation is not stable: a second run found %d lines%s\n", second.lines,
                     stored(reopened) != saved ? " and changed the journal" : "");
        std::abort();
    }
    return 0;
}
