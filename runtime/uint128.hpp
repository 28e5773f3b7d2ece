#pragma once

// An unsigned 128-bit integer from two 64-bit words, for the exact arithmetic: the same bits on
// every compiler and target, 32-bit ones included, where no built-in 128-bit type exists.
// Only what the engines and the number format use: shifts, bit operations, sum, difference,
// comparisons, the full product of two 64-bit words and division by one.

#include <bit>
#include <compare>
#include <cstdint>

namespace kx590 {

class Uint128 {
public:
    using u64 = std::uint64_t;

    constexpr Uint128() = default;
    constexpr Uint128(u64 low) : low_(low) {}  // NOLINT: widens like a built-in integer
    constexpr Uint128(u64 high, u64 low) : high_(high), low_(low) {}

    constexpr u64 high() const { return high_; }
    constexpr u64 low() const { return low_; }

    // Bits needed to write the value: 0 for zero.
    constexpr int bit_length() const {
        return high_ ? 128 - std::countl_zero(high_) : 64 - std::countl_zero(low_);
    }

    // Shifts take 0 to 127, as a built-in integer's take 0 to its width less one.
    friend constexpr Uint128 operator<<(Uint128 a, int n) {
        if (n == 0) return a;
        if (n >= 64) return {a.low_ << (n - 64), 0};
        return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n};
    }
    friend constexpr Uint128 operator>>(Uint128 a, int n) {
        if (n == 0) return a;
        if (n >= 64) return {0, a.high_ >> (n - 64)};
        return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n))};
    }

    friend constexpr Uint128 operator&(Uint128 a, Uint128 b) { return {a.high_ & b.high_, a.low_ & b.low_}; }
    friend constexpr Uint128 operator|(Uint128 a, Uint128 b) { return {a.high_ | b.high_, a.low_ | b.low_}; }

    friend constexpr Uint128 operator+(Uint128 a, Uint128 b) {
        const u64 low = a.low_ + b.low_;
        return {a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low};
    }
    friend constexpr Uint128 operator-(Uint128 a, Uint128 b) {
        return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_};
    }
    constexpr Uint128& operator++() { return *this = *this + 1; }

    friend constexpr bool operator==(Uint128, Uint128) = default;
    friend constexpr std::strong_ordering operator<=>(Uint128 a, Uint128 b) {
        return a.high_ != b.high_ ? a.high_ <=> b.high_ : a.low_ <=> b.low_;
    }

    // The whole product of two words, in 32-bit halves.
    static constexpr Uint128 product(u64 a, u64 b) {
        constexpr u64 half = 0xFFFFFFFF;
        const u64 a0 = a & half, a1 = a >> 32, b0 = b & half, b1 = b >> 32;
        const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const u64 middle = (p00 >> 32) + (p01 & half) + (p10 & half);
        return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & half)};
    }

    struct Division;
    // Quotient and remainder by a nonzero word.
    constexpr Division divided_by(u64 divisor) const;

private:
    // (high x 2^64 + low) / divisor, with high < divisor so that the quotient fits a word: long
    // division in 32-bit digits on the divisor normalised to its top bit, each digit's estimate
    // corrected at most twice.
    static constexpr u64 divide_word(u64 high, u64 low, u64 divisor, u64& remainder) {
        constexpr u64 base = u64{1} << 32;
        const int s = std::countl_zero(divisor);
        const u64 v = divisor << s;
        const u64 v1 = v >> 32, v0 = v & (base - 1);
        const u64 top = s ? (high << s) | (low >> (64 - s)) : high;
        const u64 bottom = low << s;
        const u64 u1 = bottom >> 32, u0 = bottom & (base - 1);

        u64 q1 = top / v1;
        u64 rest = top - q1 * v1;
        while (q1 >= base || q1 * v0 > (rest << 32) + u1) {
            --q1;
            rest += v1;
            if (rest >= base) break;
        }
        const u64 middle = (top << 32) + u1 - q1 * v;  // modulo 2^64: the true value fits
        u64 q0 = middle / v1;
        rest = middle - q0 * v1;
        while (q0 >= base || q0 * v0 > (rest << 32) + u0) {
            --q0;
            rest += v1;
            if (rest >= base) break;
        }
        remainder = ((middle << 32) + u0 - q0 * v) >> s;
        return (q1 << 32) + q0;
    }

    u64 high_ = 0;
    u64 low_ = 0;
};

struct Uint128::Division {
    Uint128 quotient;
    u64 remainder;
};

constexpr Uint128::Division Uint128::divided_by(u64 divisor) const {
    const u64 high = high_ / divisor;
    u64 remainder = 0;
    const u64 low = divide_word(high_ % divisor, low_, divisor, remainder);
    return {{high, low}, remainder};
}

}  // namespace kx590
