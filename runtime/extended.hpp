// The 64-bit-significand format in which all arithmetic of a run is done, bit for bit as the
// coprocessor holds it in memory: an explicit integer bit, a 15-bit exponent biased by 16383.
#pragma once

#include <bit>
#include <cstdint>

namespace kx590 {

struct Extended {
    std::uint64_t significand = 0;    // bit 63 is the integer bit
    std::uint16_t sign_exponent = 0;  // sign in bit 15, biased exponent below it

    friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

inline constexpr int extended_bias = 16383;
inline constexpr std::uint16_t extended_exponent_mask = 0x7FFF;
inline constexpr std::uint64_t extended_integer_bit = std::uint64_t{1} << 63;

constexpr bool sign_of(Extended x) { return (x.sign_exponent & 0x8000) != 0; }
constexpr int biased_exponent_of(Extended x) { return x.sign_exponent & extended_exponent_mask; }

constexpr Extended negate(Extended x) {
    return {x.significand, static_cast<std::uint16_t>(x.sign_exponent ^ 0x8000)};
}

constexpr Extended magnitude(Extended x) {
    return {x.significand, static_cast<std::uint16_t>(x.sign_exponent & extended_exponent_mask)};
}

enum class ExtendedClass : std::uint8_t {
    zero,
    finite,       // normal, or denormal (exponent field 0)
    infinity,
    unsupported,  // NaN, or an encoding the coprocessor refuses (unnormal, pseudo-infinity)
};

constexpr ExtendedClass classify(Extended x) {
    const int exponent = biased_exponent_of(x);
    if (exponent == extended_exponent_mask) {
        return x.significand == extended_integer_bit ? ExtendedClass::infinity
                                                     : ExtendedClass::unsupported;
    }
    if (exponent == 0) return x.significand == 0 ? ExtendedClass::zero : ExtendedClass::finite;
    return (x.significand & extended_integer_bit) ? ExtendedClass::finite : ExtendedClass::unsupported;
}

// |a| < |b| for finite values in canonical form (normal, or denormal with exponent field 0):
// the encoding orders like the magnitude.
constexpr bool magnitude_below(Extended a, Extended b) {
    const int ea = biased_exponent_of(a);
    const int eb = biased_exponent_of(b);
    return ea != eb ? ea < eb : a.significand < b.significand;
}

// The exact value of a finite single by its bits, for constants fixed when the program is built.
constexpr Extended extended_from_single_bits(std::uint32_t bits) {
    const auto sign = static_cast<std::uint16_t>(bits >> 31 << 15);
    const int field = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & 0x7FFFFF;
    if (field == 0 && fraction == 0) return {0, sign};
    const std::uint64_t m = field == 0 ? fraction : fraction | 0x800000;
    const int zeros = std::countl_zero(m);
    // m x 2^(field - 150), or m x 2^-149 for a denormal, with m moved up to bit 63.
    const int exponent = (field == 0 ? -149 : field - 150) + 63 - zeros + extended_bias;
    return {m << zeros, static_cast<std::uint16_t>(sign | exponent)};
}

}  // namespace kx590
