// Checking a position-database image and the layout operations on second-family images.

#include "device/protocol/zentravox_kavlon.h"

#include "journal/records/number_text.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace resbok::device {

namespace {

// The area lies inside an image of `size` bytes.
bool inside(const MapDataStruct& a, std::size_t size) { return a.InUse && a.Stop >= a.Start && a.Stop < size; }

// `records` records of `length` bytes fit into the area and the image.
bool holds(const MapDataStruct& a, std::uint64_t records, std::uint64_t length, std::size_t size)
{
    // The 64-bit product keeps a large record count from wrapping into a small number that would
    // fit.
    return inside(a, size) && records * length <= a.bytes();
}

// Pads to six digits, so 0x1A2B is written as 001A2B.
QString hexAddress(std::uint64_t a) { return QStringLiteral("%1").arg(a, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// Returns false in every case, so that a check can store its message and leave in one statement.
bool TZentravoxKavlon::failCheck(const QString& text)
{
    setError(ErrRecorderReported, text);
    return false;
}

// Only the Kavlon check uses the two flags. When neither family flag is set there is nothing to
// check and the image passes.
bool TZentravoxKavlon::CheckFlash(std::span<const std::uint8_t> Buffer, bool UseKavlonEE, bool Verbose)
{
    if (IsKavlon)
        return checkKavlonImage(Buffer, UseKavlonEE, Verbose);
    if (IsZentravox)
        return checkZentravoxImage(Buffer);
    return true;
}

bool TZentravoxKavlon::checkZentravoxImage(std::span<const std::uint8_t> image)
{
    if (image.size() < CFG::Size)
        return failCheck(tr("Ogiltig databas"));
    const CFG cfg = CFG::decode(image.data());
    if (cfg.MaxPos == 0xFF55 || cfg.MaxPos == 0xFFAA || cfg.MaxPos == 0xFFFF || cfg.FlashLayoutVersion != 0
        || cfg.MemoryType != 5)
        return failCheck(tr("Ogiltig databas"));
    if (cfg.CheckNumber == 0 || cfg.CheckNumber == 0xFFFFFFFFu)
        return failCheck(tr("Ogiltig checksiffra, kontakta Brastavik AB"));
    if (cfg.MaxPos == 0)
        return failCheck(tr("Databasen är tom"));
    // Proves that all MaxPos records lie inside the image before the loop reads them; the sum is
    // taken in 64 bits so it can't wrap.
    if (CFG::Size + std::uint64_t(MemPos::Size) * cfg.MaxPos > image.size())
        return failCheck(tr("Ogiltig databas"));
    for (std::size_t i = 0; i < cfg.MaxPos; ++i) {
        const MemPos m = MemPos::decode(image.data() + CFG::Size + MemPos::Size * i);
        float lat, lon;
        // The order matters: lat and lon are used only after both conversions have succeeded.
        if (!TryPic32ToFloat(m.lat, lat) || !TryPic32ToFloat(m.lon, lon) || !GoodLatLon(lat, lon))
            return failCheck(tr("Ogiltig koordinat funnen i databasen"));
    }
    return true;
}

bool TZentravoxKavlon::checkKavlonImage(std::span<const std::uint8_t> image, bool UseKavlonEE, bool Verbose)
{
    // Loads the area map from the image into the object's own members, so after the check they
    // describe this image. The sections below build on each other: the ISA points need the speed
    // record counts, and the ISA index needs the offsets gathered while walking the points. The
    // first failure ends the check.
    if (!LoadKavlonFlashMap(true, image, Verbose))
        return false;
    const KavlonFlashRecordStruct areas = KavlonFlashRecord;
    const std::size_t size = image.size();
    const QString damaged = tr("Ogiltigt start/slut eller antal records i flashminnet");
    const std::uint8_t* b = image.data();

    // 1. Speed data: two different speeds per record, date and time codes inside their areas.
    for (const MapDataStruct* speed : {&areas.Speed, &areas.OldSpeed}) {
        if (!speed->InUse)
            continue;
        if (!holds(*speed, speed->Records, 8, size))
            return failCheck(damaged);
        for (std::uint32_t i = 0; i < speed->Records; ++i) {
            const std::uint8_t* r = b + speed->Start + 8u * i;
            // One byte holds two speed codes, the low four bits first: 0x53 gives codes 3 and 5.
            // Equal speeds are refused unless both decode to 255.
            const std::uint16_t a = DecodeSpeedbits(r[0] & 0x0F), c = DecodeSpeedbits(r[0] >> 4);
            if (a == c && a != 255)
                return failCheck(tr("Fel på hastighetsdatan, kod 1"));
            // 255 is exempt from the range test. Other values may equal the record count: with 4
            // records, 4 passes and 5 fails.
            auto bad = [&](std::uint8_t v, const MapDataStruct& area) { return v != 255 && v > area.Records; };
            if (bad(r[1], areas.DC) || bad(r[5], areas.DC) || bad(r[2], areas.TC) || bad(r[3], areas.TC)
                || bad(r[6], areas.TC))
                return failCheck(tr("Fel på hastighetsdatan, kod 2"));
        }
    }

    // 2. Camera positions, with room for the unit's own positions after them.
    if (areas.Cam.InUse) {
        // With UseKavlonEE set, the count from KavlonEE is added, so the settings block must have
        // been loaded before. The unit's own positions then need room in the area and valid
        // coordinates too.
        const std::uint64_t count = std::uint64_t(areas.Cam.Records) + (UseKavlonEE ? KavlonEE.PersonalCamPos : 0);
        if (!inside(areas.Cam, size) || areas.Cam.bytes() / KameraPos::Size < count)
            return failCheck(tr("Felaktig minnesallokering för fartkameror"));
        for (std::uint64_t i = 0; i < count; ++i) {
            const KameraPos k = KameraPos::decode(b + areas.Cam.Start + KameraPos::Size * i);
            if (!GoodLatLon(k.lat, k.lon))
                return failCheck(tr("Ogiltiga fartkamera koordinater funna"));
        }
    }

    // 3. Pay stations: two detection points 25 to 2,500 metres apart.
    if (areas.BilTull.InUse) {
        if (!holds(areas.BilTull, areas.BilTull.Records, 16, size))
            return failCheck(damaged);
        for (std::uint32_t i = 0; i < areas.BilTull.Records; ++i) {
            const std::uint8_t* r = b + areas.BilTull.Start + 16u * i;
            const float lat1 = le::getF32(r), lon1 = le::getF32(r + 4), lat2 = le::getF32(r + 8), lon2 = le::getF32(r + 12);
            if (!GoodLatLon(lat1, lon1) || !GoodLatLon(lat2, lon2))
                return failCheck(tr("Ogiltiga betalstationskoordinater funna"));
            const float d = CalcDistance(lat1, lon1, lat2, lon2);
            // Written as a negated range so that a distance that is NaN fails as well.
            if (!(d >= 25.0f && d <= 2500.0f))
                return failCheck(tr("Ogiltigt avstånd mellan avkänningspunkterna på en betalstation funnet"));
        }
    }

    // 4. Inhibit and allow points.
    const std::pair<const MapDataStruct*, const char*> points[] = {
        {&areas.Inhibit, QT_TR_NOOP("Ogiltiga inhibitkoordinater funna")},
        {&areas.Allow, QT_TR_NOOP("Ogiltiga allowkoordinater funna")}};
    // The table only marks its texts for translation; tr(text) looks up the translation when one
    // is needed.
    for (const auto& [area, text] : points) {
        if (!area->InUse)
            continue;
        if (!holds(*area, area->Records, 8, size))
            return failCheck(damaged);
        for (std::uint32_t i = 0; i < area->Records; ++i) {
            const std::uint8_t* r = b + area->Start + 8u * i;
            if (!GoodLatLon(le::getF32(r), le::getF32(r + 4)))
                return failCheck(tr(text));
        }
    }

    // 5. ISA points, walked by their own lengths; no record may run past the area's stop.
    std::vector<std::uint32_t> isaOffsets;
    // Runs parallel to isaOffsets, one entry for each ISA record accepted so far. The index check
    // below looks up its record numbers in both.
    std::vector<float> isaLats;
    float lowest = 0, highest = 0;
    if (areas.ISA.InUse) {
        if (!inside(areas.ISA, size))
            return failCheck(damaged);
        std::uint64_t at = areas.ISA.Start;
        // Starts at the lowest possible latitude so that the first record passes the order test.
        float previous = -90.0f;
        for (std::uint32_t i = 0; i < areas.ISA.Records; ++i) {
            auto fail = [&](const char* text) {
                return failCheck(tr(text) + QString::number(i) + QStringLiteral(" adress: 0x") + hexAddress(at));
            };
            // Stop is the last byte of the area, hence the + 1. With Stop 109, a 10-byte head at
            // 100 just fits. This has to hold before the head is read.
            if (at + 10 > std::uint64_t(areas.ISA.Stop) + 1)
                return fail(QT_TR_NOOP("Skadad ISA-data, kod 3. Index: "));
            const std::uint8_t* r = b + at;
            const float lat = le::getF32(r), lon = le::getF32(r + 4);
            // The low five bits count the references and the top three give the kind: 0x43 means 3
            // references of kind 2, and a record of 10 + 2 * 3 = 16 bytes.
            const int refs = r[8] & 0x1F, kind = r[8] >> 5;
            if (!GoodLatLon(lat, lon))
                return fail(QT_TR_NOOP("Skadad ISA-data, kod 1. Index: "));
            if (lat < previous)
                return fail(QT_TR_NOOP("Skadad ISA-data, kod 2. Index: "));
            // The full length is known only now, so the end is tested again before the references
            // are read.
            if (refs == 0 || refs > 25 || kind > 4 || at + 10 + 2 * refs > std::uint64_t(areas.ISA.Stop) + 1)
                return fail(QT_TR_NOOP("Skadad ISA-data, kod 3. Index: "));
            int previousSeq = -1;
            for (int k = 0; k < refs; ++k) {
                const std::uint8_t hi = r[10 + 2 * k], lo = r[11 + 2 * k];
                // The top bit of hi is bit 8 of the speed record number and the rest is the
                // sequence: hi 0x85 and lo 0x10 give number 0x110 = 272 and sequence 5.
                const std::uint32_t number = std::uint32_t(hi & 0x80) << 1 | lo;
                const int seq = hi & 0x7F;
                if ((areas.Speed.InUse && number > areas.Speed.Records)
                    || (areas.OldSpeed.InUse && number > areas.OldSpeed.Records))
                    return fail(QT_TR_NOOP("Skadad ISA-data, kod 4. Index: "));
                // Sequences must rise strictly within a record. Starting from -1 lets the first
                // one be 0.
                if (seq < previousSeq)
                    return fail(QT_TR_NOOP("Skadad ISA-data, kod 5. Index: "));
                if (seq == previousSeq)
                    return fail(QT_TR_NOOP("Skadad ISA-data, kod 6. Index: "));
                previousSeq = seq;
            }
            // Records are sorted by latitude, so the first gives the lowest and the latest gives
            // the highest.
            if (isaLats.empty())
                lowest = lat;
            highest = lat;
            // Counted from the start of the area, the form in which the index stores it.
            isaOffsets.push_back(std::uint32_t(at - areas.ISA.Start));
            isaLats.push_back(lat);
            previous = lat;
            at += 10 + 2 * std::uint64_t(refs);
        }
    }

    // 6. The ISA index: one entry per 0.1-degree band naming the first ISA record at or above it.
    if (areas.ISA_Index.InUse) {
        if (areas.ISA_Index.Records != 1800)
            return failCheck(tr("Ogiltig storlek på ISA index"));
        if (!holds(areas.ISA_Index, 1800, 6, size))
            return failCheck(damaged);
        for (int n = 0; n < 1800; ++n) {
            std::size_t at = areas.ISA_Index.Start + 6u * std::size_t(n);
            // The two reads must stay in this order: the record number comes first in the 6-byte
            // entry, then the offset.
            const std::uint32_t number = Get24(b, at);
            const std::uint32_t offset = Get24(b, at);
            // Entry 0 stands for -90.0 degrees, 900 for 0.0 and 1493 for 59.3.
            const double L = (n - 900) / 10.0;
            // Bands outside the latitudes covered by the records are not checked, nor are entries
            // with both values 0. The first record also has number 0 and offset 0, so an entry
            // naming it is skipped too.
            if (isaLats.empty() || L < lowest || L > highest || (number == 0 && offset == 0))
                continue;
            // The range test comes first because number is then used as an index into both lists.
            if (number >= isaLats.size() || offset != isaOffsets[number])
                return failCheck(tr("Offsetfel i ISA index"));
            if (L > isaLats[number] + 0.001)
                return failCheck(tr("Felsorterat ISA index, lat för stor ") + QString::number(n - 900) + ' '
                                 + fixedText(L, 5) + ' ' + fixedText(isaLats[number], 5));
            // The record before the named one must lie below the band, or it would have been the
            // first match. For 59.3, a record at 59.31 after one at 59.28 passes, but after one at
            // 59.305 it fails. The 0.001 absorbs float rounding.
            if (number > 0 && L < isaLats[number - 1] - 0.001)
                return failCheck(tr("Felsorterat ISA index, lat för liten ") + QString::number(n - 900) + ' '
                                 + fixedText(L, 5) + ' ' + fixedText(isaLats[number - 1], 5));
        }
    }
    return true;
}

bool TZentravoxKavlon::ReserveKavlonSpeedcamMemory(std::span<std::uint8_t> Buffer, std::uint32_t Num,
                                                   std::uint32_t MemSize)
{
    // Nothing to reserve counts as success, and the map is not even loaded.
    if (Num == 0)
        return true;
    if (MemSize > Buffer.size() || !LoadKavlonFlashMap(true, Buffer.first(MemSize), false))
        return false;
    KavlonFlashMapEntry* cam = nullptr;
    // If several areas in use have type 0, the last one is taken.
    for (KavlonFlashMapEntry& e : KavlonFlashMap)
        if (e.Data.InUse && e.Type == 0)
            cam = &e;
    if (cam == nullptr)
        return false;
    // Ten bytes are reserved for each position, so 32 positions need 320 bytes. The 64-bit value
    // keeps the sums in fits from wrapping.
    const std::uint64_t n = 10ull * Num;
    const std::uint32_t oldStop = cam->Data.Stop;
    const MapDataStruct journal = KavlonFlashRecord.Log;
    // Nothing that grows or moves may pass the buffer or reach the journal area above it. The
    // image may grow past its MemSize bytes into the rest of the buffer (the unit's flash).
    auto fits = [&](std::uint64_t start, std::uint64_t newStop) {
        if (newStop >= Buffer.size())
            return false;
        // An area below the journal may end right before it but not on its first byte; one that
        // starts at or above the journal is not held back by this test.
        return !(journal.InUse && start < journal.Start && newStop >= journal.Start);
    };
    if (!fits(cam->Data.Start, oldStop + n))
        return false;
    // A moved area's bytes come from the copy of the image's MemSize bytes: an area the index
    // places past them has nothing there to move.
    for (const KavlonFlashMapEntry& e : KavlonFlashMap)
        if (e.Data.InUse && &e != cam && e.Type != kJournalAreaType && e.Data.Start > oldStop
            && (e.Data.Stop >= MemSize || !fits(e.Data.Start, e.Data.Stop + n)))
            return false;

    // Areas move upwards and can land on bytes of an area that has not been moved yet. Reading
    // from a copy makes the order of the map entries irrelevant.
    const std::vector<std::uint8_t> copy(Buffer.begin(), Buffer.begin() + MemSize);
    for (KavlonFlashMapEntry& e : KavlonFlashMap) {
        // Picks the same areas as the check loop above, so the two conditions must change
        // together. The journal area keeps its address.
        if (!e.Data.InUse || &e == cam || e.Type == kJournalAreaType || e.Data.Start <= oldStop)
            continue;
        // Uses the old Start for both addresses, so it has to come before Start is raised.
        std::memcpy(Buffer.data() + e.Data.Start + n, copy.data() + e.Data.Start, e.Data.bytes());
        e.Data.Start += std::uint32_t(n);
        e.Data.Stop += std::uint32_t(n);
    }
    // The gap from oldStop + 1 to oldStop + n now belongs to the camera area and is set to 0xFF,
    // the value of erased flash.
    std::memset(Buffer.data() + oldStop + 1, 0xFF, n);
    cam->Data.Stop = std::uint32_t(oldStop + n);
    return SaveKavlonFlashMap(Buffer.first(MemSize));
}

bool TZentravoxKavlon::RemoveKavlonFlashRecord(std::span<std::uint8_t> Buffer, std::uint8_t Type, std::uint32_t MemSize)
{
    // Loads the map of this image first, since the search below and the final save both work on
    // the object's map.
    if (MemSize > Buffer.size() || !LoadKavlonFlashMap(true, Buffer.first(MemSize), false))
        return false;
    int removed = -1;
    for (int k = 0; k < KavlonFlashRecords; ++k)
        if (KavlonFlashMap[std::size_t(k)].Type == Type)
            removed = k;
    if (removed < 0)
        return false;
    const MapDataStruct gone = KavlonFlashMap[std::size_t(removed)].Data;
    // An entry that is not in use fails here too, so only an area with real bytes in the image can
    // be removed.
    if (!inside(gone, MemSize))
        return false;
    const std::uint32_t bytes = std::uint32_t(gone.bytes());
    const std::vector<std::uint8_t> copy(Buffer.begin(), Buffer.begin() + MemSize);
    KavlonFlashMapType kept{};
    std::size_t n = 0;
    for (int k = 0; k < KavlonFlashRecords; ++k) {
        if (k == removed)
            continue;
        KavlonFlashMapEntry e = KavlonFlashMap[std::size_t(k)];
        // Areas from the removed one upwards slide down by its size, except the journal, which
        // stays in place. Removing 0x1000 to 0x1FFF moves an area at 0x2000 to 0x27FF down to
        // 0x1000 to 0x17FF.
        if (e.Type != kJournalAreaType && e.Data.Start >= gone.Start) {
            if (!inside(e.Data, MemSize))
                return false;
            std::memmove(Buffer.data() + e.Data.Start - bytes, copy.data() + e.Data.Start, e.Data.bytes());
            e.Data.Start -= bytes;
            e.Data.Stop -= bytes;
        }
        // Closes the hole in the map: entries keep their order, and the unused ones at the end
        // stay empty.
        kept[n++] = e;
    }
    KavlonFlashMap = kept;
    // The count has to match the shortened map before it is saved.
    KavlonFlashRecords = int(n);
    return SaveKavlonFlashMap(Buffer.first(MemSize));
}

// Returns the first address after the highest area in use, leaving out the journal. The answer is
// 0 both when the map can't be loaded and when no such area exists. The object's map is replaced
// by the one from Buffer.
std::uint32_t TZentravoxKavlon::FindKavlonFlashTopAddress(std::span<const std::uint8_t> Buffer)
{
    if (!LoadKavlonFlashMap(true, Buffer, false))
        return 0;
    std::uint32_t top = 0;
    for (const KavlonFlashMapEntry& e : KavlonFlashMap)
        if (e.Data.InUse && e.Type != kJournalAreaType)
            top = std::max(top, e.Data.Stop + 1);
    return top;
}

} // namespace resbok::device
