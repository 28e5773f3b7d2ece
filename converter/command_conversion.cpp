/*
 * Turns scale names and a value from the command line into a menu entry number and a result text,
 * handing trouble back as fault codes instead of ending the run. read_conversion_request looks
 * both names up and finds their entry; convert_value takes such a number with a value, checks the
 * value's length and form, stores it as a single and converts it. Run-time errors caught on the
 * way become faults, which fault_reason puts into words. No state is kept between calls.
 */
#include "converter/command_conversion.hpp"

#include <array>

#include "console/line_entry.hpp"
#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "console/text_item.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

struct ScaleName {
    std::string_view name;
    Scale scale;
};

// Names stand here in lower case because same_name folds only the text it is given.
constexpr std::array<ScaleName, 9> scale_names{{
    {"c", Scale::celsius},
    {"k", Scale::kelvin},
    {"f", Scale::fahrenheit},
    {"r", Scale::reaumur},
    {"celsius", Scale::celsius},
    {"kelvin", Scale::kelvin},
    {"fahrenheit", Scale::fahrenheit},
    {"reaumur", Scale::reaumur},
    {"r\xC3\xA9" "aumur", Scale::reaumur},  // é in UTF-8
}};

// Only ASCII capitals are folded; other bytes must match exactly. So "Réaumur" is found, while a
// capital É is a different byte pair and is not.
bool same_name(std::string_view given, std::string_view name) {
    if (given.size() != name.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

bool is_type_character(char c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The whole item must be the number: after it at most a type character, then blanks.
bool nothing_after(std::string_view item, std::size_t end) {
    // One type character at most is skipped. For "20! " with end 2, end moves to 3, then over the
    // blank to 4, the size, and the item passes; "20!!" stops at 3 and fails.
    if (end < item.size() && is_type_character(item[end])) ++end;
    while (end < item.size() && is_blank(item[end])) ++end;
    return end == item.size();
}

// The error number settles a type mismatch first; otherwise `stored` tells whether the input or
// the result went out of range.
ValueFault fault_of(const RunTimeError& e, bool stored) {
    if (e.number == error::type_mismatch) return ValueFault::type_mismatch;
    return stored ? ValueFault::result_overflow : ValueFault::input_overflow;
}

}  // namespace

std::optional<Scale> scale_named(std::string_view name) {
    for (const ScaleName& s : scale_names)
        if (same_name(name, s.name)) return s.scale;
    return std::nullopt;
}

std::optional<int> conversion_number(Scale from, Scale to) {
    for (const ConversionSpec& entry : conversion_table)
        if (entry.source == from && entry.target == to) return entry.number;
    return std::nullopt;
}

ConversionRequest read_conversion_request(std::span<const std::string_view> scales) {
    using Fault = ConversionRequest::Fault;
    // Checked before the two elements are read; scales after the second are ignored.
    if (scales.size() < 2) return {Fault::missing_scale, 0, 0};
    const auto from = scale_named(scales[0]);
    if (!from) return {Fault::unknown_scale, 0, 0};
    const auto to = scale_named(scales[1]);
    if (!to) return {Fault::unknown_scale, 1, 0};
    const auto number = conversion_number(*from, *to);
    // Both names are known by now, so a pair without an entry is one scale given twice, such as
    // "c" and "celsius".
    if (!number) return {Fault::same_scale, 0, 0};
    return {Fault::none, 0, *number};
}

CommandResult convert_value(const Arithmetic& arithmetic, int number, std::string_view value) {
    if (value.size() > EntryLine::max_length) return {ValueFault::too_long, {}};
    const std::optional<std::string> item = take_text_item(value);
    if (!item) return {ValueFault::more_items, {}};
    // The run-time errors the dialogue would end the run with are this value's faults here.
    bool input_stored = false;
    float r = 0;
    try {
        const NumberReading reading = read_number(arithmetic, *item);
        if (!reading.digits) return {ValueFault::no_number, {}};
        if (!nothing_after(*item, reading.end)) return {ValueFault::left_over, {}};
        const float t = store_single(arithmetic, reading.value);
        // From here an error counts against the result: 3e38 Reaumur fits a single, but times 1.25
        // it is 3.75e38, past the limit of about 3.4e38.
        input_stored = true;
        r = convert_temperature(arithmetic, number, t);
    } catch (const RunTimeError& e) {
        return {fault_of(e, input_stored), {}};
    }
    std::string text = format_number(r);
    // The blank stands in the sign's place of a number that is not negative; a minus sign stays.
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return {ValueFault::none, std::move(text)};
}

std::string_view fault_reason(ValueFault fault) {
    switch (fault) {
    case ValueFault::none: return "";
    case ValueFault::too_long: return "longer than the 255 characters a value may have";
    case ValueFault::more_items: return "more than one value (a comma)";
    case ValueFault::no_number: return "not a number";
    case ValueFault::left_over: return "characters after the number";
    case ValueFault::type_mismatch: return "too large or not whole for its type character";
    case ValueFault::input_overflow: return "beyond the range of a single-precision number";
    case ValueFault::result_overflow: return "the result is beyond the range of a single-precision number";
    }
    return "";
}

}  // namespace kx590
