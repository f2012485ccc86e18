// Reading and programming the recorders' serial flash, and the second family's flash index.
#include "device/protocol/xor_checksum.h"
#include "device/protocol/zentravox_kavlon.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace resbok::device {

namespace {

// Six digits fit a 24-bit address: 0x1a2b is shown as 001A2B. A larger value is printed in full,
// not cut.
QString hex6(std::uint64_t v) { return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper(); }

// Second-family read chunks: a page on 128-Mbit units, else 2112 bytes.
constexpr std::uint32_t kKavlonReadChunk = 2112;
// First-family reads come in blocks of 1024 bytes.
constexpr std::uint32_t kZentravoxReadChunk = 1024;

} // namespace

// The address is compared before it is subtracted, so the subtraction can't wrap. With a flash
// size of 1000 and address 900, a count of 100 passes and 101 is refused. A flash size of 0
// refuses everything, even a count of 0.
bool TZentravoxKavlon::flashRangeOk(std::uint64_t address, std::uint64_t count)
{
    // Counts and addresses come from recorders and images: checked in 64 bits before use.
    if (flashsize == 0 || address > flashsize || count > flashsize - address) {
        setError(ErrRecorderReported, tr("Datan ligger utanför flashminnets storlek"));
        return false;
    }
    return true;
}

// Common entry for both families, and the place where the range is checked before the family
// readers run. A count of 0 within the flash succeeds without traffic, and Buffer may then be
// null; the readers can therefore count on at least one byte.
bool TZentravoxKavlon::ReadFlash(std::uint32_t Address, std::uint32_t BytesToRead, std::uint8_t* Buffer)
{
    if (!IsKavlon && !IsZentravox) {
        // Nothing could be read, so nothing is reported as read.
        setError(ErrPortNotOpened, tr("Ingen enhet identifierad"));
        return false;
    }
    if (!flashRangeOk(Address, BytesToRead))
        return false;
    if (BytesToRead == 0)
        return true;
    if (Buffer == nullptr)
        return false;
    return IsKavlon ? readKavlonFlash(Address, BytesToRead, Buffer) : readZentravoxFlash(Address, BytesToRead, Buffer);
}

// Fetches the range chunk by chunk with 'e', address and length. With IsFlashChecksum set, the
// recorder is then asked for its own checksum of the same range with 's', and the chunk is read
// again until the two agree. After a failure the buffer may hold the chunks read so far, so its
// contents count only when the result is true.
bool TZentravoxKavlon::readKavlonFlash(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer)
{
    const bool bar = output_.bar() != nullptr;
    if (bar)
        SetProgress(0, count);
    // The test for a page size above 0 matters: a chunk of 0 would never move the loop forward.
    const std::uint32_t chunk = Kavlon_Type.config_lo.getBit(1) && pagesize > 0 ? pagesize : kKavlonReadChunk;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t length = std::min(chunk, count - done);
        const std::uint32_t at = address + done;
        // Counted per chunk. With kFlashChecksumRetries at N, one chunk is read at most N + 1
        // times.
        int mismatches = 0;
        for (;;) {
            // Looked at before a new try, not between the data and its checksum question.
            if (Cancelled)
                return false;
            AddKavlonCommand('e');
            AddKavlon24int(at);
            AddKavlon24int(length);
            if (!SendCommand())
                return false;
            // The answer is the data followed by one acknowledge byte, which therefore lies at
            // InBuffer[length].
            if (ReceiveData(static_cast<int>(length) + 1) != static_cast<int>(length) + 1)
                return false;
            if (!KavlonAckIgnoreGPSUART(InBuffer[length]))
                return false;
            // Copied out before the checksum question, because that answer arrives in the same
            // InBuffer.
            std::memcpy(buffer + done, InBuffer.data(), length);
            if (!IsFlashChecksum)
                break;

            AddKavlonCommand('s');
            AddKavlon24int(at);
            AddKavlon24int(length);
            // The sum is taken over the caller's copy, so it covers the bytes that are handed on.
            // The length is at least 1 inside this loop, so length - 1 can't wrap.
            const std::uint8_t expected = xorChecksum(buffer + done, 0, length - 1);
            if (!SendCommand())
                return false;
            if (ReceiveData(2) != 2)
                return false;
            const std::uint8_t reported = InBuffer[0];
            if (!KavlonAckIgnoreGPSUART(InBuffer[1]))
                return false;
            if (reported == expected)
                break;
            // Only a chunk whose checksum matches is taken.
            if (++mismatches > kFlashChecksumRetries) {
                setError(ErrRecorderReported, tr("Checksummafel vid läsning"));
                return false;
            }
        }
        done += length;
        // Counts accepted chunks, not tries.
        ++FlashReadChunks;
        if (bar)
            SetProgress(done, count);
    }
    return true;
}

// Sends the first-family frame built so far and judges its one-byte answer: 0 means done, any
// other value that the recorder refused, and nothing was done. No answer fails with
// `noAnswerCode`; both failures carry the operation's own text.
bool TZentravoxKavlon::sendZentravoxJudged(int noAnswerCode, const QString& text)
{
    // The answer is awaited only if the frame went out. Error is tested as well as the length, so
    // an answer of the right length still fails if an error was noted, and callers must clear
    // Error before they build their frame.
    if (!SendZentravoxCommand() || GetZentravoxAnswer(1) != 1 || Error != 0) {
        setError(noAnswerCode, text);
        return false;
    }
    if (InBuffer[0] != 0) {
        setError(ErrRecorderReported, text);
        return false;
    }
    return true;
}

bool TZentravoxKavlon::SetZentravoxAddress(std::uint32_t Address)
{
    // An Error left from an earlier operation would make sendZentravoxJudged refuse a good answer.
    Error = 0;
    AddZentravoxCommand('E');
    AddZentravox24(Address);
    return sendZentravoxJudged(ErrNoAnswer, tr("Kan ej sätta adressen"));
}

bool TZentravoxKavlon::SetZentravoxBlockSize(std::uint16_t BlockSize)
{
    Error = 0;
    AddZentravoxCommand('H');
    AddZentravox16(BlockSize);
    return sendZentravoxJudged(ErrNoAnswer, tr("Kan ej sätta flashminnets blockstorlek"));
}

// The address is sent once, and the 'F' commands that follow carry none. The loop relies on the
// recorder moving on by one block per answer, so a block can't simply be asked for again; a fault
// ends the whole read.
bool TZentravoxKavlon::readZentravoxFlash(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer)
{
    if (!SetZentravoxAddress(address))
        return false;
    const bool bar = output_.bar() != nullptr;
    std::uint32_t done = 0;
    while (done < count) {
        if (Cancelled)
            return false;
        AddZentravoxCommand('F');
        // One byte more than the block must arrive before the block counts as received.
        constexpr int want = kZentravoxReadChunk + 1;
        if (!SendZentravoxCommand() || GetZentravoxAnswer(want) != want) {
            // A non-hex answer keeps its own code; other causes are reported as a short reply.
            setError(Error == ErrNonHex ? ErrNonHex : ErrShortReply, tr("Fel vid läsning av Flash"));
            return false;
        }
        // The recorder sends whole blocks even at the end, so the copy is cut to what the caller
        // asked for. For 1500 bytes the second block brings 1024 and 476 are copied, which keeps
        // the caller's buffer from being overrun.
        const std::uint32_t length = std::min(kZentravoxReadChunk, count - done);
        std::memcpy(buffer + done, InBuffer.data(), length);
        done += length;
        if (bar)
            SetProgress(done, count);
    }
    return true;
}

// Cuts the data at page boundaries, passes the pieces to the family's own writer and, with Verify,
// reads the whole range back for comparison. Buffer must hold Max bytes. Pieces written before a
// failure or a cancel stay in the flash; nothing is rolled back.
bool TZentravoxKavlon::ProgramFlash(std::uint32_t Address, std::uint32_t Max, const std::uint8_t* Buffer, bool Verify)
{
    if (!IsKavlon && !IsZentravox) {
        setError(ErrPortNotOpened, tr("Ingen enhet identifierad"));
        return false;
    }
    if (!flashRangeOk(Address, Max))
        return false;
    if (Max == 0)
        return true;
    // A page size of 0 would divide by zero in the first-piece calculation below.
    if (Buffer == nullptr || pagesize == 0)
        return false;
    const bool bar = output_.bar() != nullptr;
    // Programming and the read-back move the bar once: the first half, then the second.
    std::optional<ProgressShare> share;
    if (Verify)
        share.emplace(output_, 0.0, 0.5);
    if (bar)
        SetProgress(0, Max);

    // No chunk crosses a page boundary: the first one ends on one, so every later one starts on one.
    std::uint32_t length = pagesize - (Address % pagesize);
    std::uint32_t done = 0;
    // Matches no real length, so the first first-family piece sends its block size. The variable
    // lives here so that it lasts from piece to piece.
    int blockSize = -1;
    while (done < Max) {
        // Example: page size 256, address 1000, 500 bytes. The first piece is 24 bytes and ends at
        // 1024, the next is a full 256, and the last is cut to 220.
        length = std::min(length, Max - done);
        if (Cancelled)
            return false;
        const bool ok = IsKavlon ? programKavlonChunk(Address + done, length, Buffer + done)
                                 : programZentravoxChunk(Address + done, length, Buffer + done, blockSize);
        if (!ok)
            return false;
        done += length;
        if (bar)
            SetProgress(done, Max);
        length = pagesize;
    }

    if (!Verify)
        return true;
    share.reset();
    share.emplace(output_, 0.5, 1.0);
    std::vector<std::uint8_t> back(Max);
    if (!ReadFlash(Address, Max, back.data())) {
        // Keeps the error code from the failed read and replaces its text.
        setError(Error, tr("Kan inte läsa för verifiering"));
        return false;
    }
    const auto diff = std::mismatch(back.begin(), back.end(), Buffer);
    if (diff.first != back.end()) {
        // The offset of the first difference is added to the start address, so the text names a
        // flash address: offset 5 from 001000 is reported as 001005h.
        const std::uint64_t at = std::uint64_t(Address) + static_cast<std::uint64_t>(diff.first - back.begin());
        setError(ErrRecorderReported, tr("Verifieringsfel på adress ") + hex6(at) + QStringLiteral("h."));
        return false;
    }
    return true;
}

// Writes one piece with 'd' and repeats until it is accepted or the retries run out. Acceptance
// has two stages: the recorder's acknowledgement and, with IsFlashChecksum set, its checksum over
// the range compared with the data sent. One retry counter serves the three repeatable faults, so
// a mixture of them can't keep the loop going.
bool TZentravoxKavlon::programKavlonChunk(std::uint32_t address, std::uint32_t length, const std::uint8_t* data)
{
    int retries = 0;
    for (;;) {
        if (Cancelled)
            return false;
        AddKavlonCommand('d');
        AddKavlon24int(address);
        AddKavlon24int(length);
        AddKavlonData(data, length);
        if (!SendCommand())
            return false;

        bool resend = false;
        if (!GetKavlonAckNack(true, false, true)) {
            if (Error != ErrRecorderReported || KavlonErrorFlags.Data == 0)
                return false; // a NAK that names no cause is a failure, never an accepted chunk
            // Bits 2 and 3 are counted and cleared, so they do not refuse the piece by themselves.
            // If bit 2 stood alone, no flag remains and the piece goes on to the checksum; if bit
            // 0 was set too, it is sent again.
            if (KavlonErrorFlags.getBit(2) || KavlonErrorFlags.getBit(3))
                ++GPSUARTErrors;
            KavlonErrorFlags.setBit(2, false);
            KavlonErrorFlags.setBit(3, false);
            if (KavlonErrorFlags.getBit(0)) {
                if (++retries > kFlashProgramRetries) {
                    setError(ErrRecorderReported, tr("Programmeringsfel: Inget svar från flashminnet på adress ")
                                                      + hex6(address) + QStringLiteral("h."));
                    return false;
                }
                resend = true;
            } else if (KavlonErrorFlags.getBit(1)) {
                // With the checksum on, one round can use two retries: one here and another when
                // the checksum differs.
                if (++retries > kFlashProgramRetries) {
                    setError(ErrRecorderReported, tr("Programmeringsfel: Verifieringsfel på adress ") + hex6(address)
                                                      + QStringLiteral("h."));
                    return false;
                }
                // The checksum below decides; without it the chunk is simply written again.
                resend = !IsFlashChecksum;
            } else if (KavlonErrorFlags.Data != 0) {
                // A cause other than bits 0 to 3 is not retried, and the error already set is left
                // for the caller.
                return false;
            }
            // The refusal has been dealt with. Without this, a piece accepted in the end would
            // leave its error behind.
            setError(ErrNone, {});
        }
        if (resend)
            continue;
        // With the checksum off, the acknowledgement is the only proof of writing.
        if (!IsFlashChecksum)
            return true;

        AddKavlonCommand('s');
        AddKavlon24int(address);
        AddKavlon24int(length);
        if (!SendCommand())
            return false;
        if (ReceiveData(2) != 2)
            return false;
        const std::uint8_t reported = InBuffer[0];
        if (!KavlonAckIgnoreGPSUART(InBuffer[1]))
            return false;
        // Compared with the data meant to be written. On a difference the loop goes round and
        // writes the whole piece again, not just the checksum question.
        if (reported == xorChecksum(data, 0, length - 1))
            return true;
        if (++retries > kFlashProgramRetries) {
            setError(ErrRecorderReported, tr("Checksummafel på adress ") + hex6(address) + QStringLiteral("h."));
            return false;
        }
    }
}

// Writes one piece with 'G' in a single try; a refusal or a missing answer fails at once. The
// caller's blockSize remembers the size the recorder last accepted.
bool TZentravoxKavlon::programZentravoxChunk(std::uint32_t address, std::uint32_t length, const std::uint8_t* data,
                                             int& blockSize)
{
    // The size is sent only when it changes: pieces of 24, 256, 256 and 220 bytes need three
    // settings.
    if (static_cast<int>(length) != blockSize) {
        if (!SetZentravoxBlockSize(static_cast<std::uint16_t>(length)))
            return false;
        // Updated after the recorder has agreed, so a refused size is not remembered as set.
        blockSize = static_cast<int>(length);
    }
    Error = 0;
    AddZentravoxCommand('G');
    AddZentravox24(address);
    AddZentravoxData(data, length);
    if (!SendZentravoxCommand())
        return false;
    if (GetZentravoxAnswer(1) != 1) {
        setError(ErrNoAnswer, tr("Inget svar vid programmering av adress ") + hex6(address));
        return false;
    }
    if (InBuffer[0] != 0) {
        setError(ErrRecorderReported, tr("Programmeringsfel, adress ") + hex6(address));
        return false;
    }
    return true;
}

// --- Flash index

bool TZentravoxKavlon::LoadKavlonFlashMap() { return LoadKavlonFlashMap(false, {}, false); }

// Source chooses between the image in Buffer and a read from the recorder. Both ways end in
// loadFlashMapFrom, so an image meets the same checks as a live unit.
bool TZentravoxKavlon::LoadKavlonFlashMap(bool Source, std::span<const std::uint8_t> Buffer, bool Verbose)
{
    if (!IsKavlon)
        return false;
    std::uint8_t index[kFlashIndexSize];
    if (Source) {
        if (Buffer.size() < kFlashIndexSize) {
            setError(ErrRecorderReported, tr("Ogiltigt innehåll i flashminnet"));
            return false;
        }
        std::memcpy(index, Buffer.data(), kFlashIndexSize);
    } else if (!ReadFlash(0, kFlashIndexSize, index)) {
        return false;
    }
    return loadFlashMapFrom(index, Verbose);
}

// Version and count are checked before the stored maps are touched. After that the old contents
// are gone, and a later refusal leaves the new ones partly filled, so the maps and totals are
// valid only after a true result.
bool TZentravoxKavlon::loadFlashMapFrom(const std::uint8_t* index, bool Verbose)
{
    if (index[0] != kFlashIndexVersion || index[1] < 1 || index[1] > kFlashIndexEntries) {
        setError(ErrRecorderReported, tr("Ogiltigt innehåll i flashminnet"));
        return false;
    }
    KavlonFlashMap = {};
    KavlonFlashRecord = {};
    KavlonFlashFirstFree = 0;
    KavlonFlashFreeMemory = 0;
    const int n = index[1];
    KavlonFlashRecords = n;

    std::uint64_t firstFree = 0;
    for (int k = 0; k < n; ++k) {
        // Entry 0 starts at byte 2 and entry 2 at byte 22; entry 15 ends at byte 161, the last one
        // of the index.
        std::size_t at = 2 + 10 * static_cast<std::size_t>(k);
        KavlonFlashMapEntry& e = KavlonFlashMap[static_cast<std::size_t>(k)];
        e.Type = index[at++];
        e.Data.Start = Get24(index, at);
        e.Data.Stop = Get24(index, at);
        e.Data.Records = Get24(index, at);
        e.Data.InUse = true;
        e.Data.Index = static_cast<std::uint8_t>(k);
        // Stop is inclusive, so a Stop equal to the flash size already lies one byte outside.
        if (e.Data.Stop >= flashsize) {
            setError(ErrRecorderReported, tr("Datan ligger utanför flashminnets storlek"));
            return false;
        }
        // The journal is left out because it bounds the free space from above. Counting it would
        // push the first free address past it.
        if (e.Type != kJournalAreaType)
            firstFree = std::max<std::uint64_t>(firstFree, std::uint64_t(e.Data.Stop) + 1);
        // This also refuses a Stop below Start, whatever the count, so later code may subtract the
        // two.
        if (std::uint64_t(e.Data.Stop) < std::uint64_t(e.Data.Start) + e.Data.Records) {
            setError(ErrRecorderReported, tr("Ogiltigt start/slut eller antal records i flashminnet"));
            return false;
        }
        // A type without a slot stays in the map alone. If a type is listed twice, both entries
        // stay in the map and the later one takes the slot.
        if (MapDataStruct* slot = KavlonFlashRecord.slot(e.Type))
            *slot = e.Data;
    }
    KavlonFlashFirstFree = static_cast<std::uint32_t>(firstFree);

    // Pairs are compared in both directions, because an area that encloses another has neither end
    // inside it. With a = 10-20 and b = 5-30 the test finds nothing, but with the roles swapped
    // both ends of 10-20 lie inside 5-30.
    for (int j = 0; j < n; ++j) {
        const MapDataStruct& a = KavlonFlashMap[static_cast<std::size_t>(j)].Data;
        for (int k = 0; k < n; ++k) {
            if (j == k)
                continue;
            const MapDataStruct& b = KavlonFlashMap[static_cast<std::size_t>(k)].Data;
            const bool startInside = b.Start >= a.Start && b.Start <= a.Stop;
            const bool stopInside = b.Stop >= a.Start && b.Stop <= a.Stop;
            if (startInside || stopInside) {
                setError(ErrRecorderReported, tr("Korrupt flashindex, dataområde överlappar varandra"));
                return false;
            }
        }
    }

    const std::uint64_t limit = KavlonFlashRecord.Log.InUse ? KavlonFlashRecord.Log.Start : flashsize;
    // The free space below the journal area; none at all (limit 0) is refused the same way.
    if (limit == 0 || firstFree > limit - 1) {
        setError(ErrRecorderReported, tr("Korrupt flashindex, mer minne än vad som är tillgängligt är adresserat"));
        return false;
    }
    // The check above guarantees that firstFree is at most limit - 1, so this can't wrap below
    // zero.
    KavlonFlashFreeMemory = static_cast<std::uint32_t>(limit - firstFree - 1);

    if (Verbose) {
        ShowMemo(tr("Antal byte ledigt minne i flash: ") + QString::number(KavlonFlashFreeMemory));
        // The name table holds only types that have a slot, so the pointer is not null here.
        for (const FlashAreaName& area : kFlashAreaNames)
            ShowMapDataStruct(tr(area.name), *KavlonFlashRecord.slot(area.type));
    }
    return true;
}

// Packs the used entries together in map order, writes them into the image and loads the result
// back. The image has already been changed when that load refuses it, so a false result does not
// mean an untouched Buffer.
bool TZentravoxKavlon::SaveKavlonFlashMap(std::span<std::uint8_t> Buffer)
{
    if (Buffer.size() < kFlashIndexSize)
        return false;
    std::uint8_t index[kFlashIndexSize] = {};
    index[0] = kFlashIndexVersion;
    int n = 0;
    for (const KavlonFlashMapEntry& e : KavlonFlashMap) {
        if (!e.Data.InUse)
            continue;
        std::size_t at = 2 + 10 * static_cast<std::size_t>(n);
        index[at++] = e.Type;
        Set24(index, at, e.Data.Start);
        Set24(index, at, e.Data.Stop);
        Set24(index, at, e.Data.Records);
        ++n;
    }
    // The count is known only now, since free entries were skipped. Three used entries make 32
    // bytes to copy.
    index[1] = static_cast<std::uint8_t>(n);
    // Bytes after the last entry are not part of the index; the image keeps its own there.
    std::memcpy(Buffer.data(), index, 2 + 10 * static_cast<std::size_t>(n));
    // Loading back renumbers the entries and works out the free space from what was written. With
    // no entry in use the count is 0, which the loader refuses.
    return LoadKavlonFlashMap(true, Buffer, false);
}

void TZentravoxKavlon::ShowMapDataStruct(const QString& Name, const MapDataStruct& MapData)
{
    if (!MapData.InUse) {
        ShowMemo(tr("Flashdata (%1), saknas").arg(Name));
        return;
    }
    ShowMemo(tr("Flashdata (%1) har följande data:").arg(Name));
    ShowMemo(tr("Start adress: ") + hex6(MapData.Start));
    ShowMemo(tr("Slut adress: ") + hex6(MapData.Stop));
    ShowMemo(tr("Antal poster: ") + QString::number(MapData.Records));
    ShowMemo(tr("Index nummer: ") + QString::number(MapData.Index));
}

// Fills Buffer so that each byte read lies at its flash address. With a valid index, only the part
// below the first free address and the journal area are read, and the gap between them keeps what
// Buffer held before.
bool TZentravoxKavlon::LoadUsedFlash(std::span<std::uint8_t> Buffer)
{
    if (flashsize == 0 || Buffer.size() < flashsize) {
        setError(ErrRecorderReported, tr("Datan ligger utanför flashminnets storlek"));
        return false;
    }
    // If the index can't be loaded, the whole flash is read instead, as for the first family. A
    // failed read after a good index has no such fallback.
    if (IsKavlon && LoadKavlonFlashMap()) {
        if (KavlonFlashFirstFree > 0 && !ReadFlash(0, KavlonFlashFirstFree, Buffer.data()))
            return false;
        const MapDataStruct& log = KavlonFlashRecord.Log;
        // Stop is inclusive, hence the + 1. The index check kept Stop below flashsize, so the area
        // fits in Buffer.
        if (log.InUse && !ReadFlash(log.Start, log.Stop - log.Start + 1, Buffer.data() + log.Start))
            return false;
        return true;
    }
    return ReadFlash(0, flashsize, Buffer.data());
}

} // namespace resbok::device
