// kx590 --convert FROM TO [VALUE...]: conversions without the screens. No terminal is set up,
// no sound started: the values come from the arguments or standard input, one a line, and the
// results go to standard output, one a line.
#pragma once

#include <span>

#include "terminal/settings.hpp"

namespace kx590 {

// `arguments` are those after --convert. Of the settings only NO87 counts: the engine, as for
// the interactive program; its value is not echoed, since standard output carries results only.
// Returns the exit status: 0, 1 when a value was
// refused, 2 for wrong scales or when standard input or output failed.
int run_conversions(std::span<const char* const> arguments, const Settings& settings);

}  // namespace kx590
