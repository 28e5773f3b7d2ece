// Run-time errors and the other ends of a run. They unwind to run_program, which reports,
// runs the end sequence and returns the exit status.
#pragma once

#include <cstdint>

namespace kx590 {

namespace error {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int division_by_zero = 11;
inline constexpr int type_mismatch = 13;
inline constexpr int input_past_end = 62;
inline constexpr int unprintable = 255;
}  // namespace error

struct RunTimeError {
    int number;
};

// Raises run-time error `number`; the report names the converter statement running at the time.
[[noreturn]] void fatal_error(int number);

// The ends that are not errors.
struct ProgramEnd {
    enum class How : std::uint8_t {
        normal,       // end_program: exit screen done, status 0
        input_ended,  // the menu polled past the end of redirected input: status 0, no screen
        break_keys,   // Ctrl+C or Ctrl+Break during line entry, cursor after the text: "*Break*", status 0
        hang_up,      // the terminal went away (or cannot be used any more): nothing more is shown; the host says how it ends
    };
    How how;
};

[[noreturn]] void end_program();

}  // namespace kx590
