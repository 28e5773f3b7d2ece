// The console's key events as the PC keyboard BIOS would store them. The console reports every
// key going down with its PC make code (scan code set 1), the Windows key code, the character
// the keyboard layout gives and the shift keys held; this turns one such event into the keys
// the keyboard sees. Plain data in, so it is tested without a console.
#pragma once

#include <cstdint>
#include <vector>

#include "console/platform.hpp"

namespace kx590 {

// The fields of a KEY_EVENT_RECORD, with Windows' own values.
struct ConsoleKeyEvent {
    bool down = true;
    std::uint16_t repeat = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan = 0;
    char16_t character = 0;
    std::uint32_t control = 0;  // dwControlKeyState
};

namespace console_control {
constexpr std::uint32_t right_alt = 0x0001, left_alt = 0x0002, right_ctrl = 0x0004, left_ctrl = 0x0008;
constexpr std::uint32_t shift = 0x0010, num_lock = 0x0020, scroll_lock = 0x0040, caps_lock = 0x0080;
constexpr std::uint32_t enhanced = 0x0100;
}  // namespace console_control

namespace virtual_key {
constexpr std::uint16_t cancel = 0x03, shift = 0x10, control = 0x11, menu = 0x12, pause = 0x13;
constexpr std::uint16_t capital = 0x14, snapshot = 0x2C, num_lock = 0x90, scroll = 0x91;
}  // namespace virtual_key

// The make code of a virtual key in the keyboard layout in use, and whether it is a grey key
// (the E0 prefix); make code 0 for a virtual key the layout has no key for (VK_PACKET).
struct LayoutScan {
    std::uint16_t make = 0;
    bool grey = false;
};
LayoutScan layout_scan(std::uint16_t virtual_key);

// A key event that came with no scan code but a virtual key (remote desktops and automation
// tools inject such keys) given the scan code `lookup` knows for it; any other event as it is.
ConsoleKeyEvent with_scan_code(ConsoleKeyEvent event, LayoutScan (*lookup)(std::uint16_t) = layout_scan);

// The keys one event gives, in order: nothing for a key going up (but for the character that
// Alt and keypad digits compose, which comes as Alt goes up), one key for each repeat. A
// character that code page 866 lacks is a key the BIOS stores nothing for.
std::vector<KeyPress> console_keys(const ConsoleKeyEvent& event);

}  // namespace kx590
