/*
 * Builds command frames for the two recorder families and compares them byte for byte. One family
 * starts with '*' and sends binary numbers, low byte first; the other starts with '&', writes
 * numbers as hex digits, high digit first, and needs a closing call that adds CR LF. A frame is
 * built by one start call followed by the add calls in sending order. The buffer is of fixed size,
 * and running past it is recorded in the frame instead of growing it.
 */
#include "device/protocol/command_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using resbok::device::CommandFrame;

namespace {

struct FrameCase {
    const char* name;
    std::function<void(CommandFrame&)> build;
    std::vector<std::uint8_t> bytes;
};

} // namespace

TEST(CommandFrame, BytesOfBothFamilies)
{
    const std::uint8_t data[] = {0x00, 0x7F, 0xA5};
    // In "read flash", 0x123456 becomes 56 34 12, and 1056, which is 0x000420, becomes 20 04 00.
    // In "block size", 29 is 0x1D and is sent as the four characters 001D.
    const std::vector<FrameCase> cases = {
        {"identify", [](CommandFrame& f) { f.startKavlon('a'); }, {'*', 'a'}},
        {"read eeprom small", [](CommandFrame& f) { f.startKavlon('g'); f.addChar(0); f.addChar(128); }, {'*', 'g', 0, 128}},
        {"read eeprom large", [](CommandFrame& f) { f.startKavlon('u'); f.add16(0); f.add16(512); }, {'*', 'u', 0, 0, 0x00, 0x02}},
        {"read flash", [](CommandFrame& f) { f.startKavlon('e'); f.add24(0x123456); f.add24(1056); },
         {'*', 'e', 0x56, 0x34, 0x12, 0x20, 0x04, 0x00}},
        {"raw data", [&](CommandFrame& f) { f.startKavlon('f'); f.addChar(0); f.addChar(3); f.addData(data, 3); },
         {'*', 'f', 0, 3, 0x00, 0x7F, 0xA5}},
        {"presence", [](CommandFrame& f) { f.startZentravox('A'); f.endZentravox(); }, {'&', 'A', '\r', '\n'}},
        {"block size", [](CommandFrame& f) { f.startZentravox('H'); f.addHex16(29); f.endZentravox(); },
         {'&', 'H', '0', '0', '1', 'D', '\r', '\n'}},
        {"flash address", [](CommandFrame& f) { f.startZentravox('E'); f.addHex24(0xABC123); f.endZentravox(); },
         {'&', 'E', 'A', 'B', 'C', '1', '2', '3', '\r', '\n'}},
        {"eeprom write", [&](CommandFrame& f) { f.startZentravox('I'); f.addHexByte(0x10); f.addHexData(data, 3); f.endZentravox(); },
         {'&', 'I', '1', '0', '0', '0', '7', 'F', 'A', '5', '\r', '\n'}},
    };
    for (const auto& c : cases) {
        CommandFrame frame;
        frame.startKavlon('x'); // a new start always discards the previous frame
        c.build(frame);
        EXPECT_EQ(frame.bytes(), c.bytes) << c.name;
        EXPECT_FALSE(frame.overflow()) << c.name;
    }
}

TEST(CommandFrame, RefusesToGrowPastTheBuffer)
{
    CommandFrame frame;
    frame.startKavlon('d');
    // The two start bytes already take up room, so MaxSize more bytes exceed the buffer by two.
    const std::vector<std::uint8_t> big(CommandFrame::MaxSize, 0x55);
    frame.addData(big.data(), big.size());
    EXPECT_TRUE(frame.overflow());
    // The size stops at the limit, so it alone cannot tell a full frame from an overflowing one;
    // overflow() must be asked.
    EXPECT_EQ(frame.size(), CommandFrame::MaxSize);
}
