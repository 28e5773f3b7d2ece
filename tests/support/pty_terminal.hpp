// A terminal emulator around the program: everything it writes goes into libvterm, libvterm's
// answers to its queries go back, and keys are sent as a real terminal sends them.
// Rows and columns count from 1, as the program's screen does.
#pragma once

#include <vterm.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/pty_process.hpp"

namespace kx590::test {

// One cell as the terminal shows it; colours as PC colour numbers, -1 for the terminal's default.
struct ScreenCell {
    std::string text;  // UTF-8
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool reverse = false;
};

struct TerminalCursor {
    int row = 1;
    int column = 1;
    bool visible = true;
    int shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool blinking = true;
};

class PtyTerminal {
public:
    // The bound of a wait for what the program must do: generous, for a sanitized build on a
    // loaded machine; a passing test never waits it out.
    static constexpr std::chrono::milliseconds patience = 30s;

    explicit PtyTerminal(ProgramOptions options);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    PtyProcess& process() { return *process_; }

    // Also answer the progressive keyboard protocol's query, as kitty or foot do.
    void answer_keyboard_query(bool on) { keyboard_protocol_ = on; }
    // Never answer the device attributes query, as some terminals and links do not.
    void answer_device_attributes(bool on) { device_attributes_ = on; }
    // Report synchronized output (mode 2026) as known, as kitty or foot do.
    void report_synchronized_output(bool on) { synchronized_output_ = on; }

    // Takes what the program writes until `done` holds; false when the time ran out first.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience);
    bool wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds timeout = patience);
    // Takes what arrives until the program has been quiet for `quiet` (for at most 5 s).
    void settle(std::chrono::milliseconds quiet = 100ms);
    // Takes the rest of the output and the exit status; empty when the program did not end in time.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = patience);

    void key(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void type(std::string_view utf8, VTermModifier modifiers = VTERM_MOD_NONE);
    void send(std::string_view bytes);

    ScreenCell cell(int row, int column) const;
    std::string text(int row, int column, int length) const;
    // The whole row, trailing blanks dropped.
    std::string row_text(int row) const;
    // Every row, for failure messages.
    std::string picture() const;
    TerminalCursor cursor() const;
    ScreenSize size() const { return size_; }
    void resize(ScreenSize size);
    // Forgets what the screen shows, so a test can see the program paint it again.
    void blank();

    // Everything the program wrote since it started.
    const std::string& transcript() const { return transcript_; }

private:
    void take(std::string_view bytes);
    void answer();
    static int on_property(VTermProp property, VTermValue* value, void* self);

    std::unique_ptr<PtyProcess> process_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    ScreenSize size_;
    TerminalCursor cursor_;
    std::string transcript_;
    std::size_t queries_seen_ = 0;
    bool keyboard_protocol_ = false;
    bool device_attributes_ = true;
    bool synchronized_output_ = false;
};

// PC colour number for a terminal colour: ANSI order back to PC order, or the VGA palette's RGB.
int pc_colour(const VTermColor& colour);

}  // namespace kx590::test
