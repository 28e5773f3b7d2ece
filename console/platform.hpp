// The one interface between the core and its host: a cell display, a key source,
// standard output, a monotonic clock. The core holds no clock, descriptor or thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kx590 {

class TextScreen;

using Microseconds = std::chrono::microseconds;

// A moment on the platform's clock (`Platform::now`), or never.
struct Deadline {
    std::optional<Microseconds> at;

    static Deadline never() { return {}; }
    static Deadline at_time(Microseconds t) { return {t}; }
    bool passed(Microseconds now) const { return at && now >= *at; }
};

// What the keyboard BIOS makes of a key going down.
enum class KeyKind : std::uint8_t {
    stored,            // stored in the type-ahead with its character and scan code
    shift_or_ctrl,     // Shift or Ctrl alone: nothing stored
    alt_or_lock,       // Alt, Caps Lock, Num Lock or Scroll Lock alone: nothing stored
    unstored,          // any other key the BIOS stores nothing for (Ctrl+1, plain PrtSc)
    ctrl_break,        // empties the type-ahead and stores the break code 0, 0
    ctrl_num_lock,     // taken out; leaves a pause request
    ctrl_print_screen, // Ctrl+PrtSc (0, 114) or Ctrl+keypad *: stored, and leaves a printer-echo request
};

// One key going down (a typematic repeat counts as going down again), in PC keyboard BIOS codes.
struct KeyPress {
    KeyKind kind = KeyKind::stored;
    std::uint8_t character = 0;
    std::uint8_t scan = 0;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Where the platform delivers what arrives from outside; the console's keyboard implements it.
class KeySink {
public:
    // A key from the keyboard: it passes the key-press watch, then the keyboard BIOS.
    virtual void key_pressed(KeyPress key) = 0;
    // A byte of redirected standard input: an ordinary key that no key-press watch sees.
    virtual void input_byte(std::uint8_t byte) = 0;
    // Redirected standard input has no bytes left.
    virtual void input_ended() = 0;
    // False while the type-ahead is full: the platform then leaves input unread.
    virtual bool has_room() const = 0;

protected:
    ~KeySink() = default;
};

struct ScreenSize {
    int width = 80;
    int height = 25;
};

// What the host found at start; fixed for the run.
struct HostFacts {
    ScreenSize display;               // the text mode found at start
    bool stdin_is_console = true;     // standard input is the interactive terminal
    bool stdout_is_console = true;    // standard output is the interactive terminal
    bool key_presses_seen = true;     // some terminal can report key presses (wait_for_key can end)
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual HostFacts facts() const = 0;

    // Shows the screen model. Called when the program is about to wait, and at the end.
    virtual void present(const TextScreen& screen) = 0;

    // Delivers what has arrived into the sink. Waits, without using the CPU, until at least one
    // thing was delivered or the deadline passed; a deadline already passed only collects.
    virtual void pump_keys(KeySink& sink, Deadline until) = 0;

    // Bytes for standard output, in code page 866; the host writes them in its own encoding.
    virtual void write_stdout(std::string_view bytes) = 0;

    virtual void ring_bell() = 0;

    virtual Microseconds now() = 0;

    // wait_for_key begins (true) or ends (false) its wait: the one wait that needs keys pressed
    // alone (Shift, Ctrl, Alt, the lock keys). A host that has to ask its terminal for those
    // asks only meanwhile, since what it asks for would also turn every plain key into an
    // escape code for whatever reads the terminal after a kill. Hosts that always see them
    // leave it as it is.
    virtual void key_press_wait(bool waiting) { (void)waiting; }
};

}  // namespace kx590
