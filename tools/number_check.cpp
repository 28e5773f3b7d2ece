// Every number a run computes, on one engine, one line an input: the checks' sample of typed
// texts (tools/number_samples: every edge class of the number rules) through parse, store, the
// twelve conversions and the format, and of extended operands through the four operations and
// the stores. Two hosts that
// print the same lines compute the same bits; scripts/cross.sh compares x86-64 with ARM64.
//
// Usage: number_check [COUNT [software|hardware]]; the default engine is the host's own.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/fatal_error.hpp"
#include "tools/number_samples.hpp"

namespace kx590 {
namespace {

// Extended operands: ordinary magnitudes, the ends of the range, denormals, zeros, infinities.
Extended operand(SampleDraw& r) {
    const auto sign = static_cast<std::uint16_t>((r.bits() & 1) << 15);
    std::uint64_t significand = r.bits() | extended_integer_bit;
    int biased;
    switch (r.below(12)) {
    case 0: return {0, sign};
    case 1: return {extended_integer_bit, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case 2: biased = 0, significand >>= 1 + r.below(63); break;
    case 3: biased = 1 + r.below(80); break;
    case 4: biased = 0x7FFE - r.below(80); break;
    case 5: biased = extended_bias - 40 + r.below(80), significand &= ~std::uint64_t{0} << r.below(64); break;
    default: biased = extended_bias - 1100 + r.below(2200); break;
    }
    return {significand, static_cast<std::uint16_t>(sign | biased)};
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

std::string visible(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\t' ? std::string("\\t") : c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

// Runs f, giving its bits as hex, or E and the run-time error it raised.
template <class F>
std::string bits_of(F&& f) {
    try {
        const auto value = f();
        if constexpr (std::is_same_v<decltype(value), const Extended>)
            return hex(value.sign_exponent) + ":" + hex(value.significand);
        else if constexpr (std::is_same_v<decltype(value), const float>)
            return hex(std::bit_cast<std::uint32_t>(value));
        else if constexpr (std::is_same_v<decltype(value), const double>)
            return hex(std::bit_cast<std::uint64_t>(value));
        else
            return hex(static_cast<std::uint64_t>(value));
    } catch (const RunTimeError& e) {
        return "E" + std::to_string(e.number);
    }
}

// The dialogue's road for one float: each conversion and how its result is shown.
void conversions(std::string& line, const Arithmetic& a, float t) {
    line += " '" + format_number(t) + "'";
    for (int n = 1; n <= conversion_count; ++n) {
        float result = 0;
        const std::string bits = bits_of([&] { return result = convert_temperature(a, n, t); });
        line += " " + bits;
        if (bits[0] != 'E') line += "'" + format_number(result) + "'";
    }
}

std::string one_input(const Arithmetic& a, SampleDraw& r, int i) {
    const std::string text = sample_text(static_cast<std::uint32_t>(i));
    std::string line = std::to_string(i) + " [" + visible(text) + "]";
    double value = 0;
    const std::string parsed = bits_of([&] { return value = parse_number(a, text); });
    line += " " + parsed;
    if (parsed[0] != 'E') {
        float t = 0;
        const std::string stored = bits_of([&] { return t = store_single(a, value); });
        line += " " + stored;
        if (stored[0] != 'E') conversions(line, a, t);
    }
    // Any single, as the stored value of a run might be.
    auto bits = static_cast<std::uint32_t>(r.bits());
    if (i % 2 == 0) bits = (bits & 0x807FFFFFu) | static_cast<std::uint32_t>(0x70 + r.below(32)) << 23;
    const float t = std::bit_cast<float>(bits);
    line += " |";
    if (t == t) conversions(line, a, t);
    // The operations and the stores on extended operands.
    const Extended x = operand(r);
    const Extended y = i % 7 == 0 ? Extended{x.significand ^ (r.bits() & 0xFFFF), static_cast<std::uint16_t>(x.sign_exponent ^ (r.bits() & 0x8001))}
                                  : operand(r);
    line += " | " + bits_of([&] { return a.add(x, y); }) + " " + bits_of([&] { return a.sub(x, y); }) + " " +
            bits_of([&] { return a.mul(x, y); }) + " " + bits_of([&] { return a.div(x, y); }) + " " +
            bits_of([&] { return store_single(a, x); }) + " " + bits_of([&] { return store_double(a, x); }) + " " +
            bits_of([&] { return a.to_int64(x); });
    return line;
}

}  // namespace
}  // namespace kx590

int main(int argc, char** argv) {
    using namespace kx590;
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    bool software = !hardware_arithmetic_available();
    if (argc > 2) {
        if (std::strcmp(argv[2], "software") == 0) {
            software = true;
        } else if (std::strcmp(argv[2], "hardware") == 0 && hardware_arithmetic_available()) {
            software = false;
        } else {
            std::fprintf(stderr, "no engine '%s' on this host\n", argv[2]);
            return 2;
        }
    }
    const Arithmetic& arithmetic = arithmetic_engine(software);
    std::fprintf(stderr, "engine: %.*s\n", static_cast<int>(arithmetic.name().size()), arithmetic.name().data());
    SampleDraw random(0x590);
    for (int i = 0; i < count; ++i) std::printf("%s\n", one_input(arithmetic, random, i).c_str());
    return 0;
}
