// The arithmetic mode on each engine of this host: rounding of operations and stores, the
// masked and the enabled exceptions.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/arithmetic.hpp"
#include "tests/support/arithmetic_engines.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

using test::engines;

// The error a call raises, 0 when it returns.
template <class F>
int error_of(F&& f) {
    // The call's result is dropped, so callers that need it assign it inside the lambda; when the
    // call throws, that assignment does not happen and their variable keeps its first value.
    try {
        f();
    } catch (const RunTimeError& e) {
        return e.number;
    }
    return 0;
}

constexpr Extended ext(std::uint64_t significand, std::uint16_t sign_exponent) {
    return {significand, sign_exponent};
}

// Bit 63 is the explicit leading 1 and the exponent is biased by 0x3FFF, so this pair is 1.0 x
// 2^0; 0x8000 in the second number is the sign.
constexpr Extended one = ext(0x8000000000000000, 0x3FFF);
constexpr Extended zero = ext(0, 0);
constexpr Extended minus_zero = ext(0, 0x8000);
constexpr Extended infinity = ext(0x8000000000000000, 0x7FFF);
constexpr Extended largest = ext(0xFFFFFFFFFFFFFFFF, 0x7FFE);
constexpr Extended smallest_normal = ext(0x8000000000000000, 0x0001);
// 2^n.
constexpr Extended power_of_two(int n) {
    // The result is a normal number only for n from -16382 to 16383; outside that, the cast would
    // put a wrong pattern in the field. For n = -149 the field is 16383 - 149 = 0x3F6A.
    return ext(0x8000000000000000, static_cast<std::uint16_t>(n + extended_bias));
}

class ArithmeticTest : public ::testing::TestWithParam<const Arithmetic*> {
protected:
    const Arithmetic& a = *GetParam();
};

// Each TEST_P below runs once for each engine of engines(). The engine's name becomes part of the
// test name, so it has to be unique and made of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Engines, ArithmeticTest, ::testing::ValuesIn(engines()),
                         [](const auto& info) { return std::string(info.param->name()); });

TEST(ArithmeticEngines, SoftwareOnRequestHardwareOnX86) {
    EXPECT_EQ(arithmetic_engine(true).name(), "software");
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(hardware_arithmetic_available());
    EXPECT_EQ(arithmetic_engine(false).name(), "hardware");
#else
    EXPECT_EQ(arithmetic_engine(false).name(), "software");
#endif
}

// The 64-bit significand has room for every bit of a float, a double and a 64-bit integer, so no
// load rounds. A NaN is refused at the load, under the overflow number.
TEST_P(ArithmeticTest, LoadsAreExact) {
    EXPECT_EQ(a.from_single(1.0f), one);
    EXPECT_EQ(a.from_single(-0.0f), minus_zero);
    EXPECT_EQ(a.from_single(std::bit_cast<float>(0x00000001u)), power_of_two(-149));  // denormal
    EXPECT_EQ(a.from_single(std::bit_cast<float>(0x7F7FFFFFu)), ext(0xFFFFFF0000000000, 0x407E));
    EXPECT_EQ(a.from_single(std::numeric_limits<float>::infinity()), infinity);
    EXPECT_EQ(a.from_double(std::bit_cast<double>(std::uint64_t{1})), power_of_two(-1074));
    // The double nearest 0.1 has 53 bits; the load adds 11 zero bits and does not restore 1/10,
    // which would end in CCCD.
    EXPECT_EQ(a.from_double(0.1), ext(0xCCCCCCCCCCCCD000, 0x3FFB));
    // The magnitude 2^63 does not fit a signed 64-bit integer, so an engine that negated the input
    // as signed would overflow here.
    EXPECT_EQ(a.from_int64(std::numeric_limits<std::int64_t>::min()), ext(0x8000000000000000, 0xC03E));
    EXPECT_EQ(a.from_int64(-3), ext(0xC000000000000000, 0xC000));
    EXPECT_EQ(a.from_int64(0), zero);
    EXPECT_EQ(a.from_uint64(~std::uint64_t{0}), ext(0xFFFFFFFFFFFFFFFF, 0x403E));
    EXPECT_EQ(error_of([&] { a.from_single(std::numeric_limits<float>::quiet_NaN()); }), error::overflow);
    EXPECT_EQ(error_of([&] { a.from_double(std::numeric_limits<double>::quiet_NaN()); }), error::overflow);
}

TEST_P(ArithmeticTest, ConstantsBuiltFromSingleBitsMatchTheLoad) {
    std::uint32_t bits = 1;
    for (int i = 0; i < 20000; ++i, bits = bits * 1664525u + 1013904223u) {
        for (std::uint32_t b : {bits & 0x807FFFFFu, bits}) {  // a denormal, and anything
            // An exponent field of all ones is an infinity or a NaN, and from_single would raise
            // an error on a NaN.
            if ((b & 0x7F800000u) == 0x7F800000u) continue;
            // ASSERT ends the test at the first mismatch, so a wrong conversion does not print up
            // to 40000 failures.
            ASSERT_EQ(extended_from_single_bits(b), a.from_single(std::bit_cast<float>(b))) << b;
        }
    }
}

enum class Op { add, sub, mul, div };

struct OpCase {
    const char* why;
    Op op;
    Extended x, y;
    Extended result;  // when error is 0
    int error;
};

Extended apply(const Arithmetic& a, Op op, Extended x, Extended y) {
    switch (op) {
    case Op::add: return a.add(x, y);
    case Op::sub: return a.sub(x, y);
    case Op::mul: return a.mul(x, y);
    case Op::div: return a.div(x, y);
    }
    return {};
}

// The last place of 1 is worth 2^-63, so adding 2^-64 is exactly half a place: 1 has an even last
// bit and stays, while 0x8000000000000001 is odd and goes up to 0x8000000000000002. Just below 1
// the places are half as large, 2^-64. Taking away a little more than 2^-65 therefore gives
// 0xFFFFFFFFFFFFFFFF with exponent 0x3FFE, but an engine that lost the lowest bits would see a tie
// and answer 1.
const OpCase op_cases[] = {
    {"1 + 2^-64 is a tie: stays at the even 1", Op::add, one, power_of_two(-64), one, 0},
    {"tie from an odd last bit rounds up", Op::add, ext(0x8000000000000001, 0x3FFF), power_of_two(-64),
     ext(0x8000000000000002, 0x3FFF), 0},
    {"just above the tie rounds up", Op::add, one, ext(0x8000000000000001, 0x3FBF),
     ext(0x8000000000000001, 0x3FFF), 0},
    {"far below the last place", Op::sub, one, power_of_two(-200), one, 0},
    {"just over half a place below 1: the dropped bits count", Op::sub, one,
     ext(0x8000000000000001, 0x3FBE), ext(0xFFFFFFFFFFFFFFFF, 0x3FFE), 0},
    {"0.1 + 0.2 of doubles is exact here", Op::add, ext(0xCCCCCCCCCCCCD000, 0x3FFB),
     ext(0xCCCCCCCCCCCCD000, 0x3FFC), ext(0x9999999999999C00, 0x3FFD), 0},
    {"x - x is +0", Op::sub, one, one, zero, 0},
    {"-0 + -0 is -0", Op::add, minus_zero, minus_zero, minus_zero, 0},
    {"+0 + -0 is +0", Op::add, zero, minus_zero, zero, 0},
    {"signs of a product", Op::mul, zero, negate(one), minus_zero, 0},
    {"a product's lowest bit breaks what would be a tie", Op::mul, ext(0xA16363698B529B4B, 0x3FFF),
     ext(0xD4E86F448E309663, 0x3FFF), ext(0x8638D68ACF2B997F, 0x4000), 0},
    {"1/3", Op::div, one, ext(0xC000000000000000, 0x4000), ext(0xAAAAAAAAAAAAAAAB, 0x3FFD), 0},
    {"2/3", Op::div, power_of_two(1), ext(0xC000000000000000, 0x4000), ext(0xAAAAAAAAAAAAAAAB, 0x3FFE), 0},
    {"1/10", Op::div, one, ext(0xA000000000000000, 0x4002), ext(0xCCCCCCCCCCCCCCCD, 0x3FFB), 0},
    {"0.1 of a double times 10", Op::mul, ext(0xCCCCCCCCCCCCD000, 0x3FFB), ext(0xA000000000000000, 0x4002),
     ext(0x8000000000000200, 0x3FFF), 0},
    {"100 / single 5/9", Op::div, ext(0xC800000000000000, 0x4005), ext(0x8E38E40000000000, 0x3FFE),
     ext(0xB3FFFF7000007333, 0x4006), 0},
    {"underflow is masked: a denormal", Op::mul, smallest_normal, negate(power_of_two(-10)),
     ext(0x0020000000000000, 0x8000), 0},
    {"below the smallest denormal: zero", Op::mul, smallest_normal, power_of_two(-70), zero, 0},
    {"a denormal operand", Op::add, ext(0x0000000000000001, 0), ext(0x0000000000000001, 0),
     ext(0x0000000000000002, 0), 0},
    {"infinity plus a number", Op::add, infinity, one, infinity, 0},
    {"infinity over zero is infinity", Op::div, infinity, zero, infinity, 0},
    {"a number over infinity", Op::div, one, infinity, zero, 0},
    {"zero divide", Op::div, one, zero, {}, error::division_by_zero},
    {"zero divide, negative zero", Op::div, negate(one), minus_zero, {}, error::division_by_zero},
    {"0/0 is invalid", Op::div, zero, zero, {}, error::overflow},
    {"infinity - infinity is invalid", Op::sub, infinity, infinity, {}, error::overflow},
    {"infinity x 0 is invalid", Op::mul, infinity, zero, {}, error::overflow},
    {"infinity / infinity is invalid", Op::div, infinity, negate(infinity), {}, error::overflow},
    {"overflow of the extended range", Op::mul, largest, power_of_two(1), {}, error::overflow},
    {"overflow by rounding up", Op::add, largest, ext(0x8000000000000000, 0x7FBE), {}, error::overflow},
    {"a NaN operand", Op::add, one, ext(0xC000000000000000, 0x7FFF), {}, error::overflow},
    {"an unnormal operand", Op::mul, one, ext(0x4000000000000000, 0x3FFF), {}, error::overflow},
};

TEST_P(ArithmeticTest, Operations) {
    for (const auto& c : op_cases) {
        SCOPED_TRACE(c.why);
        Extended got{};
        // The error is checked for the good cases too, where it must be 0, so an unexpected error
        // is reported by its number.
        EXPECT_EQ(error_of([&] { got = apply(a, c.op, c.x, c.y); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.result);
        }
    }
}

struct StoreCase {
    const char* why;
    Extended value;
    std::uint32_t bits;  // when error is 0
    int error;
};

// 2^128 - 2^103, halfway between the largest single and 2^128: the least value that overflows.
constexpr Extended single_boundary = ext(0xFFFFFF8000000000, 0x407E);

// A single keeps the top 24 bits. At the boundary the dropped part, 0x8000000000, is exactly half
// a place and the last kept bit is odd, so the tie goes up to 2^128, out of range; 0x7FFFFFFFFF is
// less than half and still gives the largest single. Below 2^-126 the place is fixed at 2^-149:
// 0xFFFFFF0000000000 with 0x3F80 is 2^-126 - 2^-150, halfway again, and rounds up to the smallest
// normal, 0x00800000.
const StoreCase single_cases[] = {
    {"largest single", ext(0xFFFFFF0000000000, 0x407E), 0x7F7FFFFF, 0},
    {"just below the overflow boundary", ext(0xFFFFFF7FFFFFFFFF, 0x407E), 0x7F7FFFFF, 0},
    {"the overflow boundary", single_boundary, 0, error::overflow},
    {"the boundary, negative", negate(single_boundary), 0, error::overflow},
    {"just above the boundary", ext(0xFFFFFF8000000001, 0x407E), 0, error::overflow},
    {"2^128", power_of_two(128), 0, error::overflow},
    {"1E39", ext(0xBC143FA4E250EB31, 0x4080), 0, error::overflow},
    {"smallest denormal", power_of_two(-149), 0x00000001, 0},
    {"half the smallest denormal: tie to even zero", power_of_two(-150), 0x00000000, 0},
    {"just above that half", ext(0x8000000000000001, 0x3F69), 0x00000001, 0},
    {"1.5 times the smallest: tie to even 2", ext(0xC000000000000000, 0x3F6A), 0x00000002, 0},
    {"rounds up out of the denormals", ext(0xFFFFFF0000000000, 0x3F80), 0x00800000, 0},
    {"a negative denormal", negate(power_of_two(-140)), 0x80000200, 0},
    {"far below: signed zero", negate(power_of_two(-1000)), 0x80000000, 0},
    {"1/3", ext(0xAAAAAAAAAAAAAAAB, 0x3FFD), 0x3EAAAAAB, 0},
    {"negative zero", minus_zero, 0x80000000, 0},
    {"an infinity is stored as it is", infinity, 0x7F800000, 0},
    {"a NaN", ext(0xC000000000000000, 0x7FFF), 0, error::overflow},
};

TEST_P(ArithmeticTest, StoreSingle) {
    for (const auto& c : single_cases) {
        SCOPED_TRACE(c.why);
        float got = 0;
        EXPECT_EQ(error_of([&] { got = store_single(a, c.value); }), c.error);
        if (c.error == 0) {
            // The bits tell -0 from +0, which compare equal as floats.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), c.bits);
        }
    }
}

// Here store_single gets a double, as from the number parser. 1e-45 is below the smallest
// denormal, about 1.4e-45, but over half of it, so it rounds up to it without an error; 1e39 is
// above the limit near 3.4e38.
TEST_P(ArithmeticTest, StoreSingleOfParsedDoubles) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, 1e-45)), 0x00000001u);  // no error
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, 36.6)), 0x42126666u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store_single(a, 3e38)), 0x7F61B1E6u);
    EXPECT_EQ(error_of([&] { store_single(a, 1e39); }), error::overflow);
}

struct DoubleCase {
    const char* why;
    Extended value;
    std::uint64_t bits;
    int error;
};

// A normal double drops the low 11 bits, so one place is 0x800 and half a place 0x400. 0x400 alone
// is a tie and goes down to the even 0; 0xC00 is one place and a half, and goes up to the even 2,
// hence the bits ending in 2.
const DoubleCase double_cases[] = {
    {"largest double", ext(0xFFFFFFFFFFFFF800, 0x43FE), 0x7FEFFFFFFFFFFFFF, 0},
    {"just below the overflow boundary", ext(0xFFFFFFFFFFFFFBFF, 0x43FE), 0x7FEFFFFFFFFFFFFF, 0},
    {"2^1024 - 2^970 overflows", ext(0xFFFFFFFFFFFFFC00, 0x43FE), 0, error::overflow},
    {"smallest denormal", power_of_two(-1074), 0x0000000000000001, 0},
    {"half of it: zero", power_of_two(-1075), 0, 0},
    {"1/10", ext(0xCCCCCCCCCCCCCCCD, 0x3FFB), 0x3FB999999999999A, 0},
    {"tie to even", ext(0x8000000000000400, 0x3FFF), 0x3FF0000000000000, 0},
    {"tie to even, odd below", ext(0x8000000000000C00, 0x3FFF), 0x3FF0000000000002, 0},
};

TEST_P(ArithmeticTest, StoreDouble) {
    for (const auto& c : double_cases) {
        SCOPED_TRACE(c.why);
        double got = 0;
        EXPECT_EQ(error_of([&] { got = store_double(a, c.value); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), c.bits);
        }
    }
}

TEST_P(ArithmeticTest, ToInt64RoundsToEvenAndChecksRange) {
    struct Case {
        Extended value;
        std::int64_t whole;
        int error;
    };
    // Halves go to the even neighbour: 2.5 to 2, but 3.5 to 4. The range has to be judged after
    // rounding: 2^63 - 0.5 is inside it before, but rounds to 2^63 and is refused. -2^63 is
    // accepted, as the negative side reaches one further.
    const Case cases[] = {
        {ext(0xA000000000000000, 0x4000), 2, 0},                                  // 2.5
        {ext(0xE000000000000000, 0x4000), 4, 0},                                  // 3.5
        {ext(0xA000000000000000, 0xC000), -2, 0},                                 // -2.5
        {power_of_two(-1), 0, 0},                                                 // 0.5
        {power_of_two(-100), 0, 0},
        {ext(0x8000000000000000, 0xC03E), std::numeric_limits<std::int64_t>::min(), 0},
        {ext(0xFFFFFFFFFFFFFFFE, 0x403D), std::numeric_limits<std::int64_t>::max(), 0},
        {power_of_two(63), 0, error::overflow},
        {ext(0xFFFFFFFFFFFFFFFF, 0x403D), 0, error::overflow},  // 2^63 - 0.5 rounds up to 2^63
        {infinity, 0, error::overflow},
    };
    for (const auto& c : cases) {
        std::int64_t got = 0;
        EXPECT_EQ(error_of([&] { got = a.to_int64(c.value); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.whole);
        }
    }
}

}  // namespace
}  // namespace kx590
