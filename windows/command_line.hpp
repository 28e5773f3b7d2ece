// The command line on Windows: the shared one (native/command_line.hpp) with this host's own
// paragraphs of the usage. --help and --version answer before the console or the sound is
// touched, and --convert converts without either.
#pragma once

#include <optional>
#include <span>

#include "native/command_line.hpp"

namespace kx590 {

// The paragraphs of --help that are this host's.
extern const HostUsage console_usage;

// For main: empty when the converter should run, else the exit status once the answer is
// written. An answer that cannot be written ends with status 2; a refused command line keeps
// a window of its own open until a key.
std::optional<int> take_command_line(std::span<const char* const> arguments);

}  // namespace kx590
