/*
 * Does extended-precision arithmetic in integers alone. An operation unpacks its operands into a
 * kind, a sign, an exponent and a significand with bit 63 set, settles zeros and infinities by
 * kind, then forms a wide integer result whose lost bits are folded into bit 0. round_to makes the
 * one rounding and pack rebuilds the value; to_int64 rounds by itself, since its last place is
 * fixed at 1. Errors leave through fatal_error, which throws, so no partial result comes back. The
 * engine object holds no state.
 */
#include "runtime/software_float.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "runtime/fatal_error.hpp"
#include "runtime/uint128.hpp"

namespace kx590 {
namespace {

using u128 = Uint128;
using u64 = std::uint64_t;

// A binary format as the rounding sees it: significand bits (the integer bit counted) and the
// unbiased exponents of its smallest and largest normal numbers.
struct Format {
    int precision;
    int min_exponent;
    int max_exponent;
};

constexpr Format extended_format{64, 1 - extended_bias, extended_bias};
constexpr Format double_format{53, -1022, 1023};
constexpr Format single_format{24, -126, 127};

// A finite nonzero value: significand x 2^exponent, the significand with its bit 63 set.
struct Unpacked {
    bool sign;
    int exponent;
    u64 significand;
};

// The result of rounding to a format: the significand with its integer bit (denormals and zero
// without it) and the biased exponent field, 0 for denormals and zero.
struct Rounded {
    u64 significand;
    int exponent_field;
};

// Rounds significand x 2^scale (significand nonzero and below 2^127) to nearest even in the
// format, gradual underflow included. A value beyond the format's range overflows (error 6).
// Callers that drop bits fold them into bit 0 first; they keep at least two bits below the
// format's last place, so the folded bit never stands in the rounding place itself.
Rounded round_to(const Format& format, int scale, u128 significand) {
    const int length = significand.bit_length();
    const int top = scale + length - 1;
    // last_place is the exponent of the lowest bit kept. Below min_exponent it stops falling, so
    // small values lose precision gradually. For 1.0 to single, scale -63 and 64 bits give top 0,
    // last_place -23 and shift 40, which leaves 2^23.
    int last_place = std::max(top, format.min_exponent) - (format.precision - 1);
    const int shift = last_place - scale;
    u128 kept;
    if (shift <= 0) {
        kept = significand << -shift;
    } else if (shift > length) {
        // With shift above length the value is under half a unit of the last place, so it rounds
        // to zero. Shift equal to length must take the branch below, where the value can still
        // reach half and round up to 1.
        kept = 0;
    } else {
        kept = significand >> shift;
        const u128 rest = significand & ((u128{1} << shift) - 1);
        const u128 half = u128{1} << (shift - 1);
        if (rest > half || (rest == half && (kept.low() & 1))) ++kept;
    }
    // Rounding up can carry into one bit too many: for single, 0xFFFFFF becomes 0x1000000. Halving
    // loses nothing, as the low bit is then 0.
    if (kept == (u128{1} << format.precision)) {
        kept = kept >> 1;
        ++last_place;
    }
    // Without the integer bit the result is a denormal or zero. A denormal that rounded up to the
    // smallest normal has the bit, so it goes on and gets field 1.
    if ((kept >> (format.precision - 1)) == u128{}) return {kept.low(), 0};
    const int exponent = last_place + format.precision - 1;
    if (exponent > format.max_exponent) fatal_error(error::overflow);
    // The bias equals max_exponent in these three formats, so one number serves as both range
    // limit and bias.
    return {kept.low(), exponent + format.max_exponent};
}

enum class Kind : std::uint8_t { zero, finite, infinity };

struct Operand {
    Kind kind;
    Unpacked value;  // the sign is valid for every kind
};

Operand unpack(Extended x) {
    const bool sign = sign_of(x);
    switch (classify(x)) {
    case ExtendedClass::zero: return {Kind::zero, {sign, 0, 0}};
    case ExtendedClass::infinity: return {Kind::infinity, {sign, 0, 0}};
    // Unsupported encodings stop here, before an operation can compute with them.
    case ExtendedClass::unsupported: fatal_error(error::overflow);
    case ExtendedClass::finite: break;
    }
    // A denormal has the exponent of the smallest normal; normalise it here.
    const int field = std::max(biased_exponent_of(x), 1);
    const int zeros = std::countl_zero(x.significand);
    // The stored significand counts units of 2^(field - bias - 63), and each leading zero shifted
    // out lowers the exponent by one. 1.0 unpacks to 2^63 with exponent -63.
    return {Kind::finite, {sign, field - extended_bias - 63 - zeros, x.significand << zeros}};
}

Extended pack(bool sign, Rounded r) {
    return {r.significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | r.exponent_field)};
}

Extended zero(bool sign) { return {0, static_cast<std::uint16_t>(sign ? 0x8000 : 0)}; }
Extended infinity(bool sign) {
    return {extended_integer_bit, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | 0x7FFF)};
}

Extended exact(bool sign, int scale, u64 significand) {
    // round_to needs a nonzero significand, so zero is answered first, with its sign kept.
    if (significand == 0) return zero(sign);
    return pack(sign, round_to(extended_format, scale, significand));
}

// Sum of two values; b already carries the sign it is added with.
Extended sum(Operand a, Operand b) {
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == b.kind && a.value.sign != b.value.sign) fatal_error(error::overflow);
        return infinity(a.kind == Kind::infinity ? a.value.sign : b.value.sign);
    }
    // A sum of zeros is negative only if both are negative.
    if (a.kind == Kind::zero && b.kind == Kind::zero) return zero(a.value.sign && b.value.sign);
    if (a.kind == Kind::zero) std::swap(a, b);
    // Adding zero still goes through round_to: it shifts a normalised denormal back to its stored
    // form, dropping only zero bits.
    if (b.kind == Kind::zero) return pack(a.value.sign, round_to(extended_format, a.value.exponent,
                                                                 a.value.significand));
    Unpacked big = a.value;
    Unpacked small = b.value;
    // The larger magnitude goes first, so x - y below can't wrap and the result takes the sign of
    // big.
    if (small.exponent > big.exponent ||
        (small.exponent == big.exponent && small.significand > big.significand)) {
        std::swap(big, small);
    }
    // 62 bits below each significand leave room for the carry of a sum within 127 bits.
    const u128 x = u128{big.significand} << 62;
    u128 y = u128{small.significand} << 62;
    const int distance = big.exponent - small.exponent;
    // y is below 2^126, so at this distance nothing of it would remain, and the shift operators
    // take at most 127. The 1 still records that something nonzero was added or subtracted.
    if (distance >= 127) {
        y = 1;
    } else if (distance > 0) {
        // A shift of up to 62 drops only the zeros put in above. Beyond that, lost bits are kept
        // as a 1 in bit 0, so that round_to can tell a tie from a value just beside it.
        const bool lost = (y & ((u128{1} << distance) - 1)) != u128{};
        y = (y >> distance) | u128{lost ? 1u : 0u};
    }
    const u128 total = big.sign == small.sign ? x + y : x - y;
    // Exact cancellation gives +0, whichever operand was negative; round_to could not take the
    // zero.
    if (total == u128{}) return zero(false);
    return pack(big.sign, round_to(extended_format, big.exponent - 62, total));
}

class SoftwareArithmetic final : public Arithmetic {
public:
    std::string_view name() const override { return "software"; }

    Extended add(Extended a, Extended b) const override { return sum(unpack(a), unpack(b)); }

    Extended sub(Extended a, Extended b) const override {
        Operand y = unpack(b);
        // The sign is valid for zeros and infinities too, so flipping it makes subtraction an
        // addition for them as well.
        y.value.sign = !y.value.sign;
        return sum(unpack(a), y);
    }

    Extended mul(Extended a, Extended b) const override {
        const Operand x = unpack(a);
        const Operand y = unpack(b);
        const bool sign = x.value.sign != y.value.sign;
        if (x.kind == Kind::infinity || y.kind == Kind::infinity) {
            if (x.kind == Kind::zero || y.kind == Kind::zero) fatal_error(error::overflow);
            return infinity(sign);
        }
        if (x.kind == Kind::zero || y.kind == Kind::zero) return zero(sign);
        u128 product = u128::product(x.value.significand, y.value.significand);
        int scale = x.value.exponent + y.value.exponent;
        // The product lies between 2^126 and 2^128, while round_to takes values below 2^127. For
        // 1.5 x 1.5 it is 9 x 2^124, which has bit 127 set, so it is halved with the dropped bit
        // folded in.
        if (product.high() >> 63) {
            product = (product >> 1) | u128{product.low() & 1};
            ++scale;
        }
        return pack(sign, round_to(extended_format, scale, product));
    }

    Extended div(Extended a, Extended b) const override {
        const Operand x = unpack(a);
        const Operand y = unpack(b);
        const bool sign = x.value.sign != y.value.sign;
        // An infinite dividend is settled before the zero divisor is tested, so infinity / 0 gives
        // infinity and no error.
        if (x.kind == Kind::infinity) {
            if (y.kind == Kind::infinity) fatal_error(error::overflow);
            return infinity(sign);
        }
        if (y.kind == Kind::infinity) return zero(sign);
        if (y.kind == Kind::zero) {
            // 0 / 0 reports overflow; a finite nonzero dividend reports division by zero.
            fatal_error(x.kind == Kind::zero ? error::overflow : error::division_by_zero);
        }
        if (x.kind == Kind::zero) return zero(sign);
        // 64 or 65 quotient bits, two more, and the remainder folded into bit 0.
        const u64 divisor = y.value.significand;
        const auto first = u128{x.value.significand, 0}.divided_by(divisor);
        const auto second = (u128{first.remainder} << 2).divided_by(divisor);
        // Together this is the dividend's significand x 2^66 / divisor, hence the -66 in the
        // scale. For 1 / 1 the first quotient is 2^64, the whole one 2^66, and the scale of -66
        // gives 1 again.
        u128 quotient = (first.quotient << 2) | second.quotient;
        if (second.remainder != 0) quotient = quotient | u128{1};
        return pack(sign, round_to(extended_format, x.value.exponent - y.value.exponent - 66,
                                   quotient));
    }

    Extended from_single(float value) const override {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        const bool sign = bits >> 31;
        const int field = (bits >> 23) & 0xFF;
        const u64 fraction = bits & 0x7FFFFF;
        if (field == 0xFF) {
            if (fraction != 0) fatal_error(error::overflow);
            return infinity(sign);
        }
        if (field == 0) return exact(sign, -149, fraction);
        // 150 is the bias 127 plus 23 fraction bits: 1.0 has field 127, so it becomes 2^23 x
        // 2^-23. Field 0 has no hidden bit and uses the scale of field 1, -149.
        return exact(sign, field - 150, fraction | 0x800000);
    }

    Extended from_double(double value) const override {
        const auto bits = std::bit_cast<u64>(value);
        const bool sign = bits >> 63;
        const int field = (bits >> 52) & 0x7FF;
        const u64 fraction = bits & ((u64{1} << 52) - 1);
        if (field == 0x7FF) {
            if (fraction != 0) fatal_error(error::overflow);
            return infinity(sign);
        }
        if (field == 0) return exact(sign, -1074, fraction);
        return exact(sign, field - 1075, fraction | (u64{1} << 52));
    }

    Extended from_int64(std::int64_t value) const override {
        // Negating in unsigned arithmetic also works for the lowest value, whose size 2^63 does
        // not fit a signed word.
        const u64 size = value < 0 ? u64{0} - static_cast<u64>(value) : static_cast<u64>(value);
        return value == 0 ? zero(false) : exact(value < 0, 0, size);
    }

    Extended from_uint64(std::uint64_t value) const override { return exact(false, 0, value); }

    float to_single(Extended value) const override {
        const Operand x = unpack(value);
        const std::uint32_t sign = x.value.sign ? 0x80000000u : 0;
        if (x.kind == Kind::zero) return std::bit_cast<float>(sign);
        if (x.kind == Kind::infinity) return std::bit_cast<float>(sign | 0x7F800000u);
        // A finite value too large for single raises overflow here instead of becoming infinity;
        // one too small ends as a zero with its sign.
        const Rounded r = round_to(single_format, x.value.exponent, x.value.significand);
        const auto bits = sign | static_cast<std::uint32_t>(r.exponent_field) << 23 |
                          (static_cast<std::uint32_t>(r.significand) & 0x7FFFFF);
        return std::bit_cast<float>(bits);
    }

    double to_double(Extended value) const override {
        const Operand x = unpack(value);
        const u64 sign = x.value.sign ? u64{1} << 63 : 0;
        if (x.kind == Kind::zero) return std::bit_cast<double>(sign);
        if (x.kind == Kind::infinity) return std::bit_cast<double>(sign | (u64{0x7FF} << 52));
        const Rounded r = round_to(double_format, x.value.exponent, x.value.significand);
        const u64 bits = sign | static_cast<u64>(r.exponent_field) << 52 |
                         (r.significand & ((u64{1} << 52) - 1));
        return std::bit_cast<double>(bits);
    }

    std::int64_t to_int64(Extended value) const override {
        const Operand x = unpack(value);
        if (x.kind == Kind::zero) return 0;
        // With bit 63 set, an exponent above 0 means at least 2^64, beyond either limit.
        if (x.kind == Kind::infinity || x.value.exponent > 0) fatal_error(error::overflow);
        const int shift = -x.value.exponent;
        u128 kept = 0;
        if (shift == 0) {
            kept = u128{x.value.significand};
        } else if (shift <= 64) {
            const u128 whole = x.value.significand;
            kept = whole >> shift;
            const u128 rest = whole & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            // Ties go to even: 2.5 has shift 62, kept 2 and rest equal to half, so it gives 2,
            // while 3.5 gives 4.
            if (rest > half || (rest == half && (kept.low() & 1))) ++kept;
        }
        // Tested after rounding, because 2^63 - 0.5 rounds up to 2^63. That size is allowed only
        // with a minus sign.
        const u128 limit = (u128{1} << 63) - (x.value.sign ? 0 : 1);
        if (kept > limit) fatal_error(error::overflow);
        const u64 size = kept.low();
        return x.value.sign ? static_cast<std::int64_t>(u64{0} - size) : static_cast<std::int64_t>(size);
    }
};

}  // namespace

const Arithmetic& software_arithmetic() {
    // Built once, on the first call; callers share this one object by reference and don't own it.
    static const SoftwareArithmetic engine;
    return engine;
}

}  // namespace kx590
