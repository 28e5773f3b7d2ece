#include "windows/console_keys.hpp"

#include <windows.h>

#include "console/code_page.hpp"
#include "console/pc_scan_codes.hpp"
#include "windows/system_library.hpp"

namespace kx590 {
namespace {

using namespace console_control;

// Keys the console names by their Windows code better than by their make code: Pause and
// Num Lock share make code 69, Break (Ctrl+Pause) and Scroll Lock 70.
std::optional<PcKey> key_by_code(std::uint16_t vk) {
    switch (vk) {
    case virtual_key::pause: return PcKey{pc_make::num_lock, true};
    case virtual_key::num_lock: return PcKey{pc_make::num_lock, false};
    case virtual_key::cancel: return PcKey{pc_make::scroll_lock, true};
    case virtual_key::scroll: return PcKey{pc_make::scroll_lock, false};
    case virtual_key::snapshot: return PcKey{pc_make::keypad_star, true};
    default: return std::nullopt;
    }
}

bool keypad_block(const PcKey& key) {
    return !key.grey && key.make >= pc_make::home && key.make <= pc_make::del;
}

// The typewriter keys that give a character, Space included.
bool typing_key(std::uint8_t make) {
    return make >= 2 && make <= pc_make::space && make != pc_make::ctrl && make != pc_make::left_shift &&
           make != pc_make::right_shift && make != pc_make::keypad_star && make != pc_make::alt &&
           make != pc_make::backspace && make != pc_make::tab && make != pc_make::enter;
}

KeyPress one_key(const ConsoleKeyEvent& event) {
    const std::uint32_t c = event.control;
    PcModifiers mods;
    mods.shift = (c & shift) != 0;
    mods.ctrl = (c & (left_ctrl | right_ctrl)) != 0;
    mods.alt = (c & (left_alt | right_alt)) != 0;
    mods.caps_lock = (c & caps_lock) != 0;
    const char16_t ch = event.character;
    // AltGr is Ctrl and right Alt together: the layout's third level, a character as typed.
    if (ch >= 0x20 && mods.ctrl && (c & right_alt) != 0) mods.ctrl = mods.alt = false;

    const PcKey key = key_by_code(event.virtual_key)
                          .value_or(PcKey{static_cast<std::uint8_t>(event.scan & 0x7F), (c & enhanced) != 0});
    // No key at all, only a character: a paste, or a key some input method made up.
    if (key.make == 0) {
        if (ch == 0) return ignored_key;
        const int byte = cp866_byte(ch);
        if (byte < 0) return ignored_key;
        return KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), layout_make(ch)};
    }
    if (keypad_block(key)) {
        // Num Lock (or Shift against it) decides digit or cursor key; the console has decided.
        const bool digit = (ch >= '0' && ch <= '9') || ch == '.' || ch == ',';
        return bios_key(key, mods, -1, digit);
    }
    if (!key.grey && typing_key(key.make) && !mods.ctrl && !mods.alt) {
        // A dead key waiting for the next one gives no character yet.
        if (ch == 0) return ignored_key;
        const int byte = cp866_byte(ch);
        if (byte < 0 || byte < 0x20) return ignored_key;
        return bios_key(key, mods, byte);
    }
    return bios_key(key, mods);
}

}  // namespace

LayoutScan layout_scan(std::uint16_t virtual_key) {
    // user32.dll only for the rare key that needs it: no start of the program pays for it.
    using Map = UINT(WINAPI*)(UINT, UINT);
    static const Map map = system_function<Map>(system_library(L"user32.dll"), "MapVirtualKeyW");
    if (!map) return {};
    const UINT scan = map(virtual_key, MAPVK_VK_TO_VSC_EX);
    // The grey keys by their virtual keys too: not every system's table gives their E0 prefix.
    bool grey = (scan & 0xFF00) == 0xE000;
    switch (virtual_key) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_RCONTROL: case VK_RMENU:
        grey = true;
        break;
    default: break;
    }
    return LayoutScan{static_cast<std::uint16_t>(scan & 0xFF), grey};
}

ConsoleKeyEvent with_scan_code(ConsoleKeyEvent event, LayoutScan (*lookup)(std::uint16_t)) {
    if (event.scan != 0 || event.virtual_key == 0) return event;
    const LayoutScan found = lookup(event.virtual_key);
    if (found.make == 0) return event;
    event.scan = found.make;
    if (found.grey) event.control |= console_control::enhanced;
    return event;
}

std::vector<KeyPress> console_keys(const ConsoleKeyEvent& event) {
    if (!event.down) {
        // Alt let go after keypad digits: the character they composed, stored with scan code 0.
        if (event.virtual_key == virtual_key::menu && event.character != 0) {
            const int byte = cp866_byte(event.character);
            if (byte > 0) return {KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), 0}};
        }
        return {};
    }
    const KeyPress key = one_key(event);
    return std::vector<KeyPress>(event.repeat > 0 ? event.repeat : 1, key);
}

}  // namespace kx590
