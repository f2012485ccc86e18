/*
 * Drives flash reads, programming, settings saves and the journal erase against a simulated
 * recorder, comparing both the data and the commands sent. A FlashLink joins the device (dev), the
 * simulator (rec) and the captured output (out). A test fills the simulated flash or injects
 * faults by command letter, runs an operation, then inspects the result, the error fields and the
 * command log. The second family reads with "e", checks with "s" and programs with "d"; the first
 * sets an address with "E", reads with "F", sets the block size with "H" and programs with "G".
 * Log and faults belong to a link, so the table-driven tests create a new one per case.
 */
#include "device/flash_fixture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace resbok::device;
using resbok::device::testing::FlashLink;
using resbok::device::testing::Memory;
using resbok::device::testing::patternBytes;
using resbok::sim::Fault;
namespace sim = resbok::sim;

namespace {

using Access = sim::RecorderSim::FlashAccess;

// Tuples compare with ==, so a test can check the whole sequence at once, including that nothing
// extra was sent.
std::vector<std::tuple<char, std::uint32_t, std::uint32_t>> accesses(const sim::RecorderSim& r)
{
    std::vector<std::tuple<char, std::uint32_t, std::uint32_t>> out;
    for (const Access& a : r.flashAccesses())
        out.emplace_back(a.letter, a.address, a.length);
    return out;
}

} // namespace

TEST(FlashRead, ChunksAcrossBoundariesAreRequestedByteExact)
{
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    ASSERT_TRUE(link.ok);
    const sim::Bytes content = patternBytes(6000);
    link.rec.recorder.writeFlash(0x1234, content);

    std::vector<std::uint8_t> got(5000);
    ASSERT_TRUE(link.dev->ReadFlash(0x1234, 5000, got.data())) << link.dev->ErrorString.toStdString();
    EXPECT_EQ(got, sim::Bytes(content.begin(), content.begin() + 5000));
    using A = std::tuple<char, std::uint32_t, std::uint32_t>;
    // 5000 bytes split into 2112 + 2112 + 776. Chunks are counted from the start address and not
    // aligned to pages: 0x1234 + 0x840 = 0x1A74, then 0x22B4. A chunk's checksum is fetched before
    // the next chunk is requested, so a bad one can be repeated on the spot.
    EXPECT_EQ(accesses(link.rec.recorder), (std::vector<A>{{'e', 0x1234, 2112}, {'s', 0x1234, 2112},
                                                           {'e', 0x1A74, 2112}, {'s', 0x1A74, 2112},
                                                           {'e', 0x22B4, 776}, {'s', 0x22B4, 776}}));
    // The frames themselves: letter, then address and length as 24-bit little-endian.
    const auto frames = link.rec.recorder.frames();
    ASSERT_EQ(frames.size(), 6u);
    // Address 0x22B4 goes out as B4 22 00, and the length 776, which is 0x308, as 08 03 00.
    EXPECT_EQ(frames[4], (sim::Bytes{'*', 'e', 0xB4, 0x22, 0x00, 0x08, 0x03, 0x00}));
    EXPECT_EQ(frames[5], (sim::Bytes{'*', 's', 0xB4, 0x22, 0x00, 0x08, 0x03, 0x00}));
    // Counts data chunks, not the six commands.
    EXPECT_EQ(link.dev->FlashReadChunks, 3);
    ASSERT_FALSE(link.out.progress.empty());
    // The first report has nothing done and the last has the full length, so a progress display
    // starts empty and ends full.
    EXPECT_EQ(link.out.progress.front(), (std::pair<qint64, qint64>{0, 5000}));
    EXPECT_EQ(link.out.progress.back(), (std::pair<qint64, qint64>{5000, 5000}));
}

TEST(FlashRead, ChunkSizeFollowsTheMemoryAndTheChecksumIsOptional)
{
    // 128-Mbit units read a 4096-byte page at a time; without the checksum command no "*s".
    FlashLink link(sim::Family::Kavlon, Memory::Mbit128, false);
    ASSERT_TRUE(link.ok);
    EXPECT_EQ(link.rec.recorder.flashSize(), 16u * 1024 * 1024);
    const sim::Bytes content = patternBytes(9000);
    // The range ends exactly at the flash size, with its last byte at 0xFFFFFF, and must still be
    // accepted.
    link.rec.recorder.writeFlash(16 * 1024 * 1024 - 9000, content);
    std::vector<std::uint8_t> got(9000);
    ASSERT_TRUE(link.dev->ReadFlash(16 * 1024 * 1024 - 9000, 9000, got.data()));
    EXPECT_EQ(got, content);
    using A = std::tuple<char, std::uint32_t, std::uint32_t>;
    const std::uint32_t at = 16 * 1024 * 1024 - 9000;
    // 4096 + 4096 + 808 = 9000. An 's' entry anywhere in the log would make this comparison fail.
    EXPECT_EQ(accesses(link.rec.recorder), (std::vector<A>{{'e', at, 4096}, {'e', at + 4096, 4096}, {'e', at + 8192, 808}}));
}

TEST(FlashRead, ChecksumMismatchesAreReadAgainUpToTheLimit)
{
    const struct {
        // The limit counts repeats, not attempts: after kFlashChecksumRetries spoilt answers one
        // more read is made and succeeds, while one further spoilt answer ends the operation.
        int corrupt;
        bool ok;
    } cases[] = {{kFlashChecksumRetries, true}, {kFlashChecksumRetries + 1, false}};
    for (const auto& c : cases) {
        FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
        ASSERT_TRUE(link.ok);
        const sim::Bytes content = patternBytes(5000, 3);
        link.rec.recorder.writeFlash(0, content);
        // The middle chunk arrives spoilt `corrupt` times in a row.
        link.rec.recorder.injectFault('e', Fault(Fault::Corrupt, 0, {}, c.corrupt, 2112));
        std::vector<std::uint8_t> got(5000, 0);
        EXPECT_EQ(link.dev->ReadFlash(0, 5000, got.data()), c.ok) << c.corrupt;
        if (c.ok) {
            EXPECT_EQ(got, content);
            // One read for each of the three chunks, plus one repeat for each spoilt answer.
            EXPECT_EQ(link.rec.recorder.count("*e"), 3 + c.corrupt);
        } else {
            EXPECT_EQ(link.dev->ErrorString, "Checksummafel vid läsning");
            // One read for the first chunk; the others were spent on the middle one.
            EXPECT_EQ(link.rec.recorder.count("*e"), 1 + c.corrupt); // the last chunk is never asked for
        }
    }
}

TEST(FlashRead, RangesOutsideTheFlashAndFailuresAreRefused)
{
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    ASSERT_TRUE(link.ok);
    std::vector<std::uint8_t> got(100);
    const std::uint32_t size = link.dev->flashsize;
    // This range starts inside the flash and runs 50 bytes past it, so checking the start address
    // alone would not do. The end of the next range would be 0xFFFFFFF0 + 100 = 84 in 32-bit
    // arithmetic, which looks valid.
    EXPECT_FALSE(link.dev->ReadFlash(size - 50, 100, got.data()));
    EXPECT_FALSE(link.dev->ReadFlash(0xFFFFFFF0u, 100, got.data())); // would wrap in 32 bits
    EXPECT_EQ(link.dev->ErrorString, "Datan ligger utanför flashminnets storlek");
    // The range is checked before the link is used, so no command went out for either call.
    EXPECT_TRUE(link.rec.recorder.commands().empty());

    // A NAK that only reports a GPS serial error is counted and the data taken.
    link.rec.recorder.injectFault('e', {Fault::Nak, 0x08});
    // The GPS bit is 0x08 in the answer to a read, but 0x04 in the answer to a programming
    // command, as the table for ProgramFlash shows.
    EXPECT_TRUE(link.dev->ReadFlash(0, 100, got.data()));
    EXPECT_EQ(link.dev->GPSUARTErrors, 1);
    // A NAK with a flash error or without a cause ends the read.
    for (int flags : {0x20, 0x00}) {
        link.rec.recorder.injectFault('e', {Fault::Nak, flags});
        EXPECT_FALSE(link.dev->ReadFlash(0, 100, got.data())) << flags;
        EXPECT_EQ(link.dev->Error, ErrRecorderReported);
    }
    link.rec.recorder.injectFault('e', {Fault::ShortReply, 40});
    EXPECT_FALSE(link.dev->ReadFlash(0, 100, got.data()));
    // A cut-off answer has its own error code, distinct from errors that the recorder itself
    // reports.
    EXPECT_EQ(link.dev->Error, ErrShortReply);

    // Nothing identified: nothing read, and that is not success.
    link.dev->IsKavlon = false;
    EXPECT_FALSE(link.dev->ReadFlash(0, 100, got.data()));
}

TEST(FlashRead, FirstFamilyReadsKilobyteBlocksFromAnAddress)
{
    FlashLink link(sim::Family::Zentravox);
    ASSERT_TRUE(link.ok);
    EXPECT_EQ(link.rec.recorder.flashSize(), 540672u);
    const sim::Bytes content = patternBytes(3000, 11);
    link.rec.recorder.writeFlash(5000, content);
    std::vector<std::uint8_t> got(2500);
    ASSERT_TRUE(link.dev->ReadFlash(5000, 2500, got.data())) << link.dev->ErrorString.toStdString();
    EXPECT_EQ(got, sim::Bytes(content.begin(), content.begin() + 2500));
    // The address is sent once and the block reads follow without one, so they depend on the
    // recorder moving on by itself. The 2500 bytes are taken as 1024 + 1024 + 452.
    EXPECT_EQ(link.rec.recorder.commands(), (std::vector<std::string>{"&E", "&F", "&F", "&F"}));
    // The first family takes the address as six ASCII hex digits ended by CR LF, not as binary:
    // 5000 is 0x1388.
    EXPECT_EQ(link.rec.recorder.frames()[0], (sim::Bytes{'&', 'E', '0', '0', '1', '3', '8', '8', '\r', '\n'}));

    link.rec.recorder.injectFault('F', {Fault::NonHex});
    EXPECT_FALSE(link.dev->ReadFlash(0, 100, got.data()));
    EXPECT_EQ(link.dev->ErrorString, "Fel vid läsning av Flash");
    // A failed address step has its own text, and ErrNoAnswer tells silence from an answer that
    // was wrong.
    link.rec.recorder.injectFault('E', {Fault::Silence});
    EXPECT_FALSE(link.dev->ReadFlash(0, 100, got.data()));
    EXPECT_EQ(link.dev->ErrorString, "Kan ej sätta adressen");
    EXPECT_EQ(link.dev->Error, ErrNoAnswer);
}

TEST(FlashProgram, ChunksEndOnPageBoundariesAndVerify)
{
    struct Case {
        sim::Family family;
        Memory memory;
        std::uint32_t address, size;
        // Expected lengths of the programming commands, in the order sent.
        std::vector<std::uint32_t> chunks;
    };
    // The first chunk runs to the next page boundary at most, the following ones are whole pages
    // and the last takes the rest. With 4096-byte pages 4000 + 96 reaches the boundary and leaves
    // 4 of 100 bytes. On the 64-Mbit memory 8000 + 448 reaches 8448, and in the first family 200 +
    // 64 reaches 264.
    const Case cases[] = {
        {sim::Family::Kavlon, Memory::Mbit128, 4000, 50, {50}},
        {sim::Family::Kavlon, Memory::Mbit128, 4000, 100, {96, 4}},
        {sim::Family::Kavlon, Memory::Mbit128, 4000, 200, {96, 104}},
        {sim::Family::Kavlon, Memory::Mbit128, 4096, 9000, {4096, 4096, 808}},
        {sim::Family::Kavlon, Memory::Mbit64, 8000, 9000, {448, 8448, 104}},
        {sim::Family::Zentravox, Memory::Mbit32, 200, 300, {64, 236}},
    };
    for (const Case& c : cases) {
        FlashLink link(c.family, c.memory);
        ASSERT_TRUE(link.ok);
        const sim::Bytes data = patternBytes(c.size, c.size);
        ASSERT_TRUE(link.dev->ProgramFlash(c.address, c.size, data.data(), true)) << link.dev->ErrorString.toStdString();
        EXPECT_EQ(link.rec.recorder.readFlash(c.address, c.size), data);
        std::vector<std::uint32_t> chunks;
        // Verification adds its own entries to the log, so the programming commands are picked
        // out: 'd' for the second family, 'G' for the first.
        for (const Access& a : link.rec.recorder.flashAccesses())
            if (a.letter == 'd' || a.letter == 'G')
                chunks.push_back(a.length);
        EXPECT_EQ(chunks, c.chunks) << c.address << "+" << c.size;
    }
}

TEST(FlashProgram, RecorderComplaintsAndRetries)
{
    struct Case {
        const char* name;
        std::vector<std::pair<char, Fault>> faults;
        // Chooses how a chunk is verified: with the checksum command, or by reading it back and
        // comparing.
        bool checksum;
        bool ok;
        // Compared just for the failing cases; the successful ones leave it empty.
        QString text;
        int gpsErrors;
    };
    // The write is 100 bytes at 4000, sent as 96 + 4, so a failure in the first chunk names
    // address 000FA0h. Time-outs, write errors and wrong checksums are repeated up to
    // kFlashProgramRetries times, and one fault more makes the call fail. A NAK without a cause or
    // with other flags ends it at once. So does a read-back that differs: a single corrupt answer
    // is enough.
    const std::vector<Case> cases = {
        {"flash time-out once, sent again", {{'d', {Fault::Nak, 0x01}}}, true, true, "", 0},
        {"write error once, the checksum decides", {{'d', {Fault::Nak, 0x02}}}, true, true, "", 0},
        {"write error without checksum, sent again", {{'d', {Fault::Nak, 0x02}}}, false, true, "", 0},
        {"GPS serial error only", {{'d', {Fault::Nak, 0x04}}}, true, true, "", 1},
        {"NAK without a cause", {{'d', {Fault::Nak, 0x00}}}, true, false, "Enheten svarade NAK utan felorsak", 0},
        {"other flags", {{'d', {Fault::Nak, 0x20}}}, true, false, "Ingen kontakt med flashminne ", 0},
        {"flash time-out every time", {{'d', Fault(Fault::Nak, 0x01, {}, kFlashProgramRetries + 1)}}, true, false,
         "Programmeringsfel: Inget svar från flashminnet på adress 000FA0h.", 0},
        {"write error every time", {{'d', Fault(Fault::Nak, 0x02, {}, kFlashProgramRetries + 1)}}, true, false,
         "Programmeringsfel: Verifieringsfel på adress 000FA0h.", 0},
        {"checksum wrong ten times", {{'s', Fault(Fault::Corrupt, 0, {}, kFlashProgramRetries)}}, true, true, "", 0},
        {"checksum wrong every time", {{'s', Fault(Fault::Corrupt, 0, {}, kFlashProgramRetries + 1)}}, true, false,
         "Checksummafel på adress 000FA0h.", 0},
        {"verify read differs", {{'e', {Fault::Corrupt, 0}}}, false, false, "Verifieringsfel på adress 000FA0h.", 0},
        {"verify read fails", {{'e', {Fault::Silence}}}, false, false, "Kan inte läsa för verifiering", 0},
    };
    for (const Case& c : cases) {
        // A new link per case keeps unused faults and the GPS error count from carrying over.
        FlashLink link(sim::Family::Kavlon, Memory::Mbit128, c.checksum);
        ASSERT_TRUE(link.ok);
        for (const auto& [letter, fault] : c.faults)
            link.rec.recorder.injectFault(letter, fault);
        const sim::Bytes data = patternBytes(100, 5);
        EXPECT_EQ(link.dev->ProgramFlash(4000, 100, data.data(), true), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(link.rec.recorder.readFlash(4000, 100), data) << c.name;
        else
            EXPECT_EQ(link.dev->ErrorString, c.text) << c.name;
        EXPECT_EQ(link.dev->GPSUARTErrors, c.gpsErrors) << c.name;
    }
}

TEST(FlashProgram, FirstFamilyAnswers)
{
    FlashLink link(sim::Family::Zentravox);
    ASSERT_TRUE(link.ok);
    const sim::Bytes data = patternBytes(100);
    // Address 200 is 0xC8, the figure in the texts. A wrong status counts as an error reported by
    // the recorder, whereas silence below gives ErrNoAnswer.
    link.rec.recorder.injectFault('G', {Fault::WrongStatus, 1});
    EXPECT_FALSE(link.dev->ProgramFlash(200, 100, data.data(), false));
    EXPECT_EQ(link.dev->Error, ErrRecorderReported);
    EXPECT_EQ(link.dev->ErrorString, "Programmeringsfel, adress 0000C8");

    link.rec.recorder.injectFault('G', {Fault::Silence});
    EXPECT_FALSE(link.dev->ProgramFlash(200, 100, data.data(), false));
    EXPECT_EQ(link.dev->Error, ErrNoAnswer);
    EXPECT_EQ(link.dev->ErrorString, "Inget svar vid programmering av adress 0000C8");

    // The block size is sent before the data, so its failure gets a text of its own without an
    // address.
    link.rec.recorder.injectFault('H', {Fault::Silence});
    EXPECT_FALSE(link.dev->ProgramFlash(200, 100, data.data(), false));
    EXPECT_EQ(link.dev->ErrorString, "Kan ej sätta flashminnets blockstorlek");

    // The block size is set once for chunks of one length.
    link.rec.recorder.clearLog();
    // The log was cleared because the calls above sent the same commands. Starting at 264, a page
    // boundary, gives three chunks of 264 bytes and so one block size.
    const sim::Bytes pages = patternBytes(264 * 3);
    ASSERT_TRUE(link.dev->ProgramFlash(264, 264 * 3, pages.data(), true));
    EXPECT_EQ(link.rec.recorder.count("&H"), 1);
    EXPECT_EQ(link.rec.recorder.count("&G"), 3);
    EXPECT_EQ(link.rec.recorder.readFlash(264, 264 * 3), pages);
}

// The first family answers "&E", "&H" and "&I" with one byte, 0 when done. Any other value is a
// refusal: the operation fails with the recorder's error and goes no further, so a refused
// erase or address is never taken for one that was carried out.
TEST(FirstFamilyRefusals, FailTheOperationAndNothingFollows)
{
    std::vector<std::uint8_t> got(100);
    const sim::Bytes data = patternBytes(100);
    struct Case {
        const char* name;
        char letter;
        // Varied over 0x01, 0x80, 0xFF and 0x02, so that code testing for one particular refusal
        // value would fail here.
        std::uint8_t answer;
        std::function<bool(TZentravoxKavlon&)> operation;
        std::string text;
        // A command that would follow the refused one and must not appear in the log; empty skips
        // this check.
        std::string notSent;
    };
    // Saving the settings sends the block size and later the EEPROM write, so it appears twice,
    // refused once at each step. The journal erase also depends on "&I" and fails with the same
    // text.
    const Case cases[] = {
        {"read flash", 'E', 0x01, [&](TZentravoxKavlon& d) { return d.ReadFlash(0, 100, got.data()); },
         "Kan ej sätta adressen", "&F"},
        {"program flash", 'H', 0x80,
         [&](TZentravoxKavlon& d) { return d.ProgramFlash(200, 100, data.data(), false); },
         "Kan ej sätta flashminnets blockstorlek", "&G"},
        {"save settings, block size", 'H', 0xFF, [](TZentravoxKavlon& d) { return d.SaveZentravoxEE(); },
         "Kan ej sätta flashminnets blockstorlek", "&I"},
        {"save settings", 'I', 0x02, [](TZentravoxKavlon& d) { return d.SaveZentravoxEE(); },
         "Kan ej skriva data till eeprom", ""},
        {"erase journal", 'I', 0x01, [](TZentravoxKavlon& d) { return d.DeleteResbokData(); },
         "Kan ej skriva data till eeprom", ""},
    };
    for (const Case& c : cases) {
        FlashLink link(sim::Family::Zentravox);
        ASSERT_TRUE(link.ok);
        // Taken before the fault is injected, to prove that a refused operation changed nothing.
        // They must be compared before the second run, which is allowed to change the recorder.
        const sim::Bytes eeprom = link.rec.recorder.zentravoxEeprom();
        const sim::Bytes flash = link.rec.recorder.readFlash(200, 100);
        link.rec.recorder.injectFault(c.letter, {Fault::Refused, c.answer});
        EXPECT_FALSE(c.operation(*link.dev)) << c.name;
        EXPECT_EQ(link.dev->Error, ErrRecorderReported) << c.name;
        EXPECT_EQ(link.dev->ErrorString.toStdString(), c.text) << c.name;
        if (!c.notSent.empty()) {
            EXPECT_EQ(link.rec.recorder.count(c.notSent), 0) << c.name;
        }
        EXPECT_EQ(link.rec.recorder.zentravoxEeprom(), eeprom) << c.name;
        EXPECT_EQ(link.rec.recorder.readFlash(200, 100), flash) << c.name;

        // Answered with 0 the same operation goes through.
        EXPECT_TRUE(c.operation(*link.dev)) << c.name << ": " << link.dev->ErrorString.toStdString();
    }
}
