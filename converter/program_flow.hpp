// The converter's entry and main loop: splash screen, menu, dialogue, again-question, exit screen.
#pragma once

#include "runtime/run_context.hpp"

namespace kx590 {

// Never returns: the run ends through end_program or another end of the frame.
[[noreturn]] void run_converter(RunContext& run);

}  // namespace kx590
