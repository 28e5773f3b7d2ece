// The software engine gives the hardware engine's bits, error for error, on seeded random samples
// of everything a run computes: the operations, the stores, number parsing and the conversions.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// Bits of a result, or the error raised instead, in one comparable value.
struct Outcome {
    // 0 stands for a call that returned; errors are told apart by number alone, since low and high
    // stay 0 with them.
    int error = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (o.error) return out << "error " << o.error;
    return out << std::hex << o.high << ':' << o.low;
}

template <class F>
Outcome outcome_of(F&& f) {
    try {
        // const auto makes decltype(value) a const type, so the comparisons below must name const
        // types; without the const a float would fall to the last branch and lose its fraction.
        const auto value = f();
        if constexpr (std::is_same_v<decltype(value), const Extended>) {
            return {0, value.significand, value.sign_exponent};
        } else if constexpr (std::is_same_v<decltype(value), const float>) {
            // Bits are compared, not values, so that +0 and -0 count as different: as floats they
            // would be equal.
            return {0, std::bit_cast<std::uint32_t>(value), 0};
        } else if constexpr (std::is_same_v<decltype(value), const double>) {
            return {0, std::bit_cast<std::uint64_t>(value), 0};
        } else {
            return {0, static_cast<std::uint64_t>(value), 0};
        }
    } catch (const RunTimeError& e) {
        return {e.number, 0, 0};
    }
}

class EngineAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a hardware engine arithmetic_engine(false) gives the software one, and each
        // comparison would be of that engine with itself.
        if (!hardware_arithmetic_available()) GTEST_SKIP() << "no hardware engine on this host";
    }

    // Runs f on both engines; true when they agree. `what` names the case for a failure.
    template <class F, class W>
    bool agree(F&& f, W&& what) {
        // f runs twice, software first, so it must not draw random numbers itself: the two engines
        // would get different inputs. An error is an outcome like a value, and both engines have
        // to raise the same one.
        const Outcome soft = outcome_of([&] { return f(software); });
        const Outcome hard = outcome_of([&] { return f(hardware); });
        if (soft == hard) return true;
        ADD_FAILURE() << what() << ": software " << soft << ", hardware " << hard;
        return false;
    }

    const Arithmetic& software = arithmetic_engine(true);
    const Arithmetic& hardware = arithmetic_engine(false);
    // gtest makes a new fixture for each test, so each starts from this seed and its samples do
    // not depend on which tests ran before it.
    std::mt19937_64 random{0x590};
};

std::string hex(Extended x) {
    std::ostringstream out;
    out << std::hex << x.sign_exponent << ':' << x.significand;
    return out.str();
}

// Mostly ordinary magnitudes, with enough values at the ends of the range, denormals, zeros and
// infinities to reach overflow, underflow and the special rules.
Extended random_extended(std::mt19937_64& random) {
    const auto pick = random() % 16;
    const auto sign = static_cast<std::uint16_t>((random() & 1) << 15);
    // Bit 63 is the explicit leading 1 of an extended number. A nonzero exponent without it is an
    // unnormal, which the engines refuse as an operand.
    std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    int exponent;
    if (pick == 0) return {0, sign};
    if (pick == 1) return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    if (pick == 2) {
        exponent = 0;
        // A shift of 1 to 63 clears bit 63 but never every bit, so the result is a true denormal:
        // a shift of 63 leaves 1, the smallest.
        significand >>= 1 + random() % 63;
    } else if (pick == 3) {
        exponent = static_cast<int>(1 + random() % 80);
    } else if (pick == 4) {
        exponent = static_cast<int>(0x7FFE - random() % 80);
    } else if (pick == 5) {
        // Short significands make exact results and ties.
        significand &= ~std::uint64_t{0} << (random() % 64);
        exponent = static_cast<int>(16383 - 40 + random() % 80);
    } else {
        exponent = static_cast<int>(16383 - 1100 + random() % 2200);
    }
    return {significand, static_cast<std::uint16_t>(sign | exponent)};
}

TEST_F(EngineAgreement, Operations) {
    int disagreements = 0;
    for (int i = 0; i < 200000 && disagreements < 10; ++i) {
        Extended x = random_extended(random);
        Extended y = random_extended(random);
        // Near neighbours for cancellation.
        if (i % 7 == 0) y = {x.significand ^ (random() & 0xFFFF), static_cast<std::uint16_t>(x.sign_exponent ^ (random() & 0x8001))};
        const auto what = [&] { return hex(x) + " " + hex(y); };
        disagreements += !agree([&](const Arithmetic& a) { return a.add(x, y); }, [&] { return "add " + what(); });
        disagreements += !agree([&](const Arithmetic& a) { return a.sub(x, y); }, [&] { return "sub " + what(); });
        disagreements += !agree([&](const Arithmetic& a) { return a.mul(x, y); }, [&] { return "mul " + what(); });
        disagreements += !agree([&](const Arithmetic& a) { return a.div(x, y); }, [&] { return "div " + what(); });
    }
}

TEST_F(EngineAgreement, Stores) {
    int disagreements = 0;
    for (int i = 0; i < 200000 && disagreements < 10; ++i) {
        Extended x = random_extended(random);
        // Exponents around the single and double ranges, where the stores round, underflow
        // and overflow.
        const int centre = i % 4 == 0 ? 16383 - 140 : i % 4 == 1 ? 16383 + 127
                         : i % 4 == 2 ? 16383 - 1060 : 16383 + 1023;
        if (i % 2 == 0) {
            x.sign_exponent = static_cast<std::uint16_t>((x.sign_exponent & 0x8000) | (centre - 12 + random() % 24));
            // x may have been drawn as zero or a denormal; with its new exponent it needs bit 63,
            // or it would be an unnormal.
            x.significand |= std::uint64_t{1} << 63;
            // A normal single drops the low 40 bits and a normal double the low 11. Clearing the
            // low 39, with bit 39 set, leaves exactly half a place of a single: a tie.
            if (random() & 1) x.significand &= ~std::uint64_t{0} << (random() % 48);  // ties
        }
        const auto what = [&] { return hex(x); };
        disagreements += !agree([&](const Arithmetic& a) { return store_single(a, x); }, [&] { return "single " + what(); });
        disagreements += !agree([&](const Arithmetic& a) { return store_double(a, x); }, [&] { return "double " + what(); });
        disagreements += !agree([&](const Arithmetic& a) { return a.to_int64(x); }, [&] { return "int64 " + what(); });
        // Doubles around the single range, as the parser hands them over.
        const auto bits = (random() & 0x800FFFFFFFFFFFFF) | ((1023 - 160 + random() % 300) << 52);
        // The biased exponent in bits runs from 863 to 1162, so d lies from 2^-160 to just below
        // 2^140 in magnitude, past both ends of the single range, 2^-149 to 2^128.
        const double d = std::bit_cast<double>(bits);
        if (d == d) {
            disagreements += !agree([&](const Arithmetic& a) { return store_single(a, d); },
                                    [&] { return "double to single " + std::to_string(bits); });
        }
        // The shift spreads the magnitudes from 64 bits down to 1; a negative number comes only
        // from a shift of 0 with the top bit set.
        const auto i64 = static_cast<std::int64_t>(random() >> (random() % 64));
        disagreements += !agree([&](const Arithmetic& a) { return a.from_int64(i64); }, [&] { return "from int64 " + std::to_string(i64); });
    }
}

// A number as a user might type it, now and then with what the rules also allow.
std::string random_number_text(std::mt19937_64& random) {
    static constexpr const char* tails[] = {"", "", "", "", "", "", "#", "!", "%", "&", "@", " x", ".5", "e"};
    std::string text;
    if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
    // Up to 23 digits on each side is more than a double can hold, so parsing often has to round;
    // 0 gives a text that may start at the point or be empty.
    const int before = static_cast<int>(random() % 24);
    const int after = static_cast<int>(random() % 24);
    for (int i = 0; i < before; ++i) text += static_cast<char>('0' + random() % 10);
    if (random() % 2) {
        text += '.';
        for (int i = 0; i < after; ++i) text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2) {
        text += "EeDd"[random() % 4];
        if (random() % 2) text += random() % 2 ? '-' : '+';
        const int reach = random() % 8 == 0 ? 4 : 3;
        text += std::to_string(random() % (reach == 4 ? 40000 : 400));
    }
    // The + 1 allows a blank at the very end and keeps the modulus from being 0 when text is
    // empty.
    if (random() % 20 == 0) text.insert(random() % (text.size() + 1), " ");
    return text + tails[random() % std::size(tails)];
}

TEST_F(EngineAgreement, NumberParsing) {
    int disagreements = 0;
    for (int i = 0; i < 200000 && disagreements < 10; ++i) {
        const std::string text = random_number_text(random);
        double value = 0;
        // The assignment inside the lambda keeps the parsed value for the store below. If both
        // engines raise the same error it stays 0, and the store is then tested with 0.
        const bool parsed = agree([&](const Arithmetic& a) { return value = parse_number(a, text); },
                                  [&] { return text; });
        disagreements += !parsed;
        if (parsed) {
            disagreements += !agree([&](const Arithmetic& a) { return store_single(a, value); },
                                    [&] { return "stored " + text; });
        }
    }
}

TEST_F(EngineAgreement, Conversions) {
    int disagreements = 0;
    for (int i = 0; i < 100000 && disagreements < 10; ++i) {
        auto bits = static_cast<std::uint32_t>(random());
        // Half the sample at the magnitudes people type, the rest anywhere.
        if (i % 2 == 0) bits = (bits & 0x807FFFFF) | ((0x70 + random() % 32) << 23);
        // For even i the biased exponent is 0x70 to 0x8F, so t lies from 2^-15 to just below 2^17
        // in magnitude.
        const float t = std::bit_cast<float>(bits);
        if (t != t) continue;
        for (int number = 1; number <= conversion_count; ++number) {
            disagreements += !agree([&](const Arithmetic& a) { return convert_temperature(a, number, t); },
                                    [&] { return std::to_string(number) + " " + std::to_string(bits); });
        }
    }
}

}  // namespace
}  // namespace kx590
