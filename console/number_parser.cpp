#include "console/number_parser.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "runtime/fatal_error.hpp"

// Left open by the rules, settled here:
// - The 255 bytes examined are counted from the first byte after the leading blanks.
// - Radix digits past 32 bits keep the low 32 bits of the value; for the type characters "%"
//   and "&" such a value is too large.
// - A radix prefix and a sign with no digit after it (&H-) is 0, like a prefix alone.
// - "@" after a radix number is accepted: every 32-bit value fits the currency range.
// - A number too large for a double is error 6 even when a type character follows it.

namespace kx590 {
namespace {

using u64 = std::uint64_t;

// By the octal digits of the power: [place][digit - 1], place 0 for 10^1..10^7, place 1 for
// 10^8..10^56, place 2 for 10^64..10^320 (its digits 6 and 7 lie beyond the clamp).
constexpr std::array<std::array<Extended, 7>, 3> positive_powers{{
    {{{0xA000000000000000, 0x4002}, {0xC800000000000000, 0x4005}, {0xFA00000000000000, 0x4008},
      {0x9C40000000000000, 0x400C}, {0xC350000000000000, 0x400F}, {0xF424000000000000, 0x4012},
      {0x9896800000000000, 0x4016}}},
    {{{0xBEBC200000000000, 0x4019}, {0x8E1BC9BF04000000, 0x4034}, {0xD3C21BCECCEDA100, 0x404E},
      {0x9DC5ADA82B70B59E, 0x4069}, {0xEB194F8E1AE525FD, 0x4083}, {0xAF298D050E4395D7, 0x409E},
      {0x82818F1281ED44A0, 0x40B9}}},
    {{{0xC2781F49FFCFA6D5, 0x40D3}, {0x93BA47C980E98CE0, 0x41A8}, {0xE070F78D3927556B, 0x427C},
      {0xAA7EEBFB9DF9DE8E, 0x4351}, {0x81842F29F2CCE376, 0x4426}, {}, {}}},
}};
constexpr std::array<std::array<Extended, 7>, 3> negative_powers{{
    {{{0xCCCCCCCCCCCCCCCD, 0x3FFB}, {0xA3D70A3D70A3D70A, 0x3FF8}, {0x83126E978D4FDF3B, 0x3FF5},
      {0xD1B71758E219652C, 0x3FF1}, {0xA7C5AC471B478423, 0x3FEE}, {0x8637BD05AF6C69B6, 0x3FEB},
      {0xD6BF94D5E57A42BC, 0x3FE7}}},
    {{{0xABCC77118461CEFD, 0x3FE4}, {0xE69594BEC44DE15B, 0x3FC9}, {0x9ABE14CD44753B53, 0x3FAF},
      {0xCFB11EAD453994BA, 0x3F94}, {0x8B61313BBABCE2C6, 0x3F7A}, {0xBB127C53B17EC159, 0x3F5F},
      {0xFB158592BE068D2F, 0x3F44}}},
    {{{0xA87FEA27A539E9A5, 0x3F2A}, {0xDDD0467C64BCE4A1, 0x3E55}, {0x91FF83775423CC06, 0x3D81},
      {0xC0314325637A193A, 0x3CAC}, {0xFD00B897478238D1, 0x3BD7}, {}, {}}},
}};

// 2^1024 - 2^971, the largest finite double: the parser's limit, tested before rounding.
constexpr Extended double_limit{0xFFFFFFFFFFFFF800, 1023 + extended_bias};

constexpr std::size_t examined_bytes = 255;
constexpr int significant_digits = 19;
constexpr int exponent_cap = 32767;
constexpr int lowest_power = -346;
constexpr int highest_power = 314;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_inner_blank(char c) { return is_leading_blank(c) || c == '\r'; }

// The digits as an exact whole number for the type characters' range tests; a number beyond
// every range stops at `whole_cap`.
constexpr u64 whole_cap = ~u64{0};
void append_digit(u64& whole, int digit) {
    const auto d = static_cast<u64>(digit);
    whole = whole > (whole_cap - d) / 10 ? whole_cap : whole * 10 + d;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    char next() { return text_[pos_++]; }
    void skip_inner_blanks() {
        while (!at_end() && is_inner_blank(peek())) ++pos_;
    }
    // The byte right after the number, or none.
    int type_character() const { return at_end() ? -1 : static_cast<unsigned char>(peek()); }
    std::size_t position() const { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct DecimalNumber {
    bool negative = false;
    u64 leading = 0;        // the first significant digits, at most 19 of them
    int digit_count = 0;    // how many of those there are
    int integer_places = 0; // significant digits before the point, all of them counted
    int leading_fraction_zeros = 0;
    bool point = false;
    bool exponent_letter = false;
    bool exponent_negative = false;
    int exponent = 0;
    u64 whole = 0;          // every digit, the point ignored
    int fraction_digits = 0;
    bool digits = false;    // a digit before the exponent letter
};

DecimalNumber read_decimal(Reader& in) {
    DecimalNumber n;
    in.skip_inner_blanks();
    if (in.peek() == '+' || in.peek() == '-') n.negative = in.next() == '-';
    for (;;) {
        in.skip_inner_blanks();
        const char c = in.peek();
        if (c == '.' && !n.point) {
            n.point = true;
            in.next();
            continue;
        }
        if (!is_digit(c)) break;
        in.next();
        n.digits = true;
        const int digit = c - '0';
        append_digit(n.whole, digit);
        if (n.point) ++n.fraction_digits;
        if (digit == 0 && n.digit_count == 0) {
            if (n.point) ++n.leading_fraction_zeros;
            continue;
        }
        if (n.digit_count < significant_digits) {
            n.leading = n.leading * 10 + static_cast<u64>(digit);
            ++n.digit_count;
        }
        if (!n.point) ++n.integer_places;
    }
    const char letter = in.peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        in.next();
        n.exponent_letter = true;
        in.skip_inner_blanks();
        if (in.peek() == '+' || in.peek() == '-') n.exponent_negative = in.next() == '-';
        for (;;) {
            in.skip_inner_blanks();
            if (!is_digit(in.peek())) break;
            const int digit = in.next() - '0';
            n.exponent = n.exponent > (exponent_cap - digit) / 10 ? exponent_cap : n.exponent * 10 + digit;
        }
    }
    return n;
}

// M x 10^P in the extended format, scaled in the order of the octal digits of |P|.
double decimal_value(const Arithmetic& a, const DecimalNumber& n) {
    if (n.leading == 0) return 0.0;
    u64 m = n.leading;
    for (int i = n.digit_count; i < significant_digits; ++i) m *= 10;
    const int first_place = n.integer_places > 0 ? n.integer_places : -n.leading_fraction_zeros;
    int power = first_place - significant_digits + (n.exponent_negative ? -n.exponent : n.exponent);
    power = power < lowest_power ? lowest_power : power > highest_power ? highest_power : power;

    const auto& table = power < 0 ? negative_powers : positive_powers;
    const int size = std::abs(power);
    Extended x = a.from_uint64(m);
    for (std::size_t place = 0; place < 3; ++place) {
        const int digit = (size >> (3 * place)) & 7;
        if (digit != 0) x = a.mul(x, table[place][static_cast<std::size_t>(digit - 1)]);
    }
    if (!magnitude_below(x, double_limit)) fatal_error(error::overflow);
    const double value = store_double(a, x);
    return n.negative ? -value : value;
}

void check_decimal_type(const DecimalNumber& n, int type) {
    const u64 limit_16 = n.negative ? 32768 : 32767;
    const u64 limit_32 = n.negative ? u64{1} << 31 : (u64{1} << 31) - 1;
    const bool whole_number = !n.point && !n.exponent_letter;
    switch (type) {
    case '%':
        if (!whole_number || n.whole > limit_16) fatal_error(error::type_mismatch);
        break;
    case '&':
        if (!whole_number || n.whole > limit_32) fatal_error(error::type_mismatch);
        break;
    case '@': {
        if (n.exponent_letter || n.fraction_digits > 4) fatal_error(error::type_mismatch);
        u64 scaled = n.whole;
        for (int i = n.fraction_digits; i < 4; ++i) append_digit(scaled, 0);
        const u64 limit_64 = n.negative ? u64{1} << 63 : (u64{1} << 63) - 1;
        if (scaled > limit_64) fatal_error(error::type_mismatch);
        break;
    }
    default: break;
    }
}

double radix_value(Reader& in, bool& any_digit) {
    in.next();  // the "&"
    unsigned base = 8;
    if (in.peek() == 'H' || in.peek() == 'h') {
        base = 16;
        in.next();
    } else if (in.peek() == 'O' || in.peek() == 'o') {
        in.next();
    }
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') negative = in.next() == '-';
    u64 digits = 0;
    bool beyond_32_bits = false;
    for (;;) {
        const char c = in.peek();
        unsigned d = 16;
        if (is_digit(c)) d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        if (d >= base) break;
        in.next();
        any_digit = true;
        digits = digits * base + d;
        if (digits > 0xFFFFFFFF) {
            beyond_32_bits = true;
            digits &= 0xFFFFFFFF;
        }
    }
    std::uint32_t value = static_cast<std::uint32_t>(digits);
    if (negative) value = 0u - value;

    const u64 limit_16 = negative ? 32768 : 32767;
    const u64 limit_32 = negative ? u64{1} << 31 : (u64{1} << 31) - 1;
    const int type = in.type_character();
    if ((type == '%' && (beyond_32_bits || digits > limit_16)) ||
        (type == '&' && (beyond_32_bits || digits > limit_32))) {
        fatal_error(error::type_mismatch);
    }
    // A value whose upper half is zero is a signed 16-bit number: &HFFFF is -1, &H10000 65536.
    if ((value >> 16) == 0) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

}  // namespace

Extended power_of_ten_constant(int n) {
    const auto& table = n < 0 ? negative_powers : positive_powers;
    const int size = std::abs(n);
    for (std::size_t place = 0; place < 3; ++place) {
        const int unit = 1 << (3 * place);
        if (size % unit == 0 && size / unit >= 1 && size / unit <= 7) {
            const Extended x = table[place][static_cast<std::size_t>(size / unit - 1)];
            if (x.sign_exponent != 0) return x;
        }
    }
    return {};
}

NumberReading read_number(const Arithmetic& arithmetic, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_leading_blank(text[start])) ++start;
    Reader in(text.substr(start, examined_bytes));
    NumberReading reading;
    if (in.peek() == '&') {
        reading.value = radix_value(in, reading.digits);
    } else {
        const DecimalNumber n = read_decimal(in);
        reading.value = decimal_value(arithmetic, n);
        reading.digits = n.digits;
        in.skip_inner_blanks();
        check_decimal_type(n, in.type_character());
    }
    reading.end = start + in.position();
    return reading;
}

double parse_number(const Arithmetic& arithmetic, std::string_view text) {
    return read_number(arithmetic, text).value;
}

}  // namespace kx590
