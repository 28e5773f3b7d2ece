// Conversions asked for on the command line: the scales by name, the menu entry of a pair, a
// value taken only when it is one number of the prompt, and its result as the screen shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "converter/conversions.hpp"

namespace kx590 {

class Arithmetic;

// C, K, F, R or celsius, kelvin, fahrenheit, reaumur, réaumur; every letter in either case
// (RÉAUMUR too).
std::optional<Scale> scale_named(std::string_view name);

// The menu entry that converts `from` to `to`; none for a scale to itself.
std::optional<int> conversion_number(Scale from, Scale to);

// The scales of a conversion command, FROM and TO, read into the entry that converts them.
struct ConversionRequest {
    enum class Fault : std::uint8_t { none, missing_scale, unknown_scale, same_scale };
    Fault fault = Fault::none;
    std::size_t culprit = 0;  // which of the two scales is unknown
    int number = 0;           // the menu entry, when there is no fault
};
ConversionRequest read_conversion_request(std::span<const std::string_view> scales);

// What can be wrong with one value. The prompt would take most of these without a word (as 0,
// or as the number before the rest) or answer "Redo from start"; here they are refused.
enum class ValueFault : std::uint8_t {
    none,
    too_long,        // more than the prompt's line can hold
    more_items,      // a comma: the prompt wants one item
    blanks_inside,   // a blank, tab or line end between characters: in a filter, two fields
    after_quote,     // characters after the closing quote of a quoted value
    no_number,
    left_over,       // characters after the number
    type_mismatch,   // a number its type character cannot hold
    input_overflow,  // beyond the single range, or the double's
    result_overflow,
};

struct CommandResult {
    ValueFault fault = ValueFault::none;
    std::string text;  // the result screen's number, no sign blank, no trailing blank
};

// Converts as menu entry `number` does, with the same stores and the same number text. Blanks
// around the value are allowed; the prompt's skipping of blanks inside a number is not, since a
// blank separates fields where values come from a file.
CommandResult convert_value(const Arithmetic& arithmetic, int number, std::string_view value);

// In English, for the line on standard error.
std::string_view fault_reason(ValueFault fault);

}  // namespace kx590
