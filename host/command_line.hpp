// The command line on the terminal host: the shared one (native/command_line.hpp) with this
// host's own paragraphs of the usage, written through standard output and error.
#pragma once

#include <optional>

#include "native/command_line.hpp"

namespace kx590 {

// The paragraphs of --help that are this host's.
extern const HostUsage terminal_usage;

// For main: empty when the converter should run, else the exit status once the answer is
// written. An answer that cannot be written ends with status 2.
std::optional<int> take_command_line(int argc, const char* const* argv);

}  // namespace kx590
