// Every end of the process gives the console back through one list of restore steps: the normal
// end, a run-time error, the break keys, a console control event (Ctrl+C sent by another process,
// the window closed, log-off, shut-down), an unhandled exception (a crash), on any
// thread, std::terminate and exit. The list and what brings those ends to it live here.
#pragma once

#include <atomic>
#include <cstdint>

namespace kx590 {

// The steps in the order they run: the sound goes quiet first.
enum class RestoreStep : std::uint8_t {
    silence_sound,   // the tune stops
    finalise_wav,    // a WAV file is left complete with every sample written
    console_output,  // the size notice gone, the cursor where the model has it, its shape as found
    console_modes,   // the input and output modes and the colours found at start
};
inline constexpr int restore_step_count = 4;

// A step may run on any thread, the console's control thread and a crashing one included, and
// more than one end may run it: it does nothing once it has nothing (more) to give back.
using RestoreFunction = void (*)();

void set_restore_step(RestoreStep step, RestoreFunction function);

// Runs every step in order; one end at a time (a second end meanwhile waits for the first).
void run_restore_steps();

// What the process ends with when its window is closed, as the console's own handling would
// end it (STATUS_CONTROL_C_EXIT).
inline constexpr std::uint32_t control_c_exit = 0xC000013A;

// The handlers of every end, for the whole run: the console's control events, crashes (with a
// stack kept for the handler, so that a stack overflow still restores), std::terminate and exit.
// Ctrl+Break and Ctrl+C that come as console events are keys, not ends: they signal
// `break_event` (a Windows event handle), and the platform takes them as keys from there.
class ProcessEnds {
public:
    ProcessEnds();
    ~ProcessEnds();
    ProcessEnds(const ProcessEnds&) = delete;
    ProcessEnds& operator=(const ProcessEnds&) = delete;

    // The break event, for the platform's wait; takes the break when there was one.
    void* break_event() const;
    bool take_break();
    bool take_ctrl_c();
};

}  // namespace kx590
