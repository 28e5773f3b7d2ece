// The Windows console host: the screen model drawn into the console window with the console
// API, cell for cell in the PC palette; keys from the console's key events with their PC scan
// codes; redirected standard input and output as on the terminal host; the steady clock.
// Waiting sleeps in WaitForMultipleObjects on the console input, the break and the input reader.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "terminal/key_intake.hpp"
#include "windows/break_twins.hpp"
#include "windows/console_frame.hpp"
#include "windows/process_ends.hpp"

namespace kx590 {

struct ConsoleSettings {
    int columns = 80;        // KX590_COLUMNS: the 40-column mode only when asked for
    bool no_color = false;   // NO_COLOR set and not empty: the monochrome display
};

class RedirectedInput;

class ConsolePlatform final : public Platform {
public:
    // Takes over the console at once (its modes, the cursor); every end gives it back.
    ConsolePlatform(const ConsoleSettings& settings, ProcessEnds& ends);
    ~ConsolePlatform() override;
    ConsolePlatform(const ConsolePlatform&) = delete;
    ConsolePlatform& operator=(const ConsolePlatform&) = delete;

    HostFacts facts() const override { return facts_; }
    void present(const TextScreen& screen) override;
    void pump_keys(KeySink& sink, Deadline until) override;
    void write_stdout(std::string_view bytes) override;
    void ring_bell() override;
    Microseconds now() override;

    // The normal end: the size notice goes, then the restore list runs.
    void finish();

private:
    void draw(const TextScreen& screen);
    std::int64_t now_ms();
    void key(KeySink& sink, KeyPress key, bool& delivered);
    bool read_console(KeySink& sink);
    bool take_redirected(KeySink& sink);

    ProcessEnds& ends_;
    HostFacts facts_;
    HANDLE key_input_ = nullptr;   // the console input keys come from, or null
    bool own_key_input_ = false;   // opened here (CONIN$)
    HANDLE draw_output_ = nullptr; // the console screen buffer drawn on, or null
    HANDLE bell_output_ = nullptr; // where the bell rings
    bool own_bell_output_ = false;
    HANDLE stdout_ = nullptr;
    bool stdout_broken_ = false;

    ConsoleFrame frame_;
    COORD origin_{-1, -1};  // the window's top left in the screen buffer, as last drawn
    ScreenSize window_;
    const TextScreen* last_screen_ = nullptr;
    bool cursor_shown_ = false;
    int cursor_size_ = 0;
    bool resized_ = false;

    KeyIntake intake_;
    BreakTwins ctrl_break_;
    BreakTwins ctrl_c_;

    std::unique_ptr<RedirectedInput> input_;
};

}  // namespace kx590
