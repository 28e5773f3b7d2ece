// One whole run: start-up, the converter, and whichever end it comes to.
#pragma once

#include <optional>
#include <string>

#include "music/player_port.hpp"
#include "console/platform.hpp"
#include "converter/texts.hpp"

namespace kx590 {

struct Environment {
    std::optional<std::string> no87;  // the NO87 variable, when it is set
    Language language = Language::russian;  // the screens' texts
};

// Returns the exit status: 0 after a normal end or the break keys, 255 after an error report.
int run_program(Platform& platform, PlayerPort& player, const Environment& environment);

}  // namespace kx590
