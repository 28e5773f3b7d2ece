// The screen model as console cells: what to write so that the console window shows the model,
// changed cells only, and where its cursor goes. The console's 16 colours are the PC's, in PC
// order, so an attribute byte is a console attribute as it is; only blink has no console form.
// The monochrome forms and the size notice are every frame writer's (console/display_rule).
// Plain data out, so it is tested without a console; the platform writes the runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.hpp"

namespace kx590 {

// One cell as WriteConsoleOutputW takes it (CHAR_INFO).
struct ConsoleCell {
    char16_t character = u' ';
    std::uint16_t attributes = 0x07;

    friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// Cells to write at a place of the window; rows and columns count from 0, from the window's
// top left.
struct ConsoleRun {
    int row = 0;
    int column = 0;
    std::vector<ConsoleCell> cells;
};

struct ConsoleCursor {
    bool visible = false;
    int row = 0;  // in the window, from 0
    int column = 0;
    int size = 25;  // percent of the cell: the underline, or 50 for the lower half
};

// A cell of the console's screen buffer, from its top left.
struct BufferPlace {
    int x = 0;
    int y = 0;
    friend bool operator==(const BufferPlace&, const BufferPlace&) = default;
};

// Where the window stands for the next frame, its top left in the buffer. The screen stays where
// it was drawn: a window of the same size scrolled away from it (the wheel, the scroll bar, a
// console with scroll-back) goes back to it, as a DOS box did. The first frame, a window of
// another size, or a buffer that no longer holds the old place: where the window is.
BufferPlace frame_origin(std::optional<BufferPlace> drawn_at, ScreenSize drawn_window, BufferPlace window_at,
                         ScreenSize window, ScreenSize buffer);

class ConsoleFrame {
public:
    explicit ConsoleFrame(bool monochrome) : monochrome_(monochrome) {}

    // What brings the window from what it shows to `screen`. The first frame, a frame after
    // `invalidate` and one for a window of another size write the whole window; after that only
    // the cells that changed. A window smaller than the model shows its top-left part and, on
    // its own bottom row in reverse video, the size the model needs.
    std::vector<ConsoleRun> frame(const TextScreen& screen, ScreenSize window);
    ConsoleCursor cursor(const TextScreen& screen) const;
    // What the window shows is unknown: the next frame writes it all.
    void invalidate() { painted_ = false; }
    // At the end: the size notice goes, the model's cells where it stood come back.
    std::vector<ConsoleRun> leave();

    // The console form of a model cell.
    ConsoleCell cell(const Cell& cell) const;

private:
    void add_changed(int row, const std::vector<ConsoleCell>& wanted, std::vector<ConsoleRun>& out);

    bool monochrome_;
    bool painted_ = false;
    bool notice_ = false;
    ScreenSize window_;
    int width_ = 0;  // of the model
    int height_ = 0;
    std::vector<ConsoleCell> shown_;  // the window as written, row by row
    std::vector<ConsoleCell> model_;  // the model's cells as of the last frame, for leave()
};

}  // namespace kx590
