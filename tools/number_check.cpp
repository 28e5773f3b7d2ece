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

// The cross check's own texts beside the shared sample: every edge class written out again in
// its own shapes (blanks of every kind, the cap of the exponent, radix edges), so that the two
// architectures are compared on more than the digest's texts.
class TextDraw {
public:
    explicit TextDraw(std::uint64_t seed) : draw_(seed) {}
    std::uint64_t next() { return draw_.bits(); }
    int below(int n) { return static_cast<int>(draw_.below(static_cast<std::uint32_t>(n))); }
    char digit() { return static_cast<char>('0' + below(10)); }
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += digit();
        return s;
    }
    template <std::size_t N>
    const char* pick(const char* const (&from)[N]) { return from[below(static_cast<int>(N))]; }

private:
    SampleDraw draw_;
};

std::string exponent(TextDraw& r) {
    std::string e(1, "EeDd"[r.below(4)]);
    const int sign = r.below(3);
    if (sign) e += sign == 1 ? '-' : '+';
    switch (r.below(6)) {
    case 0: return e;  // a letter without digits
    case 1: return e + r.digits(1);
    case 2: return e + std::to_string(280 + r.below(70));  // the double's ends
    case 3: return e + std::to_string(30 + r.below(20));   // the single's ends
    case 4: {  // the cap
        e += std::to_string(32760 + r.below(20));
        return e + r.digits(r.below(3));
    }
    default: return e + r.digits(1 + r.below(3));
    }
}

// A mantissa of `n` digits with the point somewhere in it, or none, and leading zeros now and then.
std::string mantissa(TextDraw& r, int n) {
    std::string m = r.below(4) == 0 ? std::string(static_cast<std::size_t>(r.below(25)), '0') : "";
    m += r.digits(n);
    if (r.below(3)) m.insert(static_cast<std::size_t>(r.below(static_cast<int>(m.size()) + 1)), ".");
    return m;
}

std::string decimal(TextDraw& r) {
    std::string text;
    const int sign = r.below(4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    text += mantissa(r, r.below(4) == 0 ? 19 + r.below(8) : 1 + r.below(12));
    if (r.below(2)) text += exponent(r);
    return text;
}

// Blanks anywhere inside: space, tab, line feed, carriage return.
std::string with_blanks(TextDraw& r, std::string text) {
    static const char* const blanks[] = {" ", "\t", "\n", "\r", "  "};
    for (int n = 1 + r.below(3); n > 0; --n) {
        const auto at = static_cast<std::size_t>(r.below(static_cast<int>(text.size()) + 1));
        text.insert(at, r.pick(blanks));
    }
    return text;
}

std::string radix(TextDraw& r) {
    static const char* const prefixes[] = {"&H", "&h", "&O", "&o", "&"};
    const char* prefix = r.pick(prefixes);
    const bool hex = prefix[1] == 'H' || prefix[1] == 'h';
    std::string text = prefix;
    const int sign = r.below(4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    static const char* const hex_edges[] = {"FFFF", "7FFF", "8000", "10000", "FFFFFFFF", "7FFFFFFF", "80000000", "100000000"};
    static const char* const octal_edges[] = {"177777", "77777", "100000", "17777777777", "20000000000", "37777777777", "40000000000"};
    if (r.below(2)) {
        text += hex ? r.pick(hex_edges) : r.pick(octal_edges);
    } else {
        for (int n = r.below(13); n > 0; --n) text += hex ? "0123456789ABCDEFabcdef"[r.below(22)] : static_cast<char>('0' + r.below(8));
    }
    if (r.below(8) == 0) text += " 1";  // a blank ends a radix number
    return text;
}

// Texts at the edges of a rule, each written out.
std::string edge(TextDraw& r) {
    static const char* const edges[] = {
        "1.7976931348623157E+308", "1.7976931348623158E+308", "1.797693134862315807E+308",
        "1.79769313486231580793E+308", "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368",
        "4.9406564584124654E-324", "2.4703282292062327E-324", "2.4703282292062328E-324", "1E-400", "-1E-400",
        "2.2250738585072011E-308", "2.2250738585072014E-308", "3.4028235E+38", "3.40282356E+38", "3.4028236E+38",
        "-3.4028235E+38", "1.17549435E-38", "1.4E-45", "7E-46", "1E-50", "-0", "0", "", "-", "+", ".", "-.",
        "E5", "1E", "1E-", "1D+", "1.2.3", "1..2", "12abc", "98.6F", "36,6", "1 2 3", "- 5", "-273.16", "273.16",
        "32767%", "32768%", "-32768%", "-32769%", "1.5%", "1E2%", "2147483647&", "2147483648&", "-2147483648&",
        "-2147483649&", "922337203685477.5807@", "922337203685477.5808@", "-922337203685477.5808@", "1.23456@",
        "1E2@", "0.0001@", "12345678901234567890@", "5!", "5#", "5$", "&H7FFF%", "&H8000%", "-&H8000%",
        "&H7FFFFFFF&", "&H80000000&", "&H-8000%", "&H-8000&", "&O77777%", "&O100000%", "&H", "&", "&O", "&Hx",
        "&H 1", "1E32767", "1E-32767", "1E32768", "0E99999", "0.000000000000000000000000000000000000000000001E45",
        "100000000000000000000000000000000000000000", "99999999999999999999", "10000000000000000000",
        "9999999999999999999", "1000000000000000000",
    };
    return r.pick(edges);
}

std::string typed_text(TextDraw& r, int i) {
    switch (i % 8) {
    case 0: return edge(r);
    case 1: return radix(r);
    case 2: return with_blanks(r, decimal(r));
    case 3: {
        static const char* const tails[] = {"!", "#", "%", "&", "@", " x", ",5", "e", "d-", " %", "  #"};
        const std::string number = decimal(r);
        return number + r.pick(tails);
    }
    default: return decimal(r);
    }
}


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

// A typed text read, stored, converted and shown.
void text_road(std::string& line, const Arithmetic& a, const std::string& text) {
    line += " [" + visible(text) + "]";
    double value = 0;
    const std::string parsed = bits_of([&] { return value = parse_number(a, text); });
    line += " " + parsed;
    if (parsed[0] != 'E') {
        float t = 0;
        const std::string stored = bits_of([&] { return t = store_single(a, value); });
        line += " " + stored;
        if (stored[0] != 'E') conversions(line, a, t);
    }
}

std::string one_input(const Arithmetic& a, SampleDraw& r, TextDraw& texts, int i) {
    std::string line = std::to_string(i);
    text_road(line, a, sample_text(static_cast<std::uint32_t>(i)));
    text_road(line, a, typed_text(texts, i));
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
    TextDraw texts(0x591);
    for (int i = 0; i < count; ++i) std::printf("%s\n", one_input(arithmetic, random, texts, i).c_str());
    return 0;
}
