// PC keys by name: the scan codes the keyboard BIOS stores with a key in the type-ahead.
// The grey cursor block stores the same scan codes as the keypad keys it copies.
#pragma once

#include <cstdint>

namespace kx590::pc_scan {

constexpr std::uint8_t escape = 1, backspace = 14, tab = 15, enter = 28;
constexpr std::uint8_t f1 = 59, f10 = 68, f11 = 133, f12 = 134;
constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79, down = 80;
constexpr std::uint8_t page_down = 81, insert = 82, del = 83;
constexpr std::uint8_t ctrl_print_screen = 114, ctrl_left = 115, ctrl_right = 116, ctrl_end = 117;
constexpr std::uint8_t ctrl_page_down = 118, ctrl_home = 119;

// F1 to F10 take the ten scan codes from f1 in order; F11 and F12 came later and lie apart.
constexpr bool is_f1_to_f10(std::uint8_t scan) { return scan >= f1 && scan <= f10; }

}  // namespace kx590::pc_scan
