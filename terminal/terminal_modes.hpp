// What the terminal host sends a terminal to take it over and to give it back: the keyboard
// protocol's levels, the start-up queries, the bytes of the restore, and where a write cut
// short ends its sequence. Pure bytes, no descriptor: the host's posix_terminal sends them.
#pragma once

#include <cstddef>
#include <string_view>

namespace kx590 {

// The progressive keyboard flags. While wait_for_key waits: disambiguate, event types, all keys
// as codes (keys pressed alone come only with it), their text. Otherwise disambiguate and event
// types alone: text, Enter, Tab and Backspace come as plain bytes, as a shell reads them.
inline constexpr std::string_view keyboard_push_plain = "\x1b[>3u";
inline constexpr std::string_view keyboard_push_every_key = "\x1b[>27u";
// The same levels set in place of the pushed one: the restore pops one level whatever was set.
inline constexpr std::string_view keyboard_set_plain = "\x1b[=3;1u";
inline constexpr std::string_view keyboard_set_every_key = "\x1b[=27;1u";
inline constexpr std::string_view keyboard_query = "\x1b[?u";
inline constexpr std::string_view cursor_style_query = "\x1bP$q q\x1b\\";
inline constexpr std::string_view synchronized_output_query = "\x1b[?2026$p";
inline constexpr std::string_view device_attributes_query = "\x1b[c";
inline constexpr int synchronized_output_mode = 2026;

// What the program changed on the terminal and what the terminal told about itself at start.
struct RestoreState {
    bool frame_could_be_open = false;  // frames are wrapped in synchronized output
    bool keyboard_pushed = false;      // the progressive keyboard flags are pushed
    bool linux_console = false;        // its own sequence gives the cursor its size back
    int cursor_style = -1;             // the cursor style reported at start, or -1
    int cursor_row = 0;                // where the model's cursor is, 0 when nothing was shown
    int cursor_column = 0;
};

// The bytes that give the terminal back as found, into `out`; returns their count.
// Async-signal-safe: no allocation, no locale, no stdio.
std::size_t restore_bytes(const RestoreState& state, char* out, std::size_t capacity);

// Bytes written to a terminal that were cut after `written` of them: where the escape sequence
// or character in progress there ends, so that what is written after it is read as meant.
// `written` itself when the cut fell between two. Async-signal-safe.
std::size_t sequence_end(std::string_view bytes, std::size_t written);

}  // namespace kx590
