// A typed line through the text item rules and the number rules, then as the dialogue goes on:
// stored as a single, converted, shown. Both arithmetic engines give the same bits or the same
// run-time error at every step; the only errors are overflow and type mismatch; a text without
// a digit reads as +0 unless its type character refuses it.
//
// Input: one byte choosing the conversion, then the line as typed.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "console/text_item.hpp"
#include "converter/conversions.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

// The bits of each step, or the run-time error that ended it.
struct Outcome {
    int error = 0;
    std::uint64_t parsed = 0;
    std::uint32_t stored = 0;
    std::uint32_t converted = 0;
    std::string shown;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string describe(const Outcome& o) {
    return "error " + std::to_string(o.error) + ", parsed " + std::to_string(o.parsed) + ", stored " +
           std::to_string(o.stored) + ", converted " + std::to_string(o.converted) + ", shown '" + o.shown + "'";
}

Outcome run(const Arithmetic& arithmetic, const std::string& item, int conversion) {
    Outcome o;
    try {
        const double value = parse_number(arithmetic, item);
        o.parsed = std::bit_cast<std::uint64_t>(value);
        FUZZ_CHECK(std::isfinite(value), "parse_number gave a non-finite value for " + fuzz::escaped(item));
        const float t = store_single(arithmetic, value);
        o.stored = std::bit_cast<std::uint32_t>(t);
        const float result = convert_temperature(arithmetic, conversion, t);
        o.converted = std::bit_cast<std::uint32_t>(result);
        o.shown = format_number(result);
    } catch (const RunTimeError& e) {
        o.error = e.number;
    }
    return o;
}

bool has_digit(std::string_view text) {
    for (const char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

std::vector<const Arithmetic*> engines() {
    std::vector<const Arithmetic*> all{&arithmetic_engine(true)};
    if (hardware_arithmetic_available()) all.push_back(&arithmetic_engine(false));
    return all;
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    fuzz::Bytes in(data, size);
    const int conversion = in.in(1, conversion_count);
    // The line editor holds at most 255 bytes.
    const std::string_view line = in.take(255);
    const std::optional<std::string> item = take_text_item(line);
    if (!item) return 0;
    FUZZ_CHECK(item->size() <= line.size(), "an item longer than its line: " + fuzz::escaped(line));

    static const std::vector<const Arithmetic*> all = engines();
    const Outcome first = run(*all.front(), *item, conversion);
    for (const Arithmetic* engine : all) {
        const Outcome o = run(*engine, *item, conversion);
        FUZZ_CHECK(o == first, std::string(engine->name()) + ": " + describe(o) + "\n" +
                                   std::string(all.front()->name()) + ": " + describe(first) + "\nfor " +
                                   fuzz::escaped(*item));
    }
    FUZZ_CHECK(first.error == 0 || first.error == error::overflow || first.error == error::type_mismatch,
               describe(first) + " for " + fuzz::escaped(*item));
    // No digit: +0, or a type character that a point or an exponent letter does not allow.
    if (!has_digit(*item) && item->find('&') == std::string::npos)
        FUZZ_CHECK((first.error == 0 && first.parsed == 0) || first.error == error::type_mismatch,
                   describe(first) + " for a text without a number: " + fuzz::escaped(*item));
    if (first.error == 0) {
        FUZZ_CHECK(first.shown.size() >= 2 && first.shown.size() <= 14 && (first.shown[0] == ' ' || first.shown[0] == '-'),
                   "shown as '" + first.shown + "'");
    }
    return 0;
}
