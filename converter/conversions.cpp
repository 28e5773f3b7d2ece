#include "converter/conversions.hpp"

#include <bit>

#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

struct Constants {
    Extended kelvin_offset;
    Extended fahrenheit_ratio;
    Extended fahrenheit_offset;
    Extended reaumur_ratio;
};

Constants constants(const Arithmetic& a) {
    return {a.from_single(std::bit_cast<float>(kelvin_offset_bits)),
            a.from_single(std::bit_cast<float>(fahrenheit_ratio_bits)),
            a.from_single(std::bit_cast<float>(fahrenheit_offset_bits)),
            a.from_single(std::bit_cast<float>(reaumur_ratio_bits))};
}

// One stored step from the scale to Celsius.
float to_celsius(const Arithmetic& a, const Constants& c, Scale from, float t) {
    const Extended x = a.from_single(t);
    switch (from) {
    case Scale::celsius: return t;
    case Scale::kelvin: return store_single(a, a.sub(x, c.kelvin_offset));
    case Scale::fahrenheit:
        return store_single(a, a.mul(a.sub(x, c.fahrenheit_offset), c.fahrenheit_ratio));
    case Scale::reaumur: return store_single(a, a.mul(x, c.reaumur_ratio));
    }
    return t;
}

// One stored step from Celsius to the scale; divide-then-add rounds once, at the store.
float from_celsius(const Arithmetic& a, const Constants& c, Scale to, float t) {
    const Extended x = a.from_single(t);
    switch (to) {
    case Scale::celsius: return t;
    case Scale::kelvin: return store_single(a, a.add(x, c.kelvin_offset));
    case Scale::fahrenheit:
        return store_single(a, a.add(a.div(x, c.fahrenheit_ratio), c.fahrenheit_offset));
    case Scale::reaumur: return store_single(a, a.div(x, c.reaumur_ratio));
    }
    return t;
}

}  // namespace

const ConversionSpec& conversion_spec(int number) {
    if (number < 1 || number > conversion_count) fatal_error(error::illegal_function_call);
    return conversion_table[static_cast<std::size_t>(number - 1)];
}

Scale source_scale(int number) { return conversion_spec(number).source; }
Scale target_scale(int number) { return conversion_spec(number).target; }

float convert_temperature(const Arithmetic& arithmetic, int number, float t) {
    const ConversionSpec& spec = conversion_spec(number);
    const Constants c = constants(arithmetic);
    // Celsius on neither side: the intermediate Celsius value is a stored single of its own.
    const float m = to_celsius(arithmetic, c, spec.source, t);
    return from_celsius(arithmetic, c, spec.target, m);
}

}  // namespace kx590
