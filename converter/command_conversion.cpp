/*
 * Turns two scale names and a value given as text into a finished conversion, reporting bad input
 * as a fault code where the dialogue would ask again or end the run. The names are looked up and
 * paired into a menu entry number, which convert_value then takes with each value. A value is
 * trimmed, checked for blanks, reduced to one item, read, stored as a single, converted and
 * formatted; the first check that fails decides the fault.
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

// The names stand in lower case because same_name folds only the given side. The last literal is
// split since the \xA9 escape would otherwise take the following "a" as another hex digit.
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

// Lower case for ASCII letters and for the Latin-1 capitals in UTF-8 (C3 80 to C3 9E but for
// the multiplication sign C3 97), which is where É is.
bool same_name(std::string_view given, std::string_view name) {
    if (given.size() != name.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto c = static_cast<unsigned char>(given[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        // É arrives as C3 89, and 89 + 20 in hex gives A9, the second byte of é in the table.
        if (i > 0 && static_cast<unsigned char>(given[i - 1]) == 0xC3 && c >= 0x80 && c <= 0x9E && c != 0x97) c += 0x20;
        if (c != static_cast<unsigned char>(name[i])) return false;
    }
    return true;
}

bool is_type_character(char c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value without the blanks around it.
std::string_view trimmed(std::string_view value) {
    std::size_t begin = 0, end = value.size();
    while (begin < end && is_blank(value[begin])) ++begin;
    while (end > begin && is_blank(value[end - 1])) --end;
    return value.substr(begin, end - begin);
}

// Why the prompt's item reader found more than one item: a comma, or text after a closing quote.
ValueFault why_more(std::string_view value) {
    if (value.empty() || value.front() != '"') return ValueFault::more_items;
    // In "1",2 the quote closes at index 2 with a comma at 3, so there are more items; "1"2 has a
    // digit there, so it is text after the quote.
    const std::size_t close = value.find('"', 1);
    if (close + 1 < value.size() && value[close + 1] == ',') return ValueFault::more_items;
    return ValueFault::after_quote;
}

// The whole item must be the number: after it at most a type character, then blanks.
bool nothing_after(std::string_view item, std::size_t end) {
    if (end < item.size() && is_type_character(item[end])) ++end;
    while (end < item.size() && is_blank(item[end])) ++end;
    return end == item.size();
}

// The same overflow can arise before or after the input is stored, so `stored` decides whether the
// value or its result is blamed. Errors other than a type mismatch count as overflow.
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

// A scale paired with itself finds nothing, as the table has no such row; Kelvin to Fahrenheit
// gives 5.
std::optional<int> conversion_number(Scale from, Scale to) {
    for (const ConversionSpec& entry : conversion_table)
        if (entry.source == from && entry.target == to) return entry.number;
    return std::nullopt;
}

// FROM is checked before TO, so with both unknown the culprit is 0. Names after the second are
// ignored.
ConversionRequest read_conversion_request(std::span<const std::string_view> scales) {
    using Fault = ConversionRequest::Fault;
    if (scales.size() < 2) return {Fault::missing_scale, 0, 0};
    const auto from = scale_named(scales[0]);
    if (!from) return {Fault::unknown_scale, 0, 0};
    const auto to = scale_named(scales[1]);
    if (!to) return {Fault::unknown_scale, 1, 0};
    const auto number = conversion_number(*from, *to);
    if (!number) return {Fault::same_scale, 0, 0};
    return {Fault::none, 0, *number};
}

CommandResult convert_value(const Arithmetic& arithmetic, int number, std::string_view value) {
    // Measured before trimming, so blanks around the value count towards the limit.
    if (value.size() > EntryLine::max_length) return {ValueFault::too_long, {}};
    value = trimmed(value);
    // This runs before quotes are taken off, so "1 2" in quotes is refused as well.
    for (const char c : value)
        if (is_blank(c)) return {ValueFault::blanks_inside, {}};
    const std::optional<std::string> item = take_text_item(value);
    if (!item) return {why_more(value), {}};
    // The run-time errors the dialogue would end the run with are this value's faults here.
    bool input_stored = false;
    float r = 0;
    try {
        const NumberReading reading = read_number(arithmetic, *item);
        if (!reading.digits) return {ValueFault::no_number, {}};
        if (!nothing_after(*item, reading.end)) return {ValueFault::left_over, {}};
        // An overflow up to and including this store is the input's fault; once the flag below is
        // set, it is the result's.
        const float t = store_single(arithmetic, reading.value);
        input_stored = true;
        r = convert_temperature(arithmetic, number, t);
    } catch (const RunTimeError& e) {
        return {fault_of(e, input_stored), {}};
    }
    std::string text = format_number(r);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return {ValueFault::none, std::move(text)};
}

std::string_view fault_reason(ValueFault fault) {
    switch (fault) {
    case ValueFault::none: return "";
    // The 255 is written out here while convert_value tests EntryLine::max_length, so the two must
    // be changed together.
    case ValueFault::too_long: return "longer than the 255 characters a value may have";
    case ValueFault::more_items: return "more than one value (a comma)";
    case ValueFault::blanks_inside: return "more than one value (a blank between them)";
    case ValueFault::after_quote: return "characters after the closing quote";
    case ValueFault::no_number: return "not a number";
    case ValueFault::left_over: return "characters after the number";
    case ValueFault::type_mismatch: return "too large or not whole for its type character";
    case ValueFault::input_overflow: return "beyond the range of a single-precision number";
    case ValueFault::result_overflow: return "the result is beyond the range of a single-precision number";
    }
    return "";
}

}  // namespace kx590
