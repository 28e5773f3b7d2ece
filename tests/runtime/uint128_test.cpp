// The two-word integer against the compiler's own 128-bit one on seeded random operands, the
// division's correction steps and the carries included; a few products and quotients worked by
// hand stand for the targets that have no 128-bit type to compare with.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/uint128.hpp"

namespace kx590 {
namespace {

using u64 = std::uint64_t;

TEST(Uint128, ProductsAndQuotientsWorkedByHand) {
    constexpr u64 all = ~u64{0};
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1
    EXPECT_EQ(Uint128::product(all, all), (Uint128{all - 1, 1}));
    EXPECT_EQ(Uint128::product(u64{1} << 63, 2), (Uint128{1, 0}));
    EXPECT_EQ(Uint128::product(0xFFFFFFFF, 0xFFFFFFFF), Uint128{0xFFFFFFFE00000001});
    // The largest quotient and a divisor just over half the base, where estimates run high.
    const auto d = Uint128{all - 1, 1}.divided_by(all);
    EXPECT_EQ(d.quotient, Uint128{all});
    EXPECT_EQ(d.remainder, 0u);
    const auto e = Uint128{0x8000000000000000, 0}.divided_by(0x8000000000000001);
    EXPECT_EQ(e.quotient, Uint128{0xFFFFFFFFFFFFFFFE});
    EXPECT_EQ(e.remainder, 2u);
    const auto f = Uint128{5, 7}.divided_by(1);
    EXPECT_EQ(f.quotient, (Uint128{5, 7}));
    EXPECT_EQ(f.remainder, 0u);
    EXPECT_EQ(Uint128{}.bit_length(), 0);
    EXPECT_EQ(Uint128{1}.bit_length(), 1);
    EXPECT_EQ((Uint128{1} << 127).bit_length(), 128);
}

TEST(Uint128, CarriesAndBorrowsCrossTheWords) {
    constexpr u64 all = ~u64{0};
    EXPECT_EQ(Uint128{all} + 1, (Uint128{1, 0}));
    EXPECT_EQ((Uint128{1, 0}) - 1, Uint128{all});
    Uint128 x{all};
    EXPECT_EQ(++x, (Uint128{1, 0}));
    EXPECT_LT(Uint128{all}, (Uint128{1, 0}));
    EXPECT_GT((Uint128{1, 0}), (Uint128{0, all}));
}

#ifdef __SIZEOF_INT128__
__extension__ using Native = unsigned __int128;

Native native(Uint128 x) { return Native{x.high()} << 64 | x.low(); }

// Operands of every size: whole words, short ones, and runs of ones and zeros at the top.
u64 operand(std::mt19937_64& random) {
    const u64 v = random();
    switch (random() % 4) {
    case 0: return v >> (random() % 64);
    case 1: return v | (~u64{0} << (random() % 64));
    case 2: return (u64{1} << 63) + (v >> (1 + random() % 63));
    default: return v;
    }
}

TEST(Uint128, AgreesWithTheCompilersType) {
    std::mt19937_64 random(590);
    for (int i = 0; i < 200000; ++i) {
        const u64 a = operand(random), b = operand(random), c = operand(random);
        const Uint128 x{a, b};
        const Uint128 y{operand(random), c};
        const int n = static_cast<int>(random() % 128);
        ASSERT_EQ(native(Uint128::product(a, c)), Native{a} * c) << a << " " << c;
        ASSERT_EQ(native(x + y), native(x) + native(y));
        ASSERT_EQ(native(x - y), native(x) - native(y));
        ASSERT_EQ(native(x << n), native(x) << n);
        ASSERT_EQ(native(x >> n), native(x) >> n);
        ASSERT_EQ(x < y, native(x) < native(y));
        ASSERT_EQ(x.bit_length(), native(x) == 0 ? 0 : 128 - (a ? __builtin_clzll(a) : 64 + __builtin_clzll(b)));
        const u64 divisor = c ? c : 1;
        const auto d = x.divided_by(divisor);
        ASSERT_EQ(native(d.quotient), native(x) / divisor) << a << ":" << b << " / " << divisor;
        ASSERT_EQ(d.remainder, static_cast<u64>(native(x) % divisor));
    }
}
#endif

}  // namespace
}  // namespace kx590
