#pragma once
// Outgoing command frames of the two recorder families.
// Second family: "*", the letter, then binary arguments, least significant byte first.
// First family: "&", the letter, arguments as upper-case hex text (most significant first),
// then CR LF.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resbok::device {

class CommandFrame {
public:
    static constexpr std::size_t MaxSize = 16384;

    // Second family.
    void startKavlon(char letter);
    void addChar(std::uint8_t b);
    void add16(std::uint16_t v);
    void add24(std::uint32_t v);
    void addData(const std::uint8_t* data, std::size_t size);

    // First family.
    void startZentravox(char letter);
    void addHexByte(std::uint8_t b);
    void addHex16(std::uint16_t v);
    void addHex24(std::uint32_t v);
    void addHexData(const std::uint8_t* data, std::size_t size);
    void endZentravox(); // CR LF

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    // Set when a frame would have grown past MaxSize; such a frame is never sent.
    bool overflow() const { return overflow_; }

private:
    void push(std::uint8_t b);
    std::vector<std::uint8_t> bytes_;
    bool overflow_ = false;
};

} // namespace resbok::device
