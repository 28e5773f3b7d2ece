// The PC keyboard BIOS's codes for a key going down: a physical key by its make code and the
// shift keys held give the character and scan code the type-ahead stores, or a key kind.
#pragma once

#include <cstdint>

#include "console/pc_keys.hpp"
#include "console/platform.hpp"

namespace kx590 {

struct PcModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps_lock = false;  // only turns letters to capitals
};

// A key of the enhanced keyboard by its make code (scan code set 1). `grey` marks the keys
// that send E0 first: the separate cursor block, the keypad's Enter and /, PrtSc; grey 69 is
// Pause and grey 70 is Break (what Ctrl+Pause sends).
struct PcKey {
    std::uint8_t make = 0;
    bool grey = false;
};

// The make codes of the keys that store their own make code as the scan code take the port's
// names; F11 and F12 do not (their stored codes are 133 and 134).
namespace pc_make {
constexpr std::uint8_t escape = pc_scan::escape, digit_2 = 3, backspace = pc_scan::backspace;
constexpr std::uint8_t tab = pc_scan::tab, enter = pc_scan::enter, ctrl = 29;
constexpr std::uint8_t left_shift = 42, slash = 53, right_shift = 54, keypad_star = 55, alt = 56;
constexpr std::uint8_t space = 57, caps_lock = 58, f1 = pc_scan::f1, f10 = pc_scan::f10;
constexpr std::uint8_t num_lock = 69, scroll_lock = 70;
constexpr std::uint8_t home = pc_scan::home, up = pc_scan::up, page_up = pc_scan::page_up, keypad_minus = 74;
constexpr std::uint8_t left = pc_scan::left, keypad_5 = 76, right = pc_scan::right, keypad_plus = 78;
constexpr std::uint8_t end = pc_scan::end, down = pc_scan::down, page_down = pc_scan::page_down;
constexpr std::uint8_t insert = pc_scan::insert, del = pc_scan::del, f11 = 87, f12 = 88;
}  // namespace pc_make

// Keys the BIOS stores nothing for in this shift state (Ctrl+1, Alt with a keypad digit, the
// Windows keys): the key-press watch still sees them go down.
constexpr KeyPress ignored_key{KeyKind::unstored, 0, 0};

// `typed`, when not negative, is the code page 866 character the layout gives for the key
// without Ctrl or Alt; else the US layout's. `keypad_digit`: the keypad key gives its digit
// (Num Lock on), else it is a cursor key.
KeyPress bios_key(PcKey key, PcModifiers mods, int typed = -1, bool keypad_digit = false);

// The key a character is typed with: the US layout for ASCII, the standard Russian layout for
// Cyrillic (Ukrainian and Belarusian letters on their keys); 0 when neither layout has it.
std::uint8_t layout_make(char32_t c);

// The function key F1-F12 (n 1-12).
constexpr PcKey function_key(int n) {
    return {static_cast<std::uint8_t>(n <= 10 ? pc_make::f1 + n - 1 : pc_make::f11 + n - 11), false};
}

}  // namespace kx590
