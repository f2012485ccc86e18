/*
 * Builds one outgoing command byte by byte in a single buffer. A start method empties it and
 * writes the lead byte and letter, the add methods append arguments, and a first-family frame then
 * needs its closing call. Every byte passes through one private size check, so a frame that grows
 * too long is marked instead of enlarged.
 */
#include "device/protocol/command_frame.h"

namespace resbok::device {

void CommandFrame::push(std::uint8_t b)
{
    // The bytes already held stay and later ones are dropped, so the flag is the only sign of a
    // cut frame until the next start call clears it.
    if (bytes_.size() >= MaxSize) {
        overflow_ = true;
        return;
    }
    bytes_.push_back(b);
}

void CommandFrame::startKavlon(char letter)
{
    bytes_.clear();
    overflow_ = false;
    push('*');
    push(static_cast<std::uint8_t>(letter));
}

void CommandFrame::addChar(std::uint8_t b) { push(b); }

void CommandFrame::add16(std::uint16_t v)
{
    push(static_cast<std::uint8_t>(v));
    push(static_cast<std::uint8_t>(v >> 8));
}

void CommandFrame::add24(std::uint32_t v)
{
    push(static_cast<std::uint8_t>(v));
    push(static_cast<std::uint8_t>(v >> 8));
    push(static_cast<std::uint8_t>(v >> 16));
}

void CommandFrame::addData(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        push(data[i]);
}

void CommandFrame::startZentravox(char letter)
{
    bytes_.clear();
    overflow_ = false;
    push('&');
    push(static_cast<std::uint8_t>(letter));
}

void CommandFrame::addHexByte(std::uint8_t b)
{
    // 0x3C gives digits[3] = '3', then digits[12] = 'C'.
    static const char digits[] = "0123456789ABCDEF";
    push(static_cast<std::uint8_t>(digits[b >> 4]));
    push(static_cast<std::uint8_t>(digits[b & 15]));
}

void CommandFrame::addHex16(std::uint16_t v)
{
    addHexByte(static_cast<std::uint8_t>(v >> 8));
    addHexByte(static_cast<std::uint8_t>(v));
}

void CommandFrame::addHex24(std::uint32_t v)
{
    addHexByte(static_cast<std::uint8_t>(v >> 16));
    addHexByte(static_cast<std::uint8_t>(v >> 8));
    addHexByte(static_cast<std::uint8_t>(v));
}

void CommandFrame::addHexData(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        addHexByte(data[i]);
}

void CommandFrame::endZentravox()
{
    push(0x0D);
    push(0x0A);
}

} // namespace resbok::device
