// The system's number rules: the leading number of a text as a double, the rest ignored.
#pragma once

#include <string_view>

#include "runtime/arithmetic.hpp"
#include "runtime/extended.hpp"

namespace kx590 {

// Ends the run with error 6 for a number too large for a double, 13 for a type character that
// cannot hold the number. A text without a number gives 0.
double parse_number(const Arithmetic& arithmetic, std::string_view text);

// The same reading, with where it stopped: `end` is the index of the first byte the number
// left unread (where a type character stands), `digits` false when the text held no digit of
// a number (the value is 0 then). Bytes past the examined 255 are never read.
struct NumberReading {
    double value = 0;
    std::size_t end = 0;
    bool digits = false;
};
NumberReading read_number(const Arithmetic& arithmetic, std::string_view text);

// 10^n rounded to a 64-bit significand, for the n of the scaling tables: 1 to 7, 8 to 56 in
// steps of 8, 64 to 320 in steps of 64, and their negatives.
Extended power_of_ten_constant(int n);

}  // namespace kx590
