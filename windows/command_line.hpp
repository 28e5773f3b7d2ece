// The command line on Windows: the shared one (native/command_line.hpp) with this host's own
// paragraphs of the usage. --help and --version answer before the console or the sound is
// touched, and --convert converts without either.
#pragma once

#include "native/command_line.hpp"

namespace kx590 {

// The paragraphs of --help that are this host's.
extern const HostUsage console_usage;

}  // namespace kx590
