// What the sequences a terminal sends mean as PC keys: the key each final letter, each CSI
// number ~, each code of the keyboard protocol and each control byte stands for, with the
// modifiers held. The byte state machine (terminal/key_decoder) finds a sequence and its
// parameters; these say which key it is. Pure functions, no state.
#pragma once

#include <cstdint>
#include <optional>

#include "console/code_page.hpp"
#include "console/pc_scan_codes.hpp"
#include "console/platform.hpp"

namespace kx590::key_meaning {

// Modifier bits of the xterm and keyboard-protocol parameters (the parameter is 1 + bits).
inline constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4, caps_lock_bit = 64, num_lock_bit = 128;

// The bits of a modifier parameter; 1 and absent are none.
constexpr int modifier_bits(int param) { return param > 1 ? (param - 1) & 0xFF : 0; }
constexpr PcModifiers pc_modifiers(int bits) {
    return {(bits & shift_bit) != 0, (bits & ctrl_bit) != 0, (bits & alt_bit) != 0, (bits & caps_lock_bit) != 0};
}

inline constexpr KeyPress escape_press{KeyKind::stored, 27, pc_make::escape};

// Keys whose sequence ends in a letter: CSI (`ss3` false) and SS3 share most of them.
std::optional<KeyPress> letter_key(std::uint8_t final_byte, int bits, bool ss3);
// CSI number ~ keys of xterm, the Linux console, rxvt and tmux.
std::optional<KeyPress> numbered_key(int number, int bits);
// A control byte (00h-1Fh, 7Fh), with Alt when an ESC came before it.
inline KeyPress control_key(std::uint8_t byte, bool alt) {
    // The key each control code is typed with: Ctrl and a letter, or a key of its own.
    static constexpr std::uint8_t control_makes[32] = {
        pc_make::digit_2, 30, 48, 46, 32, 18, 33, 34, pc_make::backspace, pc_make::tab, 36, 37, 38,
        pc_make::enter, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, pc_make::escape, 43, 27, 7, 12,
    };
    if (byte == 0x7F) return bios_key({pc_make::backspace}, {false, false, alt});
    // Terminals send 8 for Backspace too; Tab, Enter and Esc are keys of their own.
    const bool own_key = byte == 8 || byte == 9 || byte == 13 || byte == 0x1B;
    return bios_key({control_makes[byte & 0x1F]}, {false, !own_key, alt});
}

// A character typed, with Alt when an ESC came before it; nothing for a character code page 866
// does not have. Both inline: they are most of what is typed.
inline std::optional<KeyPress> typed_key(char32_t c, bool alt) {
    if (alt) {
        const std::uint8_t make = layout_make(c);
        return make ? bios_key({make}, {false, false, true}) : ignored_key;
    }
    // Characters code page 866 does not have cannot be typed into the program.
    const int byte = cp866_byte(c);
    if (byte < 0) return std::nullopt;
    return KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), layout_make(c)};
}

// A key of the keyboard protocol: its code, the modifier bits and the text it typed (up to
// `max_protocol_text` code points) give at most that many keys, written to `keys`; returns how many.
inline constexpr int max_protocol_text = 4;
int protocol_keys(std::int32_t code, int bits, const std::int32_t* text, int text_size, KeyPress* keys);

}  // namespace kx590::key_meaning
