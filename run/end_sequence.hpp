// How every run ends after start-up: the error report, the end prompt, the screen left as drawn.
#pragma once

#include <string>

#include "converter/run_context.hpp"

namespace kx590 {

// The report's bytes: CR LF, the message, " in ", "module ", the 8-character module field,
// " at address ", the place as XXXX:XXXX, CR LF.
std::string error_report(int number, Place place);

// Writes the report through direct console output.
void report_error(RunContext& run, int number);

// The end sequence. `end_prompt` after an error report or the break notice: then, when both
// standard input and output are the console, "Hit any key to return to system" waits for a key.
void end_sequence(RunContext& run, bool end_prompt);

}  // namespace kx590
