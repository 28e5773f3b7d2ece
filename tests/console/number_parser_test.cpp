// The number rules on each engine: the worked examples, the decimal value's own rounding, the
// radix forms, the type characters and their errors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_parser.hpp"
#include "runtime/arithmetic.hpp"
#include "tests/support/arithmetic_engines.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

using test::engines;

class NumberParser : public ::testing::TestWithParam<const Arithmetic*> {
protected:
    const Arithmetic& a = *GetParam();
};

INSTANTIATE_TEST_SUITE_P(Engines, NumberParser, ::testing::ValuesIn(engines()),
                         [](const auto& info) { return std::string(info.param->name()); });

struct ParseCase {
    std::string_view text;
    std::uint64_t bits;  // of the double, when error is 0
    int error = 0;
};

constexpr std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }
constexpr int overflow = error::overflow;
constexpr int mismatch = error::type_mismatch;

void check(const Arithmetic& a, std::span<const ParseCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        int raised = 0;
        double value = 0;
        try {
            value = parse_number(a, c.text);
        } catch (const RunTimeError& e) {
            raised = e.number;
        }
        EXPECT_EQ(raised, c.error);
        if (c.error == 0) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), c.bits) << value;
        }
    }
}

constexpr ParseCase worked_examples[] = {
    {"36.6", bits_of(36.6)},
    {"-40", bits_of(-40.0)},
    {"12abc", bits_of(12.0)},
    {"1 2 3", bits_of(123.0)},        // blanks inside the number are skipped
    {".5", bits_of(0.5)},
    {"-.5", bits_of(-0.5)},
    {"+5", bits_of(5.0)},
    {"1.2.3", bits_of(1.2)},          // a second point ends the number
    {"1D2", bits_of(100.0)},
    {"98.6F", bits_of(98.6)},
    {"abc", bits_of(0.0)},
    {"", bits_of(0.0)},
    {"-0", bits_of(0.0)},             // every digit 0: +0 whatever the sign
    {"&H1A", bits_of(26.0)},
    {"5%", bits_of(5.0)},
    {"36,6", bits_of(36.0)},
    {"5.5%", 0, mismatch},
    {"2E308", 0, overflow},
    {"1E39", bits_of(1e39)},          // the store in single precision overflows, not the reader
    {"-1E-400", bits_of(-0.0)},
};

TEST_P(NumberParser, WorkedExamples) { check(a, worked_examples); }

constexpr ParseCase decimal_cases[] = {
    {"1e-45", bits_of(1e-45)},
    {"1e400", 0, overflow},           // the reader's own range test
    {"1E", bits_of(1.0)},             // a letter without digits is exponent 0
    {"1e+", bits_of(1.0)},
    {"1+5", bits_of(1.0)},            // a sign without the letter is no exponent
    {"1 E - 2", bits_of(0.01)},
    {"- 5", bits_of(-5.0)},
    {" \t\n7", bits_of(7.0)},
    {"\r7", bits_of(7.0)},            // carriage return counts as a blank inside the number
    {"007.50", bits_of(7.5)},
    {"0.000001234", bits_of(0.000001234)},
    {"123456789012345678901234567890", bits_of(1.2345678901234568e29)},  // 19 digits kept
    {"9007199254740993", bits_of(9007199254740992.0)},
    {"1E23", bits_of(1e23)},
    {"1E99999", 0, overflow},         // the exponent stops at 32767
    {"1E-99999", bits_of(0.0)},
    {"1E308", bits_of(1e308)},
    {"1.7976931348623157E308", 0x7FEFFFFFFFFFFFFF},
    // At the largest double but not yet rounded to it: tested before rounding.
    {"1.7976931348623158E308", 0, overflow},
    {"4.9E-324", 0x0000000000000001},
    {"2.4E-324", 0},                  // below half the smallest denormal
    {"1E-320", 0x00000000000007E8},
    {"2.2250738585072011E-308", 0x000FFFFFFFFFFFFF},
    {"-1E-345", bits_of(-0.0)},
    // Scaled in the order of the octal digits with the 64-bit constants, then rounded to a
    // double: not always the double nearest to the text.
    {"3.6171E-49", 0x35E0EA9DEC969D6B},
    {"5.505273E-218", 0x12D36F079A202680},
    {"8.93811E-141", 0x22DB3FA20B395ECF},
    {"5.42831E31", 0x468569313F463328},
};

TEST_P(NumberParser, DecimalForm) { check(a, decimal_cases); }

constexpr ParseCase radix_cases[] = {
    {"&HFFFF", bits_of(-1.0)},        // upper half zero: a signed 16-bit number
    {"&H7FFF", bits_of(32767.0)},
    {"&H8000", bits_of(-32768.0)},
    {"&H10000", bits_of(65536.0)},
    {"&HFFFFFFFF", bits_of(-1.0)},
    {"&h1a", bits_of(26.0)},
    {"&O17", bits_of(15.0)},
    {"&o17", bits_of(15.0)},
    {"&17", bits_of(15.0)},
    {"&18", bits_of(1.0)},            // 8 is not an octal digit
    {"&", bits_of(0.0)},
    {"&H", bits_of(0.0)},
    {"&H 1A", bits_of(0.0)},          // a blank ends a radix number
    {"  &H1A", bits_of(26.0)},
    {"&H-1", bits_of(-1.0)},
    {"&H-FFFF", bits_of(-65535.0)},
    {"&H-80000000", bits_of(-2147483648.0)},
    {"&H-", bits_of(0.0)},            // a sign and no digit: 0
    {"&H123456789", bits_of(591751049.0)},  // past 32 bits: the low 32 bits
    {"&H7FFF%", bits_of(32767.0)},
    {"&HFFFF%", 0, mismatch},         // the digits' value counts, not the result
    {"&H-8000%", bits_of(-32768.0)},
    {"&H-8001%", 0, mismatch},
    {"&H10000%", 0, mismatch},
    {"&H7FFFFFFF&", bits_of(2147483647.0)},
    {"&H80000000&", 0, mismatch},
    {"&H-80000000&", bits_of(-2147483648.0)},
    {"&H100000000&", 0, mismatch},
    {"&H1 %", bits_of(1.0)},          // no blanks skipped before a radix type character
    {"&H1@", bits_of(1.0)},
};

TEST_P(NumberParser, RadixForm) { check(a, radix_cases); }

constexpr ParseCase type_cases[] = {
    {"5!", bits_of(5.0)},
    {"5#", bits_of(5.0)},
    {"5 %", bits_of(5.0)},            // blanks before a decimal type character are skipped
    {"1.5%", 0, mismatch},
    {"5.%", 0, mismatch},             // a point makes it not whole
    {"5E0%", 0, mismatch},            // so does an exponent
    {"32767%", bits_of(32767.0)},
    {"32768%", 0, mismatch},
    {"-32768%", bits_of(-32768.0)},
    {"-32769%", 0, mismatch},
    {"%", bits_of(0.0)},
    {"5&", bits_of(5.0)},
    {"2147483647&", bits_of(2147483647.0)},
    {"2147483648&", 0, mismatch},
    {"-2147483648&", bits_of(-2147483648.0)},
    {"99999999999999999999999&", 0, mismatch},
    {"1.2345@", bits_of(1.2345)},
    {"1.23456@", 0, mismatch},
    {"1E2@", 0, mismatch},
    {"922337203685477.5807@", bits_of(922337203685477.5807)},
    {"922337203685477.5808@", 0, mismatch},
    {"-922337203685477.5808@", bits_of(-922337203685477.5808)},
    {"1E400%", 0, overflow},          // the value's range is tested first
    {"5$", bits_of(5.0)},             // not a type character: ignored
};

TEST_P(NumberParser, TypeCharacters) { check(a, type_cases); }

TEST_P(NumberParser, ExaminesAtMost255BytesFromTheNumber) {
    const std::string digits(255, '1');
    // The "%" stands beyond the bytes examined, so nothing checks the range.
    EXPECT_NO_THROW(parse_number(a, digits + "%"));
    EXPECT_NO_THROW(parse_number(a, std::string(10, ' ') + digits + "%"));
    try {
        parse_number(a, std::string(254, '1') + "%");
        ADD_FAILURE() << "no type mismatch";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, error::type_mismatch);
    }
    // The last digit examined still counts for the place of the point.
    EXPECT_EQ(parse_number(a, "1" + std::string(254, '0') + "0000"), 1e254);
}

TEST_P(NumberParser, ParsedValuesStoreInSinglePrecision) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, parse_number(a, "36.6"))), 0x42126666u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, parse_number(a, "1e-45"))), 0x00000001u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, parse_number(a, "3.4028235E38"))), 0x7F7FFFFFu);
    int raised = 0;
    try {
        store_single(a, parse_number(a, "1e39"));
    } catch (const RunTimeError& e) {
        raised = e.number;
    }
    EXPECT_EQ(raised, error::overflow);
}

// The scaling constants, recomputed with exact integers: 10^n, or 2^s / 10^n with s chosen
// to leave a quotient of about 66 bits, rounded to 64 bits.
Extended rounded_power_of_ten(int n) {
    using Big = std::vector<std::uint32_t>;  // binary, lowest word first
    auto times = [](Big& x, std::uint32_t f) {
        std::uint64_t carry = 0;
        for (auto& w : x) {
            const std::uint64_t t = std::uint64_t{w} * f + carry;
            w = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) x.push_back(static_cast<std::uint32_t>(carry));
    };
    auto bit_length = [](const Big& x) {
        return static_cast<int>(32 * (x.size() - 1)) + std::bit_width(x.back());
    };
    auto bit = [](const Big& x, int i) { return i >= 0 && (x[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1; };
    Big top;
    int scale = 0;      // the value is top x 2^scale, inexact below bit 0 when `inexact`
    bool inexact = false;
    if (n > 0) {
        top = {1};
        for (int i = 0; i < n; ++i) times(top, 10);
    } else {
        // floor(2^s / 10^|n|) by long division of 2^s in decimal digits: the dropped digits are
        // never all zero, so the quotient is inexact.
        const int s = 70 + (-n * 3322) / 1000;
        std::vector<int> decimal{1};  // lowest digit first
        for (int i = 0; i < s; ++i) {
            int carry = 0;
            for (auto& d : decimal) {
                const int t = d * 2 + carry;
                d = t % 10;
                carry = t / 10;
            }
            if (carry) decimal.push_back(carry);
        }
        top = {0};
        for (std::size_t i = decimal.size(); i-- > static_cast<std::size_t>(-n);) {
            times(top, 10);
            std::uint64_t carry = static_cast<std::uint64_t>(decimal[i]);
            for (auto& w : top) {
                const std::uint64_t t = w + carry;
                w = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            if (carry) top.push_back(static_cast<std::uint32_t>(carry));
        }
        scale = -s;
        inexact = true;
    }
    const int length = bit_length(top);
    std::uint64_t significand = 0;
    for (int i = length - 1; i >= length - 64; --i) significand = significand << 1 | bit(top, i);
    bool sticky = inexact;
    for (int i = length - 66; i >= 0 && !sticky; --i) sticky = bit(top, i);
    const bool round = bit(top, length - 65);
    if (round && (sticky || (significand & 1))) ++significand;  // never carries out here
    return {significand, static_cast<std::uint16_t>(scale + length - 1 + extended_bias)};
}

TEST(NumberParserConstants, PowersOfTenRoundedTo64Bits) {
    std::vector<int> exponents;
    for (int n = 1; n <= 7; ++n) exponents.push_back(n);
    for (int n = 8; n <= 56; n += 8) exponents.push_back(n);
    for (int n = 64; n <= 320; n += 64) exponents.push_back(n);
    for (int n : exponents) {
        for (int signed_n : {n, -n}) {
            SCOPED_TRACE(signed_n);
            const Extended want = rounded_power_of_ten(signed_n);
            const Extended got = power_of_ten_constant(signed_n);
            EXPECT_EQ(got.significand, want.significand);
            EXPECT_EQ(got.sign_exponent, want.sign_exponent);
        }
    }
}

}  // namespace
}  // namespace kx590
