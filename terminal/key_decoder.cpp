/*
 * Turns terminal input bytes into key presses and terminal replies with a state machine that takes
 * one byte at a time. feed first lets expire settle overdue bytes, then step sends each byte to
 * the handler for state_. The handlers collect parameters, text or a UTF-8 character in the
 * members, and at the final byte a dispatch method appends the results to out. alt_prefix_ carries
 * an earlier ESC across states until it becomes either Alt on the key or an Esc press of its own.
 * The owner has to call expire once deadline passes, or a lone ESC stays pending until the next
 * feed.
 */
#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <limits>

#include "console/pc_scan_codes.hpp"
#include "terminal/key_meanings.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// What a sequence means is terminal/key_meanings'; here the bytes are taken apart.
using namespace key_meaning;

constexpr std::uint8_t esc = 0x1B;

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

// Parameters are clamped here after each digit, so the next step reaches at most 9,999,999 * 10 +
// 9 = 99,999,999, which fits an int32_t.
constexpr int max_param = 9'999'999;

void emit(std::vector<DecodedInput>& out, KeyPress key) { out.emplace_back(key); }
void emit(std::vector<DecodedInput>& out, TerminalReply reply) { out.emplace_back(reply); }

// Adds without overflow: a sum past the largest int64_t becomes that largest value. The delay must
// not be negative, or the subtraction in the test could itself overflow.
std::int64_t later(std::int64_t t, std::int64_t delay) {
    return t > std::numeric_limits<std::int64_t>::max() - delay ? std::numeric_limits<std::int64_t>::max()
                                                                 : t + delay;
}

}  // namespace

// Changes only how long deadline lets a lone ESC wait; the protocol's sequences are decoded
// whether it is on or off.
void KeyDecoder::set_keyboard_protocol(bool on) { keyboard_protocol_ = on; }

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    // Bytes that come after the deadline do not complete what was pending.
    if (const auto due = deadline(); due && now_ms >= *due) expire(now_ms, out);
    // All bytes of one call share now_ms, so no deadline can pass between them.
    for (const char c : bytes) step(static_cast<std::uint8_t>(c), now_ms, out);
}

// The wait runs from started_ms_, which begin sets, and not from the latest byte, so parameters
// that trickle in do not extend it.
std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (state_ == State::ground) return std::nullopt;
    // With the keyboard protocol Esc is a sequence of its own: a lone ESC is only ever a slow one.
    const bool lone_escape = state_ == State::escape && !keyboard_protocol_;
    // With the default waits and a start at 1000, a lone ESC is due at 1050 and any other partial
    // sequence at 2000.
    return later(started_ms_, lone_escape ? escape_wait_ms_ : sequence_wait_ms_);
}

void KeyDecoder::expire(std::int64_t now_ms, std::vector<DecodedInput>& out) {
    const auto due = deadline();
    if (!due || now_ms < *due) return;
    const State state = state_;
    state_ = State::ground;
    switch (state) {
    case State::escape:
        // ESC ESC with nothing after it is two Esc presses, the earlier one held in alt_prefix_.
        if (alt_prefix_) emit(out, escape_press);
        emit(out, escape_press);
        break;
    case State::csi:
        // With nothing after the bracket this was Alt+[ typed by hand. Once parameters have come
        // it can only be a cut sequence, and nothing is emitted.
        if (length_ == 0) alt_of('[', out);
        break;
    case State::ss3:
        if (length_ == 0) alt_of('O', out);
        break;
    case State::string_intro: alt_of(static_cast<char>(string_kind_), out); break;
    case State::utf8:
        // The unfinished character is lost, but the ESC before it still counts as a key.
        if (alt_prefix_) emit(out, escape_press);
        break;
    default: break;  // a sequence cut short: dropped
    }
    alt_prefix_ = false;
}

// Starts the clock and clears what the last sequence left. It leaves alt_prefix_ alone, so that
// ESC ESC [ A can still become Alt+Up.
void KeyDecoder::begin(State state, std::int64_t now_ms) {
    state_ = state;
    started_ms_ = now_ms;
    length_ = 0;
    if (state == State::csi || state == State::ss3) {
        private_marker_ = 0;
        intermediate_ = 0;
        field_ = 0;
        sub_ = 0;
        // -1 marks a parameter that never came, which param tells apart from a 0 that was sent.
        for (auto& field : params_) std::fill(std::begin(field), std::end(field), -1);
    }
}

// A handler whose sequence is cut short sets state_ to ground and calls step again with the same
// byte. That ends after one more round, because ground takes or drops the byte and never calls
// step.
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
        // A byte in the range of final bytes but outside A-E is swallowed as an unknown key;
        // anything else cannot end the sequence and starts afresh.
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
        // The three bytes are counted off whatever their values, even an ESC, so that none of them
        // is taken for typing.
        if (--mouse_left_ == 0) state_ = State::ground;
        return;
    }
}

void KeyDecoder::ground(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    // The flag covers only the byte right after the CR: in a paste, CR LF gives nothing extra for
    // the LF, while CR x LF does give an Enter for it.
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
    // 0xC0 and 0xC1 could only start overlong forms, so they are left out. For D0 A1 the lead
    // gives 0x10, and in_utf8 makes it (0x10 << 6) | 0x21 = 0x421.
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_code_ = byte & 0x1F, utf8_size_ = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_code_ = byte & 0x0F, utf8_size_ = 3;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_code_ = byte & 0x07, utf8_size_ = 4;
    } else {
        return;  // not UTF-8: dropped
    }
    // The lead byte is already used, so one to three continuation bytes remain.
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

// alt_prefix_ here stands for an ESC before the latest one. It is kept for CSI and SS3, where it
// may mean Alt with that key, and elsewhere it is emitted as an Esc press.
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
        // After a third ESC one press has gone out and two are still pending, with the wait
        // counted from the newest.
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
        // ground carries the flag into the UTF-8 state. The range test above admits only lead
        // bytes that ground accepts; with any other it would return early and leave the flag set
        // for a later character.
        alt_prefix_ = true;
        ground(byte, now_ms, out);
    } else {
        emit(out, escape_press);
    }
}

void KeyDecoder::in_csi(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    // The count stops well below the 16-bit limit, because wrapping round to 1 would make a long
    // sequence look bare.
    if (length_ < 60000) ++length_;
    if (byte >= '0' && byte <= '9') {
        // Digits beyond the stored fields are read and ignored, so the sequence still ends at its
        // proper final byte. For 1;5:3 the stored values are [0][0] = 1, [1][0] = 5 and [1][1] =
        // 3.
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
        // Held at 255, since wrapping to 0 would let late digits overwrite the first field.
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
        // A second intermediate turns into 0xFF, which matches no known sequence, so the whole is
        // dropped at its final byte.
        intermediate_ = intermediate_ ? 0xFF : byte;
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        dispatch_csi(byte, out);
        return;
    }
    // Cut short by a control or non-ASCII byte: ESC [ alone is Alt+[; the byte starts afresh.
    state_ = State::ground;
    // The byte that cut the sequence short is already counted, so 1 here means nothing came
    // between, where expire tests for 0.
    if (length_ == 1) alt_of('[', out);
    alt_prefix_ = false;
    step(byte, now_ms, out);
}

void KeyDecoder::dispatch_csi(std::uint8_t final_byte, std::vector<DecodedInput>& out) {
    // Replies branch off before alt_prefix_ is turned into a modifier, because an ESC before a
    // reply was a key of its own.
    if (private_marker_ || (intermediate_ == mode_report_intermediate && final_byte == csi_final::mode_report)) {
        dispatch_reply(final_byte, out);
        return;
    }
    state_ = State::ground;
    const bool bare = length_ == 1;
    if (bare && final_byte == csi_final::linux_function_key) {
        // alt_prefix_ stays set here, so ESC ESC [ [ A comes out as Alt+F1.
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
    // Kept apart from bits because paste marks and cursor reports take no Alt: before them the ESC
    // is emitted as a press.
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
            // CSI 27 ; 5 ; 105 ~ passes code 105 with Ctrl, which is Ctrl+I. A missing code
            // becomes 0, which without text yields no key.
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
    // CSI 1 ; 5 R is therefore Ctrl+F3, while CSI 12 ; 40 R reports row 12, column 40.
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
    // The lower-case arrows are known only without parameters; with any, these letters end some
    // other sequence.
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
    // Both forms of the mode report arrive here, with the ? marker and without it; exactly two
    // fields are required.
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
    // Bytes that are neither digits, a semicolon nor a final byte end the sequence, a colon
    // included, as SS3 has no subparameters here.
    state_ = State::ground;
    if (length_ == 1) alt_of('O', out);
    alt_prefix_ = false;
    step(byte, now_ms, out);
}

void KeyDecoder::dispatch_ss3(std::uint8_t final_byte, std::vector<DecodedInput>& out) {
    state_ = State::ground;
    // The modifiers are the second field if there is one, else the first: SS3 1 ; 5 P and SS3 5 P
    // both give Ctrl+F1.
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
        // The ESC was already taken by the string, so this byte goes straight to the handler for
        // what follows one.
        after_escape(byte, now_ms, out);
        return;
    }
    switch (byte) {
    case esc: state_ = State::string_escape; return;
    case 0x07: dispatch_string(out); return;  // BEL ends an OSC report
    case 0x18:
    case 0x1A: state_ = State::ground; return;
    default:
        // The size goes on counting after the buffer is full, so dispatch_string can tell an
        // overlong report from one that fits.
        if (string_size_ < string_keep) string_[string_size_] = static_cast<char>(byte);
        if (string_size_ < 255) ++string_size_;
        return;
    }
}

void KeyDecoder::dispatch_string(std::vector<DecodedInput>& out) {
    state_ = State::ground;
    // OSC reports are read to their end only to keep their text from being typed. The size test
    // also keeps the view below within the buffer.
    if (string_kind_ != 'P' || string_size_ > string_keep) return;
    // DECRQSS answer for the cursor style: 1 $ r Ps SP q (some xterms put 0 for valid).
    const std::string_view body(string_, string_size_);
    if (body.size() < 5 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "$r" ||
        body.substr(body.size() - 2) != " q")
        return;
    // For 1$r2 q the middle part is "2", giving style 2; with no digits, as in 1$r q, the style
    // stays 0.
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
    // Without a key code, text alone is passed on as code 0, and a sequence with neither is
    // dropped. CSI 97 ; 2 ; 65 u gives code 97, Shift and the text "A".
    const int code = param(0, 0, text_size ? 0 : -1);
    if (code < 0) return;
    code_key(code, bits, text, text_size, out);
}

void KeyDecoder::code_key(std::int32_t code, int bits, const std::int32_t* text, int text_size,
                          std::vector<DecodedInput>& out) {
    static_assert(max_subs <= max_protocol_text, "every code point of a key's text can be a key");
    // protocol_keys writes at most one key per text code point, or a single key when there is no
    // text, so the array holds them all. With a text_size of 0 it does not read text, which may
    // then be null.
    KeyPress keys[max_protocol_text];
    const int count = protocol_keys(code, bits, text, text_size, keys);
    for (int i = 0; i < count; ++i) emit(out, keys[i]);
}

void KeyDecoder::control_byte(std::uint8_t byte, bool alt, std::vector<DecodedInput>& out) {
    emit(out, control_key(byte, alt));
}

void KeyDecoder::typed(char32_t c, bool alt, std::vector<DecodedInput>& out) {
    if (const auto key = typed_key(c, alt)) emit(out, *key);
}

// Settles an introducer that turned out to be typing: ESC ESC [ left alone becomes Esc, then
// Alt+[.
void KeyDecoder::alt_of(char c, std::vector<DecodedInput>& out) {
    if (alt_prefix_) emit(out, escape_press);
    alt_prefix_ = false;
    typed(static_cast<unsigned char>(c), true, out);
}

int KeyDecoder::param(int field, int sub, int absent) const {
    if (field > field_ || field >= max_fields || sub >= max_subs) return absent;
    // sub_ describes only the latest field; in earlier ones a missing subparameter shows by its
    // -1.
    if (field == field_ && sub > sub_) return absent;
    const std::int32_t value = params_[field][sub];
    return value < 0 ? absent : value;
}

}  // namespace kx590
