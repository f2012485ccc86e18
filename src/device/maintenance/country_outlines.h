#pragma once
// The country outlines the country look-up tests, in the order it tests them. The vertex data in
// country_outlines.cpp is written by tools/make_country_outlines.py; do not edit it by hand.

#include <array>
#include <span>

namespace resbok::device {

struct CountryOutline {
    const char* code; // two lower-case letters
    std::span<const float> lat;
    std::span<const float> lon;
};

extern const std::array<CountryOutline, 13> kCountryOutlines;

} // namespace resbok::device
