// The environment the program reads at start, checked before anything is drawn: a setting that
// is wrong is the user's mistake and ends the program with one line saying which and why.
#pragma once

#include <optional>
#include <string>

#include "terminal/renderer.hpp"

namespace kx590 {

// What the user asked for, or why it cannot be had.
struct Settings {
    int columns = 80;                   // KX590_COLUMNS: the 40-column mode only when asked for
    std::optional<int> lone_escape_ms;  // ESCDELAY, when it is a number from 1 to 10000
    bool no_color = false;              // NO_COLOR set and not empty
    std::optional<std::string> error;   // one line for standard error, without "kx590: "
};

Settings read_settings(const char* kx590_columns, const char* escdelay, const char* no_color);

// ESCDELAY's milliseconds; anything but a number from 1 to 10000 is ignored.
std::optional<int> escdelay_ms(const char* escdelay);

// TERM=dumb cannot place text: the reason not to draw, or nothing.
std::optional<std::string> dumb_terminal(const char* term);

// What the terminal can do, from TERM and COLORTERM, NO_COLOR, and the terminal's terminfo
// entry where one is found (it says whether the terminal has colours).
TerminalCaps terminal_caps_for(const char* term, const char* colorterm, bool no_color);

// The compiled terminfo entry of TERM, looked up where the terminal libraries look; nothing
// when there is none or TERM is no plain name.
std::optional<std::string> read_terminfo(const char* term);

}  // namespace kx590
