// The twelve temperature conversions of the menu, each step stored in single precision.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/arithmetic.hpp"

namespace kx590 {

enum class Scale : std::uint8_t { celsius, kelvin, fahrenheit, reaumur };

// One menu entry: its number and its two scales. Every conversion goes through Celsius: a
// source other than Celsius is first brought to Celsius and stored, then taken to the target.
struct ConversionSpec {
    int number;
    Scale source;
    Scale target;
};

inline constexpr int conversion_count = 12;

// In the menu's order: sources Celsius, Kelvin, Fahrenheit, Reaumur, and for each source the
// targets in the same order, the source itself skipped.
inline constexpr std::array<ConversionSpec, conversion_count> conversion_table{{
    {1, Scale::celsius, Scale::kelvin},
    {2, Scale::celsius, Scale::fahrenheit},
    {3, Scale::celsius, Scale::reaumur},
    {4, Scale::kelvin, Scale::celsius},
    {5, Scale::kelvin, Scale::fahrenheit},
    {6, Scale::kelvin, Scale::reaumur},
    {7, Scale::fahrenheit, Scale::celsius},
    {8, Scale::fahrenheit, Scale::kelvin},
    {9, Scale::fahrenheit, Scale::reaumur},
    {10, Scale::reaumur, Scale::celsius},
    {11, Scale::reaumur, Scale::kelvin},
    {12, Scale::reaumur, Scale::fahrenheit},
}};

// The constants, single precision by their bits.
inline constexpr std::uint32_t kelvin_offset_bits = 0x4388947B;      // 273.16, not 273.15
inline constexpr std::uint32_t fahrenheit_ratio_bits = 0x3F0E38E4;   // 5/9: there is no 1.8
inline constexpr std::uint32_t fahrenheit_offset_bits = 0x42000000;  // 32
inline constexpr std::uint32_t reaumur_ratio_bits = 0x3FA00000;      // 1.25

// For numbers 1 to 12; any other number is an illegal function call (error 5).
const ConversionSpec& conversion_spec(int number);
Scale source_scale(int number);
Scale target_scale(int number);

// The temperature t on the entry's source scale, converted to its target scale. A stored value
// beyond the single range ends the run with error 6.
float convert_temperature(const Arithmetic& arithmetic, int number, float t);

}  // namespace kx590
