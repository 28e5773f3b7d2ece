// The terminal the program runs on: its modes while the program runs, the queries sent at start,
// the writes while the program has it, and its two steps in the restore list of every end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/key_decoder.hpp"
#include "terminal/terminal_modes.hpp"

namespace kx590 {

// Both descriptors are terminals, and the same one.
bool same_terminal(int a, int b);

// What an answer of the terminal changed that the rest of the host must follow.
struct ReplyChange {
    bool keyboard_protocol = false;    // keys come in the progressive keyboard protocol's codes from now
    bool synchronized_output = false;  // the terminal knows synchronized output: frames can be wrapped

    friend bool operator==(const ReplyChange&, const ReplyChange&) = default;
};

// What the signal handlers left for the main loop.
struct TerminalEvents {
    bool resized = false;    // SIGWINCH: the size may have changed
    bool continued = false;  // back from a stop: the terminal was given back meanwhile
};

// One per process: the signal handlers it installs work on its state.
class PosixTerminal {
public:
    // `input`: the terminal keys come from, -1 for none. `output`: the terminal the screen is
    // drawn on, -1 when nothing is drawn. The modes changed are the input's; the start-up queries
    // are only sent when both are one terminal, whose answers come back where they are read.
    // Saves the modes, installs the stop, continue and resize handlers and puts its restore
    // steps in the list; changes nothing on the terminal yet.
    PosixTerminal(int input, int output, bool linux_console);
    ~PosixTerminal();
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    // Raw mode at once; auto-wrap off, cursor hidden and the queries go out with the first
    // write (the first frame), in one piece. Their answers come in later through the key
    // decoder, so start-up never waits for them. 0, or the errno of a tcsetattr that refused raw
    // mode: then nothing was changed and nothing will be drawn.
    int enter();

    // Gives the terminal back as found: its two restore steps. Idempotent and async-signal-safe.
    static void restore();

    // Takes in an answer to the start-up queries; returns what it changed for the key intake
    // and the renderer.
    ReplyChange on_reply(const TerminalReply& reply);
    // Every terminal answers the device attributes query, and answers in order: once that
    // answer came, no other answer to the start-up queries is still on its way.
    bool replies_pending() const;
    // When the queries went out, on the monotonic clock (nanoseconds); 0 when they did not.
    std::int64_t queries_sent_ns() const;

    // While wait_for_key waits, the keyboard protocol's level reports every key as an escape
    // code, keys pressed alone included; otherwise plain keys stay plain, so that a kill the
    // program cannot catch leaves a shell that can still be typed into.
    void set_key_press_wait(bool waiting);

    // Where the model's cursor is; the restore leaves the terminal's cursor there.
    void set_final_cursor(int row, int column);

    // Writes on the output what the program draws while it has the terminal. A terminal that
    // stops reading is waited for as long as it takes, and the end signals still end the program
    // meanwhile. False on an error, with errno set (EIO: the terminal went away).
    bool write(std::string_view bytes);
    // The end came before anything was drawn: what enter() keeps for the first frame's write (the
    // running modes and the queries) is not sent, so no answer reaches the shell after the end.
    void drop_unsent_start();

    // Reads what the input has, never waiting: -1 with EAGAIN when there is nothing (yet). A key
    // a poll saw may be gone by the read (a stop's flush takes it); the caller polls again, and
    // the poll sees the wake that the return from the stop left.
    ssize_t read(char* bytes, std::size_t size);

    // Readable when a signal left an event. Whenever it was seen readable, clear_wake empties
    // it, whatever take_events found: a byte left behind would wake every wait at once.
    int wake_fd() const;
    void clear_wake();
    TerminalEvents take_events();
    // After a stop: raw mode, the keyboard flags and the hidden cursor again: 0; the errno of a
    // tcsetattr refused twice, when the terminal stays as the shell had it and nothing is drawn.
    int resume();
};

}  // namespace kx590
