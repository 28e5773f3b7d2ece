// Terminal input bytes to PC keyboard events. Fed bytes with the time they arrived, it never
// reads a clock itself; it keeps partial sequences across reads and never fails on any input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "console/platform.hpp"

namespace kx590 {

// Answers of the terminal to the queries sent at start, told apart from keys.
struct TerminalReply {
    enum class Kind : std::uint8_t {
        keyboard_flags,      // CSI ? flags u: the progressive keyboard protocol is there
        device_attributes,   // CSI ? ... c: the answer to DA1, which every terminal sends
        cursor_style,        // DCS 1 $ r Ps SP q ST: the cursor shape at start
        mode_report,         // CSI ? mode ; value $ y
        cursor_position,     // CSI row ; column R (CSI 1 ; 2-16 R is F3 with modifiers)
    };
    Kind kind;
    int first = 0;   // flags, cursor style, mode, or row
    int second = 0;  // mode value, or column

    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

using DecodedInput = std::variant<KeyPress, TerminalReply>;

class KeyDecoder {
public:
    // A lone Esc is a key once this much time passed with nothing after it (unless the user
    // set another wait); a sequence once begun waits longer before what arrived is taken as
    // it stands.
    static constexpr std::int64_t lone_escape_ms = 50;
    static constexpr std::int64_t sequence_ms = 1000;

    explicit KeyDecoder(std::int64_t escape_wait_ms = lone_escape_ms)
        : escape_wait_ms_(escape_wait_ms), sequence_wait_ms_(std::max(sequence_ms, escape_wait_ms)) {}

    // With the progressive keyboard protocol on, keys come as its escape codes
    // (flags 1 | 2 | 8 | 16 pushed): presses, repeats and keys pressed alone.
    void set_keyboard_protocol(bool on);

    // `now_ms` is when the bytes arrived. Pending bytes whose deadline has passed by then are
    // taken alone first, so a late read does not join an Esc to the key after it.
    void feed(std::string_view bytes, std::int64_t now_ms, std::vector<DecodedInput>& out);

    // The time by which the pending bytes must be completed, when some are pending.
    std::optional<std::int64_t> deadline() const;
    // At or after the deadline: the pending bytes are taken for what they are alone.
    void expire(std::int64_t now_ms, std::vector<DecodedInput>& out);

private:
    enum class State : std::uint8_t {
        ground,
        utf8,          // the rest of a UTF-8 character
        escape,        // after ESC
        csi,           // ESC [ and its parameters
        linux_fkey,    // ESC [ [: the Linux console's F1-F5
        ss3,           // ESC O
        string_intro,  // ESC P or ESC ]: a terminal's report if a digit follows
        string,        // its body, up to ST
        string_escape, // ESC inside it
        mouse,         // the three bytes of an old-style mouse report
    };
    static constexpr int max_fields = 4;
    static constexpr int max_subs = 4;
    static constexpr int string_keep = 16;

    void step(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void ground(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void after_escape(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void in_csi(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void in_ss3(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void in_utf8(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void in_string(std::uint8_t byte, std::int64_t now_ms, std::vector<DecodedInput>& out);
    void begin(State state, std::int64_t now_ms);
    void finish_utf8(std::vector<DecodedInput>& out);
    void dispatch_csi(std::uint8_t final_byte, std::vector<DecodedInput>& out);
    void dispatch_reply(std::uint8_t final_byte, std::vector<DecodedInput>& out);
    void dispatch_ss3(std::uint8_t final_byte, std::vector<DecodedInput>& out);
    void dispatch_string(std::vector<DecodedInput>& out);
    void protocol_key(int modifiers, std::vector<DecodedInput>& out);
    void code_key(std::int32_t code, int modifiers, const std::int32_t* text, int text_size,
                  std::vector<DecodedInput>& out);
    void control_byte(std::uint8_t byte, bool alt, std::vector<DecodedInput>& out);
    void typed(char32_t c, bool alt, std::vector<DecodedInput>& out);
    void alt_of(char c, std::vector<DecodedInput>& out);
    int param(int field, int sub, int absent) const;

    State state_ = State::ground;
    bool keyboard_protocol_ = false;
    bool alt_prefix_ = false;  // an ESC came before what is being collected: Alt was held
    bool pasting_ = false;
    bool paste_cr_ = false;    // the last pasted byte was CR, so an LF after it is the same line end
    std::int64_t started_ms_ = 0;
    std::int64_t escape_wait_ms_;
    std::int64_t sequence_wait_ms_;

    char32_t utf8_code_ = 0;
    std::uint8_t utf8_left_ = 0;
    std::uint8_t utf8_size_ = 0;

    std::uint8_t private_marker_ = 0;
    std::uint8_t intermediate_ = 0;
    std::uint8_t field_ = 0;
    std::uint8_t sub_ = 0;
    std::uint16_t length_ = 0;  // bytes after the introducer
    std::int32_t params_[max_fields][max_subs] = {};

    std::uint8_t string_kind_ = 0;  // 'P' or ']'
    std::uint8_t string_size_ = 0;
    char string_[string_keep] = {};
    std::uint8_t mouse_left_ = 0;
};

}  // namespace kx590
