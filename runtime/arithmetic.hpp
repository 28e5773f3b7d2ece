// The arithmetic mode of a run: every operation in the 64-bit-significand format, rounded to
// nearest even; invalid operation and overflow raise error 6, zero divide error 11; denormal,
// underflow and precision stay masked. Two engines give the same bits: the host's own extended
// format where it has one, and the project's integer implementation (NO87).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/extended.hpp"

namespace kx590 {

// Stateless: one engine serves the whole run, and exceptions are checked on each operation and
// each store instead of being trapped. A NaN never arises in a run (the invalid operation that
// would make one ends it), so a NaN handed in is itself an invalid operation.
class Arithmetic {
public:
    virtual ~Arithmetic() = default;

    virtual std::string_view name() const = 0;

    // Each result is rounded once to the 64-bit significand. An infinite operand follows IEEE 754.
    virtual Extended add(Extended a, Extended b) const = 0;
    virtual Extended sub(Extended a, Extended b) const = 0;
    virtual Extended mul(Extended a, Extended b) const = 0;
    virtual Extended div(Extended a, Extended b) const = 0;

    // Exact.
    virtual Extended from_single(float value) const = 0;
    virtual Extended from_double(double value) const = 0;
    virtual Extended from_int64(std::int64_t value) const = 0;
    virtual Extended from_uint64(std::uint64_t value) const = 0;

    // Rounded to nearest even, subnormal results included; a finite value that rounds beyond
    // the type's largest finite value overflows (error 6). An infinity stores as itself.
    virtual float to_single(Extended value) const = 0;
    virtual double to_double(Extended value) const = 0;
    // Rounded to nearest even; out of range is an invalid operation (error 6).
    virtual std::int64_t to_int64(Extended value) const = 0;
};

// Where a value becomes a variable. The only way a result of the arithmetic becomes a float.
inline float store_single(const Arithmetic& arithmetic, Extended value) {
    return arithmetic.to_single(value);
}
inline float store_single(const Arithmetic& arithmetic, double value) {
    return arithmetic.to_single(arithmetic.from_double(value));
}
inline double store_double(const Arithmetic& arithmetic, Extended value) {
    return arithmetic.to_double(value);
}

// True where long double has a 64-bit significand and the unit rounds to it (x86).
bool hardware_arithmetic_available();
// The software engine when asked for, or when the host has no hardware engine.
const Arithmetic& arithmetic_engine(bool software);

}  // namespace kx590
