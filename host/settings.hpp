// The settings of the process: the environment read once, and what only the host can check of
// them before anything is drawn (a terminal that cannot show the screen, a sound output that
// cannot be had), and the terminal's colours from its terminfo entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/settings.hpp"
#include "terminal/terminal_caps.hpp"

namespace kx590 {

// Every variable the program uses, read here and nowhere else.
Settings settings_from_environment();

// What this host takes of KX590_AUDIO (ALSA names too), and its check of the output, for the
// shared refusal (native/settings).
extern const HostSound terminal_sound;

// Why the program cannot run with these settings: one line for standard error, without
// "kx590: ", or nothing. `draws_on_terminal`: standard output is a terminal, so TERM=dumb
// cannot show the screen.
std::optional<std::string> refusal(const Settings& settings, bool draws_on_terminal);

// What the terminal can do, from TERM and COLORTERM, NO_COLOR, and the terminal's terminfo
// entry where one is found (it says whether the terminal has colours).
TerminalCaps terminal_caps_for(const Settings& settings);

// The compiled terminfo entry of `term` in `folders`; nothing when there is none or the name
// is no plain name.
std::optional<std::string> read_terminfo(std::string_view term, const std::vector<std::string>& folders);

}  // namespace kx590
