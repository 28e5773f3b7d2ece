// Terminal input bytes to PC keyboard events. Fed bytes with the time they arrived, it never
// reads a clock itself; it keeps partial sequences across reads and never fails on any input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/platform.hpp"

namespace kx590 {

// Answers of the terminal to the queries sent at start, told apart from keys.
struct TerminalReply {
    enum class Kind : std::uint8_t {
        keyboard_flags,      // CSI ? flags u: the progressive keyboard protocol is there
        device_attributes,   // CSI ? ... c: the answer to DA1, which every terminal sends
        cursor_style,        // DCS 1 $ r Ps SP q ST: the cursor shape at start
        mode_report,         // CSI ? mode ; value $ y
        cursor_position,     // CSI row ; column R
    };
    Kind kind;
    int first = 0;   // flags, cursor style, mode, or row
    int second = 0;  // mode value, or column

    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

using DecodedInput = std::variant<KeyPress, TerminalReply>;

class KeyDecoder {
public:
    // A lone Esc is a key once this much time passed with nothing after it;
    // a sequence once begun waits longer before what arrived is taken as it stands.
    static constexpr std::int64_t lone_escape_ms = 50;
    static constexpr std::int64_t sequence_ms = 1000;

    // With the progressive keyboard protocol on, keys come as its escape codes
    // (flags 1 | 2 | 8 | 16 pushed): presses, repeats and keys pressed alone.
    void set_keyboard_protocol(bool on);

    void feed(std::string_view bytes, std::int64_t now_ms, std::vector<DecodedInput>& out);

    // The time by which the pending bytes must be completed, when some are pending.
    std::optional<std::int64_t> deadline() const;
    // At or after the deadline: the pending bytes are taken for what they are alone.
    void expire(std::int64_t now_ms, std::vector<DecodedInput>& out);
};

// Redirected standard input: UTF-8 letters of code page 866 become that byte; bytes that are not
// valid UTF-8 pass through unchanged, so a file in code page 866 reads as it stands.
class Utf8Reader {
public:
    void feed(std::string_view bytes, std::string& cp866_out);
    // End of input: an incomplete sequence passes through as its bytes.
    void finish(std::string& cp866_out);
};

}  // namespace kx590
