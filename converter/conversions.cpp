/*
 * Converts a temperature by menu entry number in two steps, source scale to Celsius and Celsius to
 * target scale. Each step works in extended precision and rounds when it stores a single; a side
 * that is already Celsius passes the value through untouched. The entry number is checked in
 * conversion_spec, which the other functions go through.
 */
#include "converter/conversions.hpp"

#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// Widened from single-precision bits, so 5/9 keeps its single rounding and gains no further
// digits.
constexpr Extended kelvin_offset = extended_from_single_bits(kelvin_offset_bits);
constexpr Extended fahrenheit_ratio = extended_from_single_bits(fahrenheit_ratio_bits);
constexpr Extended fahrenheit_offset = extended_from_single_bits(fahrenheit_offset_bits);
constexpr Extended reaumur_ratio = extended_from_single_bits(reaumur_ratio_bits);

// One stored step from the scale to Celsius.
float to_celsius(const Arithmetic& a, Scale from, float t) {
    if (from == Scale::celsius) return t;
    const Extended x = a.from_single(t);
    switch (from) {
    case Scale::celsius: break;
    case Scale::kelvin: return store_single(a, a.sub(x, kelvin_offset));
    case Scale::fahrenheit:
        // The offset goes first: 212 becomes 180, then about 100.
        return store_single(a, a.mul(a.sub(x, fahrenheit_offset), fahrenheit_ratio));
    case Scale::reaumur: return store_single(a, a.mul(x, reaumur_ratio));
    }
    return t;
}

// One stored step from Celsius to the scale; divide-then-add rounds once, at the store.
float from_celsius(const Arithmetic& a, Scale to, float t) {
    if (to == Scale::celsius) return t;
    const Extended x = a.from_single(t);
    switch (to) {
    case Scale::celsius: break;
    case Scale::kelvin: return store_single(a, a.add(x, kelvin_offset));
    case Scale::fahrenheit:
        // The reverse order of to_celsius: 100 becomes about 180, then 212.
        return store_single(a, a.add(a.div(x, fahrenheit_ratio), fahrenheit_offset));
    case Scale::reaumur: return store_single(a, a.div(x, reaumur_ratio));
    }
    return t;
}

}  // namespace

const ConversionSpec& conversion_spec(int number) {
    // Must come before the table access, since number - 1 is the index: entry 1 sits at 0, entry
    // 12 at 11.
    if (number < 1 || number > conversion_count) fatal_error(error::illegal_function_call);
    return conversion_table[static_cast<std::size_t>(number - 1)];
}

Scale source_scale(int number) { return conversion_spec(number).source; }
Scale target_scale(int number) { return conversion_spec(number).target; }

float convert_temperature(const Arithmetic& arithmetic, int number, float t) {
    const ConversionSpec& entry = conversion_spec(number);
    // Celsius on neither side: the intermediate Celsius value is a stored single of its own.
    const float m = to_celsius(arithmetic, entry.source, t);
    return from_celsius(arithmetic, entry.target, m);
}

}  // namespace kx590
