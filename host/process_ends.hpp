// Every end of the process runs one list of restore steps: the normal end, a run-time error, the
// break keys, a hang-up, every signal that ends the program, crashes, std::terminate and exit.
// The list and the handlers that bring those ends to it live here.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace kx590 {

// The steps in the order they run. The sound goes quiet first, so that it stops at once even
// when the terminal is slow to take its bytes. A line end for a cursor left off column 1 would
// go between the terminal's bytes and its modes. Redirected standard output comes last, so a
// reader slow to take it never keeps the terminal raw.
enum class RestoreStep : std::uint8_t {
    silence_sound,      // the tune stops
    finalise_wav,       // a WAV file is left complete with every sample written
    terminal_output,    // the bytes that give the terminal back
    terminal_modes,     // the terminal modes found at start
    redirected_output,  // what standard output still has buffered
};
inline constexpr int restore_step_count = 5;

// A step runs inside signal handlers: it must be async-signal-safe, keep errno, and do nothing
// when it has nothing (more) to give back, since every end runs it and more than one end may.
using RestoreFunction = void (*)();

// Puts `function` at `step`; nullptr takes the step out.
void set_restore_step(RestoreStep step, RestoreFunction function);

// Runs every step in order. Async-signal-safe. The end and stop signals wait meanwhile, so one
// that comes finds the restore done instead of cutting it short.
void run_restore_steps();

// Installs `handler` for `sig`, every signal but the faults held while it runs; a signal the
// parent set to be ignored stays ignored (nohup, background jobs) when `keep_ignored`. True
// when installed, with what was there before in `previous`. With `keep_ignored` the handler is
// in place for a moment even so: the caller holds `sig` meanwhile (HeldSignals).
bool install_handler(int sig, void (*handler)(int), int flags, bool keep_ignored, struct sigaction& previous);

// Runs the restore steps, then ends the process by `sig` as if no handler had been installed.
[[noreturn]] void die_of(int sig);

// The bytes of an alternate signal stack: the handlers of every end run on it.
inline constexpr std::size_t alternate_stack_bytes = 64 * 1024;

// Makes `memory` (alternate_stack_bytes of it, or nullptr for none) the calling thread's
// alternate signal stack. The stack is per thread: every thread the program makes installs one
// first of all, so that a fault there, a stack overflow included, still runs the restore.
void use_alternate_stack(void* memory);

// Holds back the signals whose handlers give the terminal back (every end signal, and the
// stop) for a short piece of work that such a restore must not land inside. `with_ttou` holds
// SIGTTOU too, so that a process in the background can still give its terminal back.
class HeldSignals {
public:
    explicit HeldSignals(bool with_ttou = false);
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t saved_;
};

// The handlers of every end: the signals that end the program, crashes (on a stack of their own,
// so that a stack overflow still restores), std::terminate and exit. One for the whole run;
// destroying it puts back the handlers that were there before.
class ProcessEnds {
public:
    ProcessEnds();
    ~ProcessEnds();
    ProcessEnds(const ProcessEnds&) = delete;
    ProcessEnds& operator=(const ProcessEnds&) = delete;
};

}  // namespace kx590
