#include "console/number_format.hpp"

#include <array>
#include <bit>
#include <cstdint>

#include "console/console.hpp"
#include "runtime/uint128.hpp"

namespace kx590 {
namespace {

using u64 = std::uint64_t;

constexpr u64 power_of_ten(int n) {
    u64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// 5^n for n up to 63, in three 64-bit words, lowest first.
struct Wide {
    std::array<u64, 3> word;
};

constexpr std::array<Wide, 64> powers_of_five = [] {
    std::array<Wide, 64> table{};
    Wide p{{1, 0, 0}};
    for (auto& entry : table) {
        entry = p;
        u64 carry = 0;
        for (auto& w : p.word) {
            const Uint128 t = Uint128::product(w, 5) + carry;
            w = t.low();
            carry = t.high();
        }
    }
    return table;
}();

Wide times(const Wide& a, u64 m) {
    Wide r{};
    u64 carry = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Uint128 t = Uint128::product(a.word[i], m) + carry;
        r.word[i] = t.low();
        carry = t.high();
    }
    return r;
}

bool bit(const Wide& a, int n) { return (a.word[static_cast<std::size_t>(n / 64)] >> (n % 64)) & 1; }

// The 64 bits of a from bit `start` up (the caller knows the rest above them is zero).
u64 bits_from(const Wide& a, int start) {
    const auto i = static_cast<std::size_t>(start / 64);
    const int s = start % 64;
    u64 low = a.word[i] >> s;
    if (s != 0 && i + 1 < 3) low |= a.word[i + 1] << (64 - s);
    return low;
}

// The exact value m x 2^e divided by 10^k: the whole part, and whether the remainder is at
// least one half.
struct Scaled {
    u64 whole;
    bool half_or_more;
};

Scaled scaled(u64 m, int e, int k) {
    if (k >= 0) {
        // m 2^e / 10^k = (m 2^(e-k)) / 5^k; e >= k whenever the value has 16 digits or more.
        const u64 five = powers_of_five[static_cast<std::size_t>(k)].word[0];
        const auto d = (Uint128{m} << (e - k)).divided_by(five);
        return {d.quotient.low(), d.remainder >= five - d.remainder};
    }
    // m 2^e 10^j = m 5^j 2^(e+j).
    const int j = -k;
    const Wide p = times(powers_of_five[static_cast<std::size_t>(j)], m);
    if (e + j >= 0) return {p.word[0] << (e + j), false};
    const int t = -(e + j);
    return {bits_from(p, t), bit(p, t - 1)};
}

// Rounded half up to 16 significant digits: digits x 10^exponent, digits in [10^15, 10^16).
struct Sixteen {
    u64 digits;
    int exponent;
};

Sixteen sixteen_digits(u64 m, int e) {
    constexpr u64 low = power_of_ten(15);
    constexpr u64 high = power_of_ten(16);
    const int top_bit = std::bit_width(m) - 1 + e;
    // About top_bit x log10 2: the value's own decimal exponent or one below it.
    const int decimal = (top_bit * 78913) >> 18;
    int k = decimal - 15;
    Scaled s = scaled(m, e, k);
    if (s.whole >= high) s = scaled(m, e, ++k);
    if (s.whole < low) s = scaled(m, e, --k);
    u64 digits = s.whole + (s.half_or_more ? 1 : 0);
    if (digits == high) {
        digits = low;
        ++k;
    }
    return {digits, k};
}

std::string zeros(int n) { return std::string(static_cast<std::size_t>(n), '0'); }

}  // namespace

std::string format_number(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = bits >> 31;
    const int field = (bits >> 23) & 0xFF;
    const u64 fraction = bits & 0x7FFFFF;
    // Never reached in a run: a store that would make one ends it first.
    if (field == 0xFF) return fraction ? " NAN" : negative ? "-INF" : " INF";
    if (field == 0 && fraction == 0) return " 0";

    const u64 m = field == 0 ? fraction : fraction | 0x800000;
    const int e = field == 0 ? -149 : field - 150;
    const Sixteen s = sixteen_digits(m, e);

    // Seven digits, half up on the eighth: 211.99998 becomes 212, 1234568.5 becomes 1234569.
    constexpr u64 dropped = power_of_ten(9);
    u64 digits = s.digits / dropped + (s.digits % dropped >= dropped / 2 ? 1 : 0);
    int exponent = s.exponent + 9;
    if (digits == power_of_ten(7)) {
        digits = 1;
        exponent += 7;
    }
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }

    const std::string d = std::to_string(digits);
    const int length = static_cast<int>(d.size());
    const int before_point = exponent + length;
    std::string text(1, negative ? '-' : ' ');
    if (before_point <= 7 && exponent >= -7) {
        if (before_point <= 0) {
            text += '.' + zeros(-before_point) + d;
        } else if (before_point < length) {
            const auto n = static_cast<std::size_t>(before_point);
            text += d.substr(0, n) + '.' + d.substr(n);
        } else {
            text += d + zeros(before_point - length);
        }
    } else {
        text += d[0];
        if (length > 1) text += '.' + d.substr(1);
        const int power = before_point - 1;
        text += power >= 0 ? "E+" : "E-";
        const int size = power >= 0 ? power : -power;
        text += static_cast<char>('0' + size / 10);
        text += static_cast<char>('0' + size % 10);
    }
    return text;
}

void print_number(Console& console, float value) {
    const std::string text = format_number(value) + ' ';
    console.fit(text.size());
    console.write_text(text);
    console.new_line();
}

}  // namespace kx590
