// What the terminal can do, as far as the program can tell at start: the renderer draws by it.
#pragma once

namespace kx590 {

struct TerminalCaps {
    bool direct_colour = false;        // COLORTERM truecolor/24bit: the exact VGA palette
    bool synchronized_output = false;  // wrap each frame in mode 2026
    bool linux_console = false;        // TERM=linux: its own cursor-size sequence for the half block
    bool monochrome = false;           // NO_COLOR, or a terminal without colours: no colour sequence
};

// A terminal of these kinds shows no colours when no terminfo entry says otherwise.
bool colourless_terminal(const char* term);

// What TERM and COLORTERM (either may be null) tell; synchronized output needs the terminal's
// own answer to the mode query, so it is left off here.
TerminalCaps terminal_caps(const char* term, const char* colorterm);

}  // namespace kx590
