/*
 * Supplies the host's arithmetic engine and chooses between it and the software one. Where long
 * double is the x87 format, an operation classifies its operands, copies them into long doubles,
 * computes, and tests the result before copying it back. On other hosts the class is not built and
 * the software engine is what remains. Even on x86 the unit's precision is measured before the
 * hardware engine is handed out.
 */
#include "runtime/arithmetic.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/fatal_error.hpp"
#include "runtime/software_float.hpp"

// The host's long double is the extended format only on x86, and only there does its memory
// image match Extended byte for byte.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
#define KX590_HARDWARE_EXTENDED 1
#else
#define KX590_HARDWARE_EXTENDED 0
#endif

namespace kx590 {

#if KX590_HARDWARE_EXTENDED
namespace {

// The unit's own exception flags are never consulted: each operation tests its operands and
// its result, the same tests the software engine makes.
ExtendedClass checked(Extended x) {
    const ExtendedClass c = classify(x);
    // NaNs and refused encodings stop here, so the callers have only zero, finite and infinite
    // operands to tell apart.
    if (c == ExtendedClass::unsupported) fatal_error(error::overflow);
    return c;
}

long double load(Extended x) {
    long double value = 0;
    // The value is ten bytes: eight of significand, then two of sign and exponent. The rest of a
    // long double is padding.
    std::memcpy(&value, &x.significand, sizeof x.significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof x.significand, &x.sign_exponent,
                sizeof x.sign_exponent);
    return value;
}

Extended save(long double value) {
    Extended x;
    std::memcpy(&x.significand, &value, sizeof x.significand);
    std::memcpy(&x.sign_exponent, reinterpret_cast<const unsigned char*>(&value) + sizeof x.significand,
                sizeof x.sign_exponent);
    return x;
}

// A finite operation whose result is infinite has overflowed the extended range.
Extended result(long double value, bool infinite_operand) {
    // An infinity that came from an infinite operand is a proper result and is kept.
    if (std::isinf(value) && !infinite_operand) fatal_error(error::overflow);
    return save(value);
}

class HardwareArithmetic final : public Arithmetic {
public:
    std::string_view name() const override { return "hardware"; }

    Extended add(Extended a, Extended b) const override { return sum(a, b); }
    // Flipping the sign is exact, and it lets sum catch infinity minus infinity as two infinities
    // of opposite sign.
    Extended sub(Extended a, Extended b) const override { return sum(a, negate(b)); }

    Extended mul(Extended a, Extended b) const override {
        const auto ca = checked(a);
        const auto cb = checked(b);
        const bool infinite = ca == ExtendedClass::infinity || cb == ExtendedClass::infinity;
        // Infinity times zero has no value and would give a NaN.
        if (infinite && (ca == ExtendedClass::zero || cb == ExtendedClass::zero)) {
            fatal_error(error::overflow);
        }
        return result(load(a) * load(b), infinite);
    }

    Extended div(Extended a, Extended b) const override {
        const auto ca = checked(a);
        const auto cb = checked(b);
        if (ca == ExtendedClass::infinity && cb == ExtendedClass::infinity) fatal_error(error::overflow);
        // 0 / 0 is an invalid operation and 5 / 0 a zero divide, while infinity / 0 passes and
        // stays infinite.
        if (cb == ExtendedClass::zero && ca != ExtendedClass::infinity) {
            fatal_error(ca == ExtendedClass::zero ? error::overflow : error::division_by_zero);
        }
        // A finite value divided by infinity is zero, so only an infinite dividend excuses an
        // infinite result.
        return result(load(a) / load(b), ca == ExtendedClass::infinity);
    }

    Extended from_single(float value) const override {
        if (std::isnan(value)) fatal_error(error::overflow);
        return save(value);
    }
    Extended from_double(double value) const override {
        if (std::isnan(value)) fatal_error(error::overflow);
        return save(value);
    }
    Extended from_int64(std::int64_t value) const override {
        // Exact, since the 64-bit significand holds every 64-bit integer.
        return save(static_cast<long double>(value));
    }
    Extended from_uint64(std::uint64_t value) const override {
        return save(static_cast<long double>(value));
    }

    float to_single(Extended value) const override {
        const bool infinite = checked(value) == ExtendedClass::infinity;
        // The cast does the rounding. A finite 1e39 is beyond the range of float and turns
        // infinite, which the next line reports as overflow.
        const auto stored = static_cast<float>(load(value));
        if (std::isinf(stored) && !infinite) fatal_error(error::overflow);
        return stored;
    }

    double to_double(Extended value) const override {
        const bool infinite = checked(value) == ExtendedClass::infinity;
        const auto stored = static_cast<double>(load(value));
        if (std::isinf(stored) && !infinite) fatal_error(error::overflow);
        return stored;
    }

    std::int64_t to_int64(Extended value) const override {
        checked(value);
        // Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5
        // gives 4.
        const long double whole = std::rint(load(value));
        // Tested before the cast, which is undefined out of range. -2^63 fits and 2^63 does not;
        // infinities fail the test as well.
        if (!(whole >= -0x1p63L && whole < 0x1p63L)) fatal_error(error::overflow);
        return static_cast<std::int64_t>(whole);
    }

private:
    static Extended sum(Extended a, Extended b) {
        const auto ca = checked(a);
        const auto cb = checked(b);
        // Opposite infinities have no sum; two of the same sign add up to that infinity.
        if (ca == ExtendedClass::infinity && cb == ExtendedClass::infinity &&
            sign_of(a) != sign_of(b)) {
            fatal_error(error::overflow);
        }
        const bool infinite = ca == ExtendedClass::infinity || cb == ExtendedClass::infinity;
        return result(load(a) + load(b), infinite);
    }
};

// Some systems start the unit at 53-bit precision; then it is not the extended format.
bool rounds_to_64_bits() {
    // volatile makes the addition happen at run time, under the unit's current precision. 1 +
    // 2^-63 needs all 64 bits; at 53 bits it rounds to 1, the difference is 0 and the test fails.
    volatile long double one = 1;
    volatile long double step = 0x1p-63L;
    const long double sum = one + step;
    return sum - one == step;
}

}  // namespace
#endif

bool hardware_arithmetic_available() {
#if KX590_HARDWARE_EXTENDED
    return rounds_to_64_bits();
#else
    return false;
#endif
}

const Arithmetic& arithmetic_engine(bool software) {
#if KX590_HARDWARE_EXTENDED
    static const HardwareArithmetic hardware;
    // Both conditions must hold; a unit left at 53 bits falls through to the software engine just
    // as NO87 does.
    if (!software && hardware_arithmetic_available()) return hardware;
#else
    (void)software;
#endif
    return software_arithmetic();
}

}  // namespace kx590
