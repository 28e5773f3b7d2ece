// The terminal the program runs on: its modes while the program runs, the queries sent at start,
// and the one restore that every end goes through, signals and crashes included.
#pragma once

#include <signal.h>

#include <cstddef>

#include "terminal/key_decoder.hpp"

namespace kx590 {

// Stops the sound at once. Called from signal handlers, so it must be async-signal-safe;
// the audio output registers it while it plays.
using StopSoundHook = void (*)();
void set_stop_sound_hook(StopSoundHook hook);

// What the program changed on the terminal and what the terminal told about itself at start.
struct RestoreState {
    bool frame_could_be_open = false;  // frames are wrapped in synchronized output
    bool keyboard_pushed = false;      // the progressive keyboard flags are pushed
    bool linux_console = false;        // its own sequence gives the cursor its size back
    int cursor_style = -1;             // the cursor style reported at start, or -1
    int cursor_row = 0;                // where the model's cursor is, 0 when nothing was shown
    int cursor_column = 0;
};

// The bytes that give the terminal back as found, into `out`; returns their count.
// Async-signal-safe: no allocation, no locale, no stdio.
std::size_t restore_bytes(const RestoreState& state, char* out, std::size_t capacity);

// What the signal handlers left for the main loop.
struct TerminalEvents {
    bool resized = false;    // SIGWINCH: the size may have changed
    bool continued = false;  // back from a stop: the terminal was given back meanwhile
};

// One per process: the signal handlers it installs work on its state.
class PosixTerminal {
public:
    // `input`: the terminal keys come from, -1 for none. `output`: the terminal the screen is
    // drawn on, -1 when nothing is drawn. Both are the same terminal when both are given.
    // Saves the modes and installs the end handlers; changes nothing on the terminal yet.
    PosixTerminal(int input, int output, bool linux_console);
    ~PosixTerminal();
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    // Raw mode, auto-wrap off, cursor hidden, and the queries; their answers come in later
    // through the key decoder, so start-up never waits for them.
    void enter();

    // Gives the terminal back as found. Idempotent and async-signal-safe; every end calls it.
    static void restore();

    void on_reply(const TerminalReply& reply, KeyDecoder& decoder);
    // Every terminal answers the device attributes query, and answers in order: once that
    // answer came, no other answer to the start-up queries is still on its way.
    bool replies_pending() const;
    bool synchronized_output() const;

    // Where the model's cursor is; the restore leaves the terminal's cursor there.
    void set_final_cursor(int row, int column);

    // Readable when a signal left an event; take_events empties it.
    int wake_fd() const;
    TerminalEvents take_events();
    // After a stop: raw mode, the keyboard flags and the hidden cursor again.
    void resume();

    // The terminal went away (EOF or EIO): restore what can be restored, end as a hangup.
    [[noreturn]] static void hang_up();

    // Holds back the signals that end or stop the program while a frame is written, so that
    // the restore never lands inside a half-written escape sequence. The sound thread blocks
    // every signal, so they can only arrive on the thread that writes.
    class WriteGuard {
    public:
        WriteGuard();
        ~WriteGuard();
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;

    private:
        sigset_t saved_;
    };
};

// Writes all of `bytes` to `fd`, through EINTR and partial writes; false on any other error,
// with errno set. Async-signal-safe.
bool write_all(int fd, const char* bytes, std::size_t size);

}  // namespace kx590
