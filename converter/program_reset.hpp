// The program reset and file closing that the converter calls at start and on its exit screen.
#pragma once

#include "converter/run_context.hpp"

namespace kx590 {

// Stops the tune at once and puts its settings back; the screen and keyboard are untouched.
void reset_program(RunContext& run);

// The converter opens no files, so there is nothing to close.
void close_all_files(RunContext& run);

}  // namespace kx590
