// The PC text palette on a terminal: the exact VGA colours for direct-colour terminals, and the
// ANSI colour index that shows each PC colour on the others.
#pragma once

#include <array>
#include <cstdint>

namespace kx590 {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// PC colour order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright eight.
// Brown is the VGA's dark yellow with the green halved, not ANSI's olive.
inline constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// PC colours count blue as bit 0 and red as bit 2, ANSI the other way round.
constexpr int ansi_index(int pc_colour) {
    return (pc_colour & 8) | ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

}  // namespace kx590
