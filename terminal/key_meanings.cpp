#include "terminal/key_meanings.hpp"

#include "console/code_page.hpp"

namespace kx590::key_meaning {
namespace {

// Key codes of the keyboard protocol for keys that have no character, in Unicode's private use
// area. The keypad's cursor keys run left, right, up, down, page up, page down, home, end,
// insert, delete, begin.
namespace protocol_code {
constexpr std::int32_t private_use_first = 0xE000, private_use_last = 0xF8FF;
constexpr std::int32_t caps_lock = 57358, scroll_lock = 57359, num_lock = 57360, print_screen = 57361,
                       pause = 57362, menu = 57363;
constexpr std::int32_t keypad_0 = 57399, keypad_9 = 57408;
constexpr std::int32_t keypad_decimal = 57409, keypad_divide = 57410, keypad_multiply = 57411,
                       keypad_subtract = 57412, keypad_add = 57413, keypad_enter = 57414, keypad_equal = 57415,
                       keypad_separator = 57416;
constexpr std::int32_t keypad_left = 57417, keypad_begin = 57427;
constexpr std::int32_t left_shift = 57441, left_control = 57442, left_alt = 57443, left_super = 57444,
                       left_hyper = 57445, left_meta = 57446;
constexpr std::int32_t right_shift = 57447, right_control = 57448, right_alt = 57449, right_super = 57450,
                       right_hyper = 57451, right_meta = 57452;
constexpr std::int32_t iso_level3_shift = 57453, iso_level5_shift = 57454;
}  // namespace protocol_code

KeyPress cursor_key(std::uint8_t make, int bits) { return bios_key({make, true}, pc_modifiers(bits)); }

// Keypad keys of the application keypad (SS3 p-y) and of the keyboard protocol, digits 0-9.
constexpr std::uint8_t keypad_digit_makes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

}  // namespace

// Keys whose sequence ends in a letter: CSI and SS3 share most of them.
std::optional<KeyPress> letter_key(std::uint8_t final_byte, int bits, bool ss3) {
    const PcModifiers mods = pc_modifiers(bits);
    switch (final_byte) {
    case 'A': return cursor_key(pc_make::up, bits);
    case 'B': return cursor_key(pc_make::down, bits);
    case 'C': return cursor_key(pc_make::right, bits);
    case 'D': return cursor_key(pc_make::left, bits);
    case 'H': return cursor_key(pc_make::home, bits);
    case 'F': return cursor_key(pc_make::end, bits);
    case 'E':  // the keypad's 5 without Num Lock; G on the Linux console
    case 'G': return bios_key({pc_make::keypad_5}, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return bios_key(function_key(final_byte - 'P' + 1), mods);
    default: break;
    }
    if (!ss3) {
        switch (final_byte) {
        case 'Z': return bios_key({pc_make::tab}, pc_modifiers(bits | shift_bit));
        // rxvt: Shift with the arrows, which the BIOS does not tell from the plain arrows
        case 'a': return cursor_key(pc_make::up, bits | shift_bit);
        case 'b': return cursor_key(pc_make::down, bits | shift_bit);
        case 'c': return cursor_key(pc_make::right, bits | shift_bit);
        case 'd': return cursor_key(pc_make::left, bits | shift_bit);
        default: return std::nullopt;
        }
    }
    if (final_byte >= 'p' && final_byte <= 'y')
        return bios_key({keypad_digit_makes[final_byte - 'p']}, mods, -1, true);
    switch (final_byte) {
    // rxvt: Ctrl with the arrows
    case 'a': return cursor_key(pc_make::up, bits | ctrl_bit);
    case 'b': return cursor_key(pc_make::down, bits | ctrl_bit);
    case 'c': return cursor_key(pc_make::right, bits | ctrl_bit);
    case 'd': return cursor_key(pc_make::left, bits | ctrl_bit);
    // the application keypad
    case 'M': return bios_key({pc_make::enter, true}, mods);
    case 'I': return bios_key({pc_make::tab}, mods);
    case 'X': return bios_key({layout_make('=')}, mods);
    case 'j': return bios_key({pc_make::keypad_star}, mods);
    case 'k': return bios_key({pc_make::keypad_plus}, mods);
    case 'l': return bios_key({layout_make(',')}, mods);
    case 'm': return bios_key({pc_make::keypad_minus}, mods);
    case 'n': return bios_key({pc_make::del}, mods, -1, true);
    case 'o': return bios_key({pc_make::slash, true}, mods);
    default: return std::nullopt;
    }
}

// CSI number ~ keys of xterm, the Linux console, rxvt and tmux. rxvt and the Linux console
// send Shift+F1-F10 as F11-F20, so Shift+F1 and Shift+F2 are F11 and F12 there.
std::optional<KeyPress> numbered_key(int number, int bits) {
    const PcModifiers mods = pc_modifiers(bits);
    const PcModifiers shifted = pc_modifiers(bits | shift_bit);
    switch (number) {
    case 1:
    case 7: return cursor_key(pc_make::home, bits);
    case 2: return cursor_key(pc_make::insert, bits);
    case 3: return cursor_key(pc_make::del, bits);
    case 4:
    case 8: return cursor_key(pc_make::end, bits);
    case 5: return cursor_key(pc_make::page_up, bits);
    case 6: return cursor_key(pc_make::page_down, bits);
    case 11: case 12: case 13: case 14: case 15: return bios_key(function_key(number - 10), mods);
    case 17: case 18: case 19: case 20: case 21: return bios_key(function_key(number - 11), mods);
    case 23: return bios_key(function_key(11), mods);
    case 24: return bios_key(function_key(12), mods);
    case 25: case 26: return bios_key(function_key(number - 22), shifted);
    case 28: case 29: return bios_key(function_key(number - 23), shifted);
    case 31: case 32: case 33: case 34: return bios_key(function_key(number - 24), shifted);
    default: return std::nullopt;
    }
}

namespace {

// Functional keys of the keyboard protocol, in the Unicode private use area.
std::optional<KeyPress> protocol_functional_key(std::int32_t code, int bits) {
    using namespace protocol_code;
    const PcModifiers mods = pc_modifiers(bits);
    if (code >= keypad_0 && code <= keypad_9)
        return bios_key({keypad_digit_makes[code - keypad_0]}, mods, -1, true);
    if (code >= keypad_left && code <= keypad_begin) {
        // The keypad's cursor keys; Shift gives their digit when Num Lock is off, as on the PC.
        constexpr std::uint8_t makes[keypad_begin - keypad_left + 1] = {75, 77, 72, 80, 73, 81, 71, 79, 82, 83, 76};
        const bool digit = mods.shift && (bits & num_lock_bit) == 0;
        return bios_key({makes[code - keypad_left]}, mods, -1, digit);
    }
    switch (code) {
    case caps_lock: return bios_key({pc_make::caps_lock}, mods);
    case scroll_lock: return bios_key({pc_make::scroll_lock}, mods);
    case num_lock: return bios_key({pc_make::num_lock}, mods);
    case print_screen: return bios_key({pc_make::keypad_star, true}, mods);
    case pause: return bios_key({pc_make::num_lock, true}, mods);
    case keypad_decimal: return bios_key({pc_make::del}, mods, -1, true);
    case keypad_divide: return bios_key({pc_make::slash, true}, mods);
    case keypad_multiply: return bios_key({pc_make::keypad_star}, mods);
    case keypad_subtract: return bios_key({pc_make::keypad_minus}, mods);
    case keypad_add: return bios_key({pc_make::keypad_plus}, mods);
    case keypad_enter: return bios_key({pc_make::enter, true}, mods);
    case keypad_equal: return bios_key({layout_make('=')}, mods);
    case keypad_separator: return bios_key({layout_make(',')}, mods);
    case left_shift:
    case right_shift: return bios_key({pc_make::left_shift}, mods);
    case left_control:
    case right_control: return bios_key({pc_make::ctrl}, mods);
    case left_alt:
    case right_alt:
    case iso_level3_shift: return bios_key({pc_make::alt}, mods);  // AltGr too
    case menu:
    case left_super: case left_hyper: case left_meta:
    case right_super: case right_hyper: case right_meta:
    case iso_level5_shift: return ignored_key;
    default: return std::nullopt;  // F13 and up, media keys: no PC key
    }
}

char32_t capital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

bool is_lower_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0x430 && c <= 0x45F);
}

}  // namespace

int protocol_keys(std::int32_t code, int bits, const std::int32_t* text, int text_size, KeyPress* keys) {
    const PcModifiers mods = pc_modifiers(bits);
    int n = 0;
    switch (code) {
    case 0:  // text with no key, from an input method
        for (int i = 0; i < text_size; ++i)
            if (const auto key = typed_key(static_cast<char32_t>(text[i]), false)) keys[n++] = *key;
        return n;
    case 27: keys[0] = bios_key({pc_make::escape}, mods); return 1;
    case 13: keys[0] = bios_key({pc_make::enter}, mods); return 1;
    case 9: keys[0] = bios_key({pc_make::tab}, mods); return 1;
    case 8:
    case 127: keys[0] = bios_key({pc_make::backspace}, mods); return 1;
    default: break;
    }
    if (code >= protocol_code::private_use_first && code <= protocol_code::private_use_last) {
        if (const auto key = protocol_functional_key(code, bits)) keys[n++] = *key;
        return n;
    }
    if (code < 0x20) {
        keys[0] = control_key(static_cast<std::uint8_t>(code), mods.alt);
        return 1;
    }
    if (code > 0x10FFFF) return 0;
    const char32_t key_code = static_cast<char32_t>(code);
    const std::uint8_t make = layout_make(key_code);
    if (mods.ctrl || mods.alt) {
        // The BIOS codes Ctrl and Alt by the key, whatever the layout: Ctrl+С is Ctrl+C.
        keys[0] = make ? bios_key({make}, mods) : ignored_key;
        return 1;
    }
    if (text_size == 0) {
        if (key_code < 0x80) {
            keys[0] = bios_key({make}, mods);
            return 1;
        }
        const bool upper = is_lower_letter(key_code) && mods.shift != mods.caps_lock;
        const int byte = cp866_byte(upper ? capital(key_code) : key_code);
        if (byte >= 0) keys[n++] = KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), make};
        return n;
    }
    for (int i = 0; i < text_size; ++i) {
        const char32_t c = static_cast<char32_t>(text[i]);
        const int byte = c <= 0x10FFFF && c >= 0x20 ? cp866_byte(c) : -1;
        if (byte < 0) continue;
        const std::uint8_t scan = i == 0 && make ? make : layout_make(c);
        keys[n++] = KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), scan};
    }
    return n;
}


}  // namespace kx590::key_meaning
