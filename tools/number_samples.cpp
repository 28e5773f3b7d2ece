/*
 * Makes a repeatable series of number texts and folds what an arithmetic engine computes from them
 * into one short line, so that engines and machines can be compared by that line. An index picks a
 * fixed edge text or seeds a generator that composes one; the digest then parses, stores, converts
 * and formats it, hashing the result of each stage. The order of the random draws and of the
 * hashed bytes is part of the outcome: changing either changes the digest, so all sides compared
 * must be built from the same rules.
 */
#include "tools/number_samples.hpp"

#include <array>
#include <bit>
#include <string_view>

#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// Where the rules have an edge: the worked examples, the ends of the single and double ranges,
// the type characters' limits, radix forms past 16 and 32 bits, the examined length.
constexpr std::array<std::string_view, 64> edge_texts = {
    "36.6", "-40", "12abc", "1 2 3", ".5", "-.5", "+5", "1.2.3", "1D2", "98.6F", "abc", "", "-0",
    "&H1A", "5%", "36,6", "5.5%", "2E308", "1E39", "-1E-400", "3.4028235E+38", "3.4028236E+38",
    "-3.40282357E+38", "1.17549435E-38", "1.4E-45", "7E-46", "1.7976931348623157E+308",
    "1.7976931348623158E+308", "4.9406564584124654E-324", "2.4703282292062328E-324", "1E-330",
    "32767%", "32768%", "-32768%", "-32769%", "2147483647&", "2147483648&", "-2147483648&",
    "922337203685477.5807@", "922337203685477.5808@", "1.23456@", "1E2@", "&HFFFF", "&H7FFF",
    "&H10000", "&HFFFFFFFF", "&H1FFFFFFFF", "&O17", "&17", "&H-", "&", "&H8000%", "-&H8000%",
    "&H-8000%", "&H80000000&", "&H-80000000&", "1E", "1E+", "-", ".", "1e32767", "1e-32768",
    "00000000000000000000000000123.456", "1234567890123456789012345678901234567890",
};

// splitmix64's step; each sample's text depends on its index alone.
std::uint64_t mix(std::uint64_t x) {
    // The addition comes first because the shifts and multiplications alone would leave 0 at 0.
    // Each step can be undone, so different inputs never meet in one output.
    x += 0x9E3779B97F4A7C15;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    return x ^ (x >> 31);
}

// Count is of digits alone; a blank goes before a digit, never after the last. Without blanks no
// draw is spent on them.
void digits(SampleDraw& d, std::string& out, std::uint32_t count, bool with_blanks) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (with_blanks && d.chance(9)) out += d.chance(2) ? ' ' : '\t';
        out += static_cast<char>('0' + d.below(10));
    }
}

// Any part may be missing, so texts such as "-", ".", "E5" or an empty one can come out, and the
// parser's refusals are sampled too.
void decimal_text(SampleDraw& d, std::string& out) {
    const bool blanks = d.chance(6);
    if (d.chance(8)) out += "  ";
    if (d.chance(3)) out += d.chance(3) ? '+' : '-';
    // Mostly the sizes people type; now and then more digits than the 19 that count.
    const std::uint32_t whole = d.chance(10) ? d.below(30) : d.below(6);
    digits(d, out, whole, blanks);
    if (d.chance(2)) {
        out += '.';
        digits(d, out, d.chance(10) ? d.below(30) : d.below(8), blanks);
    }
    if (d.chance(3)) {
        constexpr std::string_view letters = "EeDd";
        out += letters[d.below(4)];
        // With a size of 0 below, the letter and perhaps a sign stand without digits, as in "1E-".
        if (d.chance(2)) out += d.chance(2) ? '-' : '+';
        // Exponents up to the double range and past it, and past the cap now and then.
        const std::uint32_t size = d.chance(12) ? 5 : d.below(4);
        digits(d, out, size, false);
    }
    if (d.chance(5)) {
        if (blanks) out += ' ';
        constexpr std::string_view types = "!#%&@";
        out += types[d.below(5)];
    }
    if (d.chance(6)) {
        constexpr std::array<std::string_view, 6> tails = {"abc", ".5", ",7", "\"x", "E5", " 9"};
        out += tails[d.below(6)];
    }
}

void radix_text(SampleDraw& d, std::string& out) {
    out += '&';
    constexpr std::string_view prefixes = "HhOo7";
    const char prefix = prefixes[d.below(5)];
    const bool hex = prefix == 'H' || prefix == 'h';
    // The 7 stands for no letter: the text goes on after a bare & with octal digits.
    if (prefix != '7') out += prefix;
    if (d.chance(4)) out += d.chance(2) ? '-' : '+';
    constexpr std::string_view hex_digits = "0123456789ABCDEFabcdef";
    // A count of 0 leaves the prefix alone. Eight hex digits fill 32 bits; the longer draw reaches
    // 13, which is 52 bits.
    const std::uint32_t count = d.below(d.chance(6) ? 14 : 9);
    for (std::uint32_t i = 0; i < count; ++i) out += hex ? hex_digits[d.below(22)] : static_cast<char>('0' + d.below(8));
    if (d.chance(3)) {
        constexpr std::string_view types = "!#%&@";
        out += types[d.below(5)];
    }
}

// A result text of the program fed back in, from any finite single.
void shown_text(SampleDraw& d, std::string& out) {
    std::uint32_t bits = static_cast<std::uint32_t>(d.bits());
    // An exponent field of all ones is an infinity or a NaN. Clearing bit 30 makes it finite and
    // keeps sign and fraction: 0x7F800000 becomes 0x3F800000, which is 1.
    if ((bits & 0x7F800000) == 0x7F800000) bits &= 0xBFFFFFFF;
    out += format_number(std::bit_cast<float>(bits));
}

// The 64-bit FNV-1a hash: xor the byte in, then multiply, wrapping at 64 bits.
class Fnv {
public:
    void add(std::string_view bytes) {
        for (const char c : bytes) byte(static_cast<std::uint8_t>(c));
        // Ends the text, so that "12" then "3" hashes differently from "1" then "23".
        byte(0xFF);
    }
    void add(std::uint64_t value, int size) {
        // Low byte first by shifting, so the host's byte order has no effect; size must not pass
        // 8.
        for (int i = 0; i < size; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::uint64_t value() const { return hash_; }

private:
    void byte(std::uint8_t b) { hash_ = (hash_ ^ b) * 0x100000001B3; }
    std::uint64_t hash_ = 0xCBF29CE484222325;
};

}  // namespace

// Mixing the seed sets the streams of neighbouring indexes apart from their first draw.
SampleDraw::SampleDraw(std::uint64_t seed) : state_(mix(seed)) {}

std::uint64_t SampleDraw::bits() { return state_ = mix(state_); }

std::string sample_text(std::uint32_t index) {
    if (index < edge_texts.size()) return std::string(edge_texts[index]);
    SampleDraw d(index + 1);
    std::string text;
    // Of the ten values one leads to a radix text, two to a shown result and seven to a decimal.
    switch (d.below(10)) {
    case 0: radix_text(d, text); break;
    case 1:
    case 2: shown_text(d, text); break;
    default: decimal_text(d, text); break;
    }
    return text;
}

std::string NumberDigest::line() const {
    constexpr std::string_view hex = "0123456789abcdef";
    std::string out(16, '0');
    // Highest four bits first, with leading zeros kept, so the hash is always 16 digits wide.
    for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(i)] = hex[(hash >> (60 - 4 * i)) & 0xF];
    for (const std::uint32_t n : {values, shown, overflow, type_mismatch}) out += ' ' + std::to_string(n);
    return out;
}

NumberDigest number_digest(const Arithmetic& arithmetic, std::uint32_t count) {
    NumberDigest digest;
    Fnv fnv;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string text = sample_text(i);
        // Conversions are numbered from 1 and taken in turn, starting over after conversion_count
        // texts.
        const int number = static_cast<int>(i % conversion_count) + 1;
        fnv.add(text);
        try {
            const double read = parse_number(arithmetic, text);
            // Bit patterns are hashed, not values, so -0 and 0 count as different.
            fnv.add(std::bit_cast<std::uint64_t>(read), 8);
            const float t = store_single(arithmetic, read);
            fnv.add(std::bit_cast<std::uint32_t>(t), 4);
            const float r = convert_temperature(arithmetic, number, t);
            fnv.add(std::bit_cast<std::uint32_t>(r), 4);
            fnv.add(format_number(r));
            ++digest.shown;
        } catch (const RunTimeError& e) {
            // The stages finished before the error are already in the hash, so where a text failed
            // matters as well as why. Errors of other numbers are hashed but have no count of
            // their own.
            fnv.add(static_cast<std::uint64_t>(e.number), 1);
            if (e.number == error::overflow) ++digest.overflow;
            if (e.number == error::type_mismatch) ++digest.type_mismatch;
        }
        ++digest.values;
    }
    digest.hash = fnv.value();
    return digest;
}

}  // namespace kx590
