#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <limits>

#include "console/code_page.hpp"
#include "terminal/pc_scan_codes.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

constexpr std::uint8_t esc = 0x1B;

// Modifier bits of the xterm and keyboard-protocol parameters (the parameter is 1 + bits).
constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4, caps_lock_bit = 64, num_lock_bit = 128;
constexpr int modifier_mask = 0xFF;

// Final bytes of the sequences a terminal sends whose letter does not name a cursor key.
namespace csi_final {
constexpr std::uint8_t protocol_key = 'u';        // CSI code ; modifiers u, and the flags reply CSI ? flags u
constexpr std::uint8_t numbered_key = '~';        // CSI number ; modifiers ~
constexpr std::uint8_t rxvt_ctrl = '^';           // CSI number ^
constexpr std::uint8_t rxvt_ctrl_shift = '@';     // CSI number @
constexpr std::uint8_t rxvt_shift = '$';          // CSI number $
constexpr std::uint8_t cursor_report = 'R';       // CSI row ; column R, and F3 with modifiers
constexpr std::uint8_t device_attributes = 'c';   // CSI ? ... c
constexpr std::uint8_t mode_report = 'y';         // CSI ? mode ; value $ y, after the intermediate '$'
constexpr std::uint8_t old_mouse = 'M';           // CSI M and three bytes
constexpr std::uint8_t linux_function_key = '[';  // CSI [ A-E
}  // namespace csi_final
constexpr std::uint8_t mode_report_intermediate = '$';

// Numbers of CSI number ~ that are not keys, and the keyboard protocol's event type.
constexpr int paste_start = 200, paste_end = 201;
constexpr int modify_other_keys = 27;  // xterm: CSI 27 ; modifiers ; code ~
constexpr int release_event = 3;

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

constexpr int max_param = 9'999'999;

PcModifiers pc_modifiers(int bits) {
    return {(bits & shift_bit) != 0, (bits & ctrl_bit) != 0, (bits & alt_bit) != 0,
            (bits & caps_lock_bit) != 0};
}

int modifier_bits(int param) { return param > 1 ? (param - 1) & modifier_mask : 0; }

constexpr KeyPress escape_press{KeyKind::stored, 27, pc_make::escape};

void emit(std::vector<DecodedInput>& out, KeyPress key) { out.emplace_back(key); }
void emit(std::vector<DecodedInput>& out, TerminalReply reply) { out.emplace_back(reply); }

KeyPress cursor_key(std::uint8_t make, int bits) { return bios_key({make, true}, pc_modifiers(bits)); }

// Keypad keys of the application keypad (SS3 p-y) and of the keyboard protocol, digits 0-9.
constexpr std::uint8_t keypad_digit_makes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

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

std::int64_t later(std::int64_t t, std::int64_t delay) {
    return t > std::numeric_limits<std::int64_t>::max() - delay ? std::numeric_limits<std::int64_t>::max()
                                                                 : t + delay;
}

}  // namespace

void KeyDecoder::set_keyboard_protocol(bool on) { keyboard_protocol_ = on; }

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    // Bytes that come after the deadline do not complete what was pending.
    if (const auto due = deadline(); due && now_ms >= *due) expire(now_ms, out);
    for (const char c : bytes) step(static_cast<std::uint8_t>(c), now_ms, out);
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (state_ == State::ground) return std::nullopt;
    // With the keyboard protocol Esc is a sequence of its own: a lone ESC is only ever a slow one.
    const bool lone_escape = state_ == State::escape && !keyboard_protocol_;
    return later(started_ms_, lone_escape ? escape_wait_ms_ : sequence_wait_ms_);
}

void KeyDecoder::expire(std::int64_t now_ms, std::vector<DecodedInput>& out) {
    const auto due = deadline();
    if (!due || now_ms < *due) return;
    const State state = state_;
    state_ = State::ground;
    switch (state) {
    case State::escape:
        if (alt_prefix_) emit(out, escape_press);
        emit(out, escape_press);
        break;
    case State::csi:
        if (length_ == 0) alt_of('[', out);
        break;
    case State::ss3:
        if (length_ == 0) alt_of('O', out);
        break;
    case State::string_intro: alt_of(static_cast<char>(string_kind_), out); break;
    case State::utf8:
        if (alt_prefix_) emit(out, escape_press);
        break;
    default: break;  // a sequence cut short: dropped
    }
    alt_prefix_ = false;
}

void KeyDecoder::begin(State state, std::int64_t now_ms) {
    state_ = state;
    started_ms_ = now_ms;
    length_ = 0;
    if (state == State::csi || state == State::ss3) {
        private_marker_ = 0;
        intermediate_ = 0;
        field_ = 0;
        sub_ = 0;
        for (auto& field : params_) std::fill(std::begin(field), std::end(field), -1);
    }
}

void KeyDecoder::step(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    switch (state_) {
    case State::ground: ground(byte, now_ms, out); return;
    case State::utf8: in_utf8(byte, now_ms, out); return;
    case State::escape: after_escape(byte, now_ms, out); return;
    case State::csi: in_csi(byte, now_ms, out); return;
    case State::ss3: in_ss3(byte, now_ms, out); return;
    case State::linux_fkey:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E')
            emit(out, bios_key(function_key(byte - 'A' + 1), pc_modifiers(alt_prefix_ ? alt_bit : 0)));
        alt_prefix_ = false;
        if (byte < 0x40 || byte > 0x7E) step(byte, now_ms, out);
        return;
    case State::string_intro:
        if (byte >= '0' && byte <= '9') {
            state_ = State::string;
            string_[0] = static_cast<char>(byte);
            string_size_ = 1;
            return;
        }
        // Alt+Shift+P or Alt+], not a report.
        state_ = State::ground;
        alt_of(static_cast<char>(string_kind_), out);
        step(byte, now_ms, out);
        return;
    case State::string:
    case State::string_escape: in_string(byte, now_ms, out); return;
    case State::mouse:
        if (--mouse_left_ == 0) state_ = State::ground;
        return;
    }
}

void KeyDecoder::ground(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    const bool after_cr = paste_cr_;
    paste_cr_ = false;
    if (byte == esc) {
        begin(State::escape, now_ms);
        alt_prefix_ = false;
        return;
    }
    if (byte < 0x20 || byte == 0x7F) {
        if (pasting_ && byte == '\n') {
            // Pasted lines end in Enter, whichever line end the text had.
            if (!after_cr) emit(out, bios_key({pc_make::enter}, {}));
            return;
        }
        paste_cr_ = pasting_ && byte == '\r';
        control_byte(byte, false, out);
        return;
    }
    if (byte < 0x80) {
        typed(byte, false, out);
        return;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_code_ = byte & 0x1F, utf8_size_ = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_code_ = byte & 0x0F, utf8_size_ = 3;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_code_ = byte & 0x07, utf8_size_ = 4;
    } else {
        return;  // not UTF-8: dropped
    }
    utf8_left_ = utf8_size_ - 1;
    const bool alt = alt_prefix_;
    begin(State::utf8, now_ms);
    alt_prefix_ = alt;
}

void KeyDecoder::in_utf8(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    if ((byte & 0xC0) != 0x80) {
        // Cut short: what came is dropped, the byte starts afresh.
        state_ = State::ground;
        if (alt_prefix_) emit(out, escape_press);
        alt_prefix_ = false;
        step(byte, now_ms, out);
        return;
    }
    utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
    if (--utf8_left_ == 0) finish_utf8(out);
}

void KeyDecoder::finish_utf8(std::vector<DecodedInput>& out) {
    state_ = State::ground;
    const char32_t c = utf8_code_;
    if (valid_utf8(c, utf8_size_))
        typed(c, alt_prefix_, out);
    else if (alt_prefix_)
        emit(out, escape_press);
    alt_prefix_ = false;
}

void KeyDecoder::after_escape(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    switch (byte) {
    case '[': begin(State::csi, now_ms); return;
    case 'O': begin(State::ss3, now_ms); return;
    case 'P':
    case ']':
        if (alt_prefix_) emit(out, escape_press);
        alt_prefix_ = false;
        string_kind_ = byte;
        state_ = State::string_intro;
        return;
    case esc:
        // ESC ESC may be Alt with a sequence (rxvt); three in a row start with an Esc of their own.
        if (alt_prefix_) emit(out, escape_press);
        alt_prefix_ = true;
        started_ms_ = now_ms;
        return;
    default: break;
    }
    state_ = State::ground;
    if (alt_prefix_) emit(out, escape_press);  // ESC ESC x: Esc, then Alt+x
    alt_prefix_ = false;
    if (byte < 0x20 || byte == 0x7F) {
        control_byte(byte, true, out);
    } else if (byte < 0x80) {
        typed(byte, true, out);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        alt_prefix_ = true;
        ground(byte, now_ms, out);
    } else {
        emit(out, escape_press);
    }
}

void KeyDecoder::in_csi(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    if (length_ < 60000) ++length_;
    if (byte >= '0' && byte <= '9') {
        if (field_ < max_fields && sub_ < max_subs) {
            std::int32_t& value = params_[field_][sub_];
            value = std::min(std::max(value, 0) * 10 + (byte - '0'), max_param);
        }
        return;
    }
    if (byte == ':') {
        if (sub_ < 255) ++sub_;
        return;
    }
    if (byte == ';') {
        if (field_ < 255) ++field_;
        sub_ = 0;
        return;
    }
    if (byte >= 0x3C && byte <= 0x3F) {
        if (length_ == 1)
            private_marker_ = byte;
        else
            intermediate_ = 0xFF;  // misplaced: the sequence is dropped at its end
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        if (byte == csi_final::rxvt_shift && !private_marker_ && !intermediate_ && field_ == 0 && sub_ == 0 && params_[0][0] >= 0) {
            // rxvt ends Shift with an editing or function key in $ (a mode report has two fields).
            const int bits = shift_bit | (alt_prefix_ ? alt_bit : 0);
            state_ = State::ground;
            alt_prefix_ = false;
            if (const auto key = numbered_key(params_[0][0], bits)) emit(out, *key);
            return;
        }
        intermediate_ = intermediate_ ? 0xFF : byte;
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        dispatch_csi(byte, out);
        return;
    }
    // Cut short by a control or non-ASCII byte: ESC [ alone is Alt+[; the byte starts afresh.
    state_ = State::ground;
    if (length_ == 1) alt_of('[', out);
    alt_prefix_ = false;
    step(byte, now_ms, out);
}

void KeyDecoder::dispatch_csi(std::uint8_t final_byte, std::vector<DecodedInput>& out) {
    if (private_marker_ || (intermediate_ == mode_report_intermediate && final_byte == csi_final::mode_report)) {
        dispatch_reply(final_byte, out);
        return;
    }
    state_ = State::ground;
    const bool bare = length_ == 1;
    if (bare && final_byte == csi_final::linux_function_key) {
        state_ = State::linux_fkey;
        return;
    }
    if (bare && final_byte == csi_final::old_mouse) {
        // An old-style mouse report a program before us left switched on.
        state_ = State::mouse;
        mouse_left_ = 3;
        alt_prefix_ = false;
        return;
    }
    const int bits = modifier_bits(param(1, 0, 1)) | (alt_prefix_ ? alt_bit : 0);
    const bool alt_prefix = alt_prefix_;
    alt_prefix_ = false;
    if (intermediate_) return;
    const bool release = param(1, 1, 1) == release_event;
    switch (final_byte) {
    case csi_final::protocol_key: protocol_key(bits, out); return;
    case csi_final::numbered_key: {
        const int number = param(0, 0, 0);
        if (number == paste_start || number == paste_end) {
            if (alt_prefix) emit(out, escape_press);
            pasting_ = number == paste_start;
            return;
        }
        if (release) return;
        if (number == modify_other_keys) {
            code_key(param(2, 0, 0), bits, nullptr, 0, out);
            return;
        }
        if (const auto key = numbered_key(number, bits)) emit(out, *key);
        return;
    }
    case csi_final::rxvt_ctrl:
    case csi_final::rxvt_ctrl_shift:
        if (field_ == 0)
            if (const auto key = numbered_key(param(0, 0, 0),
                                              bits | ctrl_bit | (final_byte == csi_final::rxvt_ctrl_shift ? shift_bit : 0)))
                emit(out, *key);
        return;
    case csi_final::cursor_report:
        // F3 with modifiers is CSI 1 ; m R, which a cursor report on row 1 shares; the key wins.
        if (field_ == 1 && param(0, 0, 0) == 1 && param(1, 0, 1) >= 2 && param(1, 0, 1) <= 16) {
            if (!release) emit(out, bios_key(function_key(3), pc_modifiers(bits)));
        } else if (field_ >= 1) {
            if (alt_prefix) emit(out, escape_press);
            emit(out, TerminalReply{TerminalReply::Kind::cursor_position, param(0, 0, 1), param(1, 0, 1)});
        }
        return;
    default: break;
    }
    if (release) return;
    if ((final_byte >= 'a' && final_byte <= 'd') && !bare) return;
    if (const auto key = letter_key(final_byte, bits, false)) emit(out, *key);
}

void KeyDecoder::dispatch_reply(std::uint8_t final_byte, std::vector<DecodedInput>& out) {
    state_ = State::ground;
    // An Esc typed just before the terminal answered.
    if (alt_prefix_) emit(out, escape_press);
    alt_prefix_ = false;
    const bool query_form = private_marker_ == '?';
    if (private_marker_ && !query_form) return;  // secondary attributes and the like
    using Kind = TerminalReply::Kind;
    if (intermediate_ == mode_report_intermediate) {
        if (final_byte == csi_final::mode_report && field_ == 1)
            emit(out, TerminalReply{Kind::mode_report, param(0, 0, 0), param(1, 0, 0)});
        return;
    }
    if (intermediate_) return;
    switch (final_byte) {
    case csi_final::protocol_key: emit(out, TerminalReply{Kind::keyboard_flags, param(0, 0, 0), 0}); return;
    case csi_final::device_attributes: emit(out, TerminalReply{Kind::device_attributes, param(0, 0, 0), 0}); return;
    case csi_final::cursor_report:
        if (field_ >= 1)
            emit(out, TerminalReply{Kind::cursor_position, param(0, 0, 1), param(1, 0, 1)});
        return;
    default: return;
    }
}

void KeyDecoder::in_ss3(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    if (length_ < 60000) ++length_;
    if (byte >= '0' && byte <= '9') {
        // Old terminals put the modifiers here: SS3 5 P.
        if (field_ < max_fields) {
            std::int32_t& value = params_[field_][0];
            value = std::min(std::max(value, 0) * 10 + (byte - '0'), max_param);
        }
        return;
    }
    if (byte == ';') {
        if (field_ < 255) ++field_;
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        dispatch_ss3(byte, out);
        return;
    }
    state_ = State::ground;
    if (length_ == 1) alt_of('O', out);
    alt_prefix_ = false;
    step(byte, now_ms, out);
}

void KeyDecoder::dispatch_ss3(std::uint8_t final_byte, std::vector<DecodedInput>& out) {
    state_ = State::ground;
    const int modifiers = field_ >= 1 ? param(1, 0, 1) : param(0, 0, 1);
    const int bits = modifier_bits(modifiers) | (alt_prefix_ ? alt_bit : 0);
    alt_prefix_ = false;
    if (const auto key = letter_key(final_byte, bits, true)) emit(out, *key);
}

void KeyDecoder::in_string(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    if (state_ == State::string_escape) {
        if (byte == '\\') {
            dispatch_string(out);
            return;
        }
        // The report was cut short; the ESC begins something new.
        begin(State::escape, now_ms);
        alt_prefix_ = false;
        after_escape(byte, now_ms, out);
        return;
    }
    switch (byte) {
    case esc: state_ = State::string_escape; return;
    case 0x07: dispatch_string(out); return;  // BEL ends an OSC report
    case 0x18:
    case 0x1A: state_ = State::ground; return;
    default:
        if (string_size_ < string_keep) string_[string_size_] = static_cast<char>(byte);
        if (string_size_ < 255) ++string_size_;
        return;
    }
}

void KeyDecoder::dispatch_string(std::vector<DecodedInput>& out) {
    state_ = State::ground;
    if (string_kind_ != 'P' || string_size_ > string_keep) return;
    // DECRQSS answer for the cursor style: 1 $ r Ps SP q (some xterms put 0 for valid).
    const std::string_view body(string_, string_size_);
    if (body.size() < 5 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "$r" ||
        body.substr(body.size() - 2) != " q")
        return;
    int style = 0;
    for (const char c : body.substr(3, body.size() - 5)) {
        if (c < '0' || c > '9') return;
        style = std::min(style * 10 + (c - '0'), max_param);
    }
    emit(out, TerminalReply{TerminalReply::Kind::cursor_style, style, 0});
}

void KeyDecoder::protocol_key(int bits, std::vector<DecodedInput>& out) {
    if (param(1, 1, 1) == release_event) return;
    std::int32_t text[max_subs];
    int text_size = 0;
    for (int sub = 0; sub < max_subs; ++sub)
        if (const int c = param(2, sub, 0); c > 0) text[text_size++] = c;
    const int code = param(0, 0, text_size ? 0 : -1);
    if (code < 0) return;
    code_key(code, bits, text, text_size, out);
}

void KeyDecoder::code_key(std::int32_t code, int bits, const std::int32_t* text, int text_size,
                          std::vector<DecodedInput>& out) {
    const PcModifiers mods = pc_modifiers(bits);
    switch (code) {
    case 0:  // text with no key, from an input method
        for (int i = 0; i < text_size; ++i) typed(static_cast<char32_t>(text[i]), false, out);
        return;
    case 27: emit(out, bios_key({pc_make::escape}, mods)); return;
    case 13: emit(out, bios_key({pc_make::enter}, mods)); return;
    case 9: emit(out, bios_key({pc_make::tab}, mods)); return;
    case 8:
    case 127: emit(out, bios_key({pc_make::backspace}, mods)); return;
    default: break;
    }
    if (code >= protocol_code::private_use_first && code <= protocol_code::private_use_last) {
        if (const auto key = protocol_functional_key(code, bits)) emit(out, *key);
        return;
    }
    if (code < 0x20) {
        control_byte(static_cast<std::uint8_t>(code), mods.alt, out);
        return;
    }
    if (code > 0x10FFFF) return;
    const char32_t key_code = static_cast<char32_t>(code);
    const std::uint8_t make = layout_make(key_code);
    if (mods.ctrl || mods.alt) {
        // The BIOS codes Ctrl and Alt by the key, whatever the layout: Ctrl+С is Ctrl+C.
        emit(out, make ? bios_key({make}, mods) : ignored_key);
        return;
    }
    if (text_size == 0) {
        if (key_code < 0x80) {
            emit(out, bios_key({make}, mods));
            return;
        }
        const bool upper = is_lower_letter(key_code) && mods.shift != mods.caps_lock;
        const int byte = cp866_byte(upper ? capital(key_code) : key_code);
        if (byte >= 0) emit(out, KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), make});
        return;
    }
    for (int i = 0; i < text_size; ++i) {
        const char32_t c = static_cast<char32_t>(text[i]);
        const int byte = c <= 0x10FFFF && c >= 0x20 ? cp866_byte(c) : -1;
        if (byte < 0) continue;
        const std::uint8_t scan = i == 0 && make ? make : layout_make(c);
        emit(out, KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), scan});
    }
}

void KeyDecoder::control_byte(std::uint8_t byte, bool alt, std::vector<DecodedInput>& out) {
    // The key each control code is typed with: Ctrl and a letter, or a key of its own.
    static constexpr std::uint8_t control_makes[32] = {
        pc_make::digit_2, 30, 48, 46, 32, 18, 33, 34, pc_make::backspace, pc_make::tab, 36, 37, 38,
        pc_make::enter, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, pc_make::escape, 43, 27, 7, 12,
    };
    if (byte == 0x7F) {
        emit(out, bios_key({pc_make::backspace}, {false, false, alt}));
        return;
    }
    // Terminals send 8 for Backspace too; Tab, Enter and Esc are keys of their own.
    const bool own_key = byte == 8 || byte == 9 || byte == 13 || byte == esc;
    emit(out, bios_key({control_makes[byte & 0x1F]}, {false, !own_key, alt}));
}

void KeyDecoder::typed(char32_t c, bool alt, std::vector<DecodedInput>& out) {
    if (alt) {
        const std::uint8_t make = layout_make(c);
        emit(out, make ? bios_key({make}, {false, false, true}) : ignored_key);
        return;
    }
    // Characters code page 866 does not have cannot be typed into the program.
    const int byte = cp866_byte(c);
    if (byte < 0) return;
    emit(out, KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), layout_make(c)});
}

void KeyDecoder::alt_of(char c, std::vector<DecodedInput>& out) {
    if (alt_prefix_) emit(out, escape_press);
    alt_prefix_ = false;
    typed(static_cast<unsigned char>(c), true, out);
}

int KeyDecoder::param(int field, int sub, int absent) const {
    if (field > field_ || field >= max_fields || sub >= max_subs) return absent;
    if (field == field_ && sub > sub_) return absent;
    const std::int32_t value = params_[field][sub];
    return value < 0 ? absent : value;
}

}  // namespace kx590
