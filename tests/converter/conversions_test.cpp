// The twelve conversions on each engine: the worked examples, where each step is stored, and
// the overflow of an enlarging conversion from an input within range.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "runtime/arithmetic.hpp"
#include "tests/support/arithmetic_engines.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

using test::engines;

class Conversions : public ::testing::TestWithParam<const Arithmetic*> {
protected:
    const Arithmetic& a = *GetParam();

    // The error a conversion raises, 0 when it returns.
    int error_of(int number, float t) {
        try {
            convert_temperature(a, number, t);
        } catch (const RunTimeError& e) {
            return e.number;
        }
        return 0;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, Conversions, ::testing::ValuesIn(engines()),
                         [](const auto& info) { return std::string(info.param->name()); });

float single(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct ConversionCase {
    int number;
    float input;      // as the dialogue holds it: the typed value stored in single precision
    double result;    // the stored single, exactly
};

const ConversionCase worked_examples[] = {
    {1, 0.0f, 273.1600036621094},
    {1, -273.16f, 0},
    {2, 100.0f, 211.99998474121094},   // the single 5/9, not 1.8
    {2, 36.6f, 97.87999725341797},
    {2, -40.0f, -39.999996185302734},
    {3, 100.0f, 80},
    {4, 0.0f, -273.1600036621094},
    {5, 0.0f, -459.68798828125},       // 273.16, not 273.15
    {6, 373.16f, 80},
    {7, 98.6f, 37},
    {7, 212.0f, 100.00000762939453},
    {8, 212.0f, 373.1600036621094},
    {9, 212.0f, 80.00000762939453},    // the Celsius value 100.00000762939453 is stored first
    {10, 80.0f, 100},
    {11, 0.0f, 273.1600036621094},
    {12, 80.0f, 211.99998474121094},
};

TEST_P(Conversions, WorkedExamples) {
    for (const auto& c : worked_examples) {
        SCOPED_TRACE(c.number);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(bits(convert_temperature(a, c.number, c.input)), bits(static_cast<float>(c.result)));
        // The worked results are singles.
        EXPECT_EQ(static_cast<double>(static_cast<float>(c.result)), c.result);
    }
}

// Inputs where rounding between the two operations of a step would change the result: the
// step keeps the extended value and rounds once.
TEST_P(Conversions, OneStepRoundsOnce) {
    struct Case {
        int number;
        std::uint32_t input, once, twice;
    };
    const Case cases[] = {
        {2, 0xC29AAB02, 0xC2D66703, 0xC2D66702},  // t / ratio + 32
        {2, 0x42013C6A, 0x42B44FF9, 0x42B44FF8},
        {7, 0xC198F7CF, 0xC1E33457, 0xC1E33458},  // (t - 32) x ratio
        {7, 0xC221872B, 0xC220D951, 0xC220D952},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(bits(convert_temperature(a, c.number, single(c.input))), c.once);
        EXPECT_NE(c.once, c.twice);
    }
}

TEST_P(Conversions, ThroughCelsiusInTwoStoredSteps) {
    const float t = single(0xC198F7CF);
    const float celsius = convert_temperature(a, 7, t);
    // Entries 8 and 9 start from the stored result of entry 7, as 11 and 12 from that of 10.
    EXPECT_EQ(bits(convert_temperature(a, 8, t)), bits(convert_temperature(a, 1, celsius)));
    EXPECT_EQ(bits(convert_temperature(a, 9, t)), bits(convert_temperature(a, 3, celsius)));
    const float reaumur = single(0x42F6E9E0);
    const float from_reaumur = convert_temperature(a, 10, reaumur);
    EXPECT_EQ(bits(convert_temperature(a, 11, reaumur)), bits(convert_temperature(a, 1, from_reaumur)));
    EXPECT_EQ(bits(convert_temperature(a, 12, reaumur)), bits(convert_temperature(a, 2, from_reaumur)));
    const float kelvin = single(0x43BA947B);
    const float from_kelvin = convert_temperature(a, 4, kelvin);
    EXPECT_EQ(bits(convert_temperature(a, 5, kelvin)), bits(convert_temperature(a, 2, from_kelvin)));
    EXPECT_EQ(bits(convert_temperature(a, 6, kelvin)), bits(convert_temperature(a, 3, from_kelvin)));
}

TEST_P(Conversions, TypedValuesAtTheTopOfTheRange) {
    const float typed = store_single(a, parse_number(a, "3e38"));
    EXPECT_EQ(error_of(1, typed), 0);                 // a result line
    EXPECT_EQ(error_of(2, typed), error::overflow);   // the stored result is too large
    const float largest = single(0x7F7FFFFF);
    EXPECT_EQ(bits(convert_temperature(a, 3, largest)), 0x7F4CCCCCu);
    EXPECT_EQ(bits(convert_temperature(a, 4, largest)), 0x7F7FFFFFu);
    for (int number : {2, 5, 10, 11, 12}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(error_of(number, largest), error::overflow);
    }
    EXPECT_EQ(error_of(7, -largest), 0);
    EXPECT_EQ(error_of(6, -largest), 0);
}

TEST_P(Conversions, OverflowBoundaryOfEnlargingEntries) {
    // Entry 10: t x 1.25 is exact in extended; the store overflows from 2^128 - 2^103 up.
    EXPECT_EQ(bits(convert_temperature(a, 10, single(0x7F4CCCCC))), 0x7F7FFFFFu);
    EXPECT_EQ(error_of(10, single(0x7F4CCCCD)), error::overflow);
    EXPECT_EQ(error_of(10, single(0xFF4CCCCD)), error::overflow);
    // Entry 2: 0x7F0E38E4 is 2^128 times the ratio, so the quotient is 2^128.
    EXPECT_EQ(bits(convert_temperature(a, 2, single(0x7F0E38E3))), 0x7F7FFFFEu);
    EXPECT_EQ(error_of(2, single(0x7F0E38E4)), error::overflow);
}

TEST_P(Conversions, NoRangeCheckBelowAbsoluteZero) {
    EXPECT_EQ(bits(convert_temperature(a, 4, -1000.0f)), bits(-1273.16f));
    EXPECT_EQ(bits(convert_temperature(a, 3, single(0x00000005))), 0x00000004u);  // a denormal
}

TEST(ConversionTable, ScalesInTheMenusOrder) {
    const Scale order[] = {Scale::celsius, Scale::kelvin, Scale::fahrenheit, Scale::reaumur};
    int number = 1;
    for (Scale source : order) {
        for (Scale target : order) {
            if (target == source) continue;
            SCOPED_TRACE(number);
            EXPECT_EQ(conversion_table[static_cast<std::size_t>(number - 1)].number, number);
            EXPECT_EQ(source_scale(number), source);
            EXPECT_EQ(target_scale(number), target);
            ++number;
        }
    }
    EXPECT_EQ(number, 13);
}

TEST(ConversionTable, ConstantsByTheirBits) {
    EXPECT_EQ(static_cast<double>(single(kelvin_offset_bits)), 273.1600036621094);
    EXPECT_EQ(static_cast<double>(single(fahrenheit_ratio_bits)), 0.5555555820465088);
    EXPECT_EQ(single(fahrenheit_offset_bits), 32.0f);
    EXPECT_EQ(single(reaumur_ratio_bits), 1.25f);
}

TEST(ConversionTable, NumbersOutsideTheMenuAreAnIllegalFunctionCall) {
    for (int number : {0, 13, -1}) {
        try {
            convert_temperature(arithmetic_engine(true), number, 1.0f);
            ADD_FAILURE() << number;
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number, error::illegal_function_call);
        }
    }
}

}  // namespace
}  // namespace kx590
