/*
 * Turns the screen model into the shortest practical list of cell runs that brings the console
 * window up to date. frame builds each wanted row and add_changed compares it with shown_, the
 * record of what the window holds, updating that record as it emits runs. The caller therefore has
 * to write every run, or call invalidate. cursor and leave use the window size and notice state of
 * the last frame, so they come after it.
 */
#include "windows/console_frame.hpp"

#include <algorithm>

#include "console/code_page.hpp"
#include "console/display_rule.hpp"

namespace kx590 {

BufferPlace frame_origin(std::optional<BufferPlace> drawn_at, ScreenSize drawn_window, BufferPlace window_at,
                         ScreenSize window, ScreenSize buffer) {
    if (!drawn_at || drawn_window.width != window.width || drawn_window.height != window.height) return window_at;
    // A 25-row window drawn at y = 100 needs a buffer of at least 125 rows to go back there.
    if (drawn_at->x + window.width > buffer.width || drawn_at->y + window.height > buffer.height) return window_at;
    return *drawn_at;
}

namespace {

constexpr std::uint16_t reverse = 0x70;
// Two changed runs this close are written as one: a call costs more than a few cells.
constexpr int join_gap = 4;

// A monochrome form in the console's colours: light grey or reverse, white for intensity; the
// console has no blink.
std::uint16_t monochrome(std::uint8_t attribute) {
    const MonochromeForm form = monochrome_form(attribute);
    // 0x08 is the foreground intensity bit: normal text becomes 0x07 or 0x0F, reverse 0x70 or
    // 0x78. Hidden text is black on black whether bright or not.
    const std::uint16_t bright = form.bright ? 0x08 : 0x00;
    switch (form.look) {
    case MonochromeForm::Look::reverse: return reverse | bright;
    case MonochromeForm::Look::hidden: return 0x00;
    case MonochromeForm::Look::normal: break;
    }
    return 0x07 | bright;
}

}  // namespace

ConsoleCell ConsoleFrame::cell(const Cell& c) const {
    // Bit 7 is blink in the model but background intensity on the console, so it is cleared: 0x9F
    // becomes 0x1F.
    const std::uint16_t attributes = monochrome_ ? monochrome(c.attribute) : static_cast<std::uint16_t>(c.attribute & 0x7F);
    return {static_cast<char16_t>(cp866_glyphs[c.character]), attributes};
}

void ConsoleFrame::add_changed(int row, const std::vector<ConsoleCell>& wanted, std::vector<ConsoleRun>& out) {
    ConsoleCell* shown = &shown_[static_cast<std::size_t>(row * window_.width)];
    const int n = static_cast<int>(wanted.size());
    int column = 0;
    while (column < n) {
        if (shown[column] == wanted[static_cast<std::size_t>(column)]) {
            ++column;
            continue;
        }
        int end = column + 1;  // one past the last changed cell of the run
        // The limit moves on with end, so close changes chain into one run. With changes at
        // columns 3 and 7 the three equal cells between them are written too; with 3 and 8 there
        // are two runs.
        for (int k = end; k < n && k < end + join_gap; ++k)
            if (!(shown[k] == wanted[static_cast<std::size_t>(k)])) end = k + 1;
        ConsoleRun run{row, column, {wanted.begin() + column, wanted.begin() + end}};
        std::copy(run.cells.begin(), run.cells.end(), shown + column);
        out.push_back(std::move(run));
        column = end;
    }
}

std::vector<ConsoleRun> ConsoleFrame::frame(const TextScreen& screen, ScreenSize window) {
    std::vector<ConsoleRun> out;
    if (window.width <= 0 || window.height <= 0) return out;
    width_ = screen.width();
    height_ = screen.height();
    if (!painted_ || window.width != window_.width || window.height != window_.height) {
        // Unknown contents: every cell differs from what is written next, so all of it goes.
        window_ = window;
        // No real cell has attributes 0xFFFF, since cell() gives at most 0x7F, so each comparison
        // fails.
        shown_.assign(static_cast<std::size_t>(window.width * window.height), ConsoleCell{u'\0', 0xFFFF});
        painted_ = true;
    }
    notice_ = needs_size_notice(width_, height_, window);
    // The notice takes the bottom row: a 20-row window that shows it has 19 rows left for the
    // model.
    const int shown_rows = std::min(height_, window.height - (notice_ ? 1 : 0));
    // The whole model is converted, even what the window cuts off, because leave needs the row
    // that the notice covers.
    model_.resize(static_cast<std::size_t>(width_ * height_));
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c) model_[static_cast<std::size_t>(r * width_ + c)] = cell(screen.cell(r + 1, c + 1));

    // One row buffer serves all rows, so both branches below have to set every cell of it.
    std::vector<ConsoleCell> wanted(static_cast<std::size_t>(window.width));
    for (int r = 0; r < window.height; ++r) {
        // size_notice_row counts from 1, the loop from 0. The notice text is indexed up to the
        // window's width and must be at least that long.
        if (notice_ && r == size_notice_row(window) - 1) {
            const std::string text = size_notice(width_, height_, window, "console window");
            for (int c = 0; c < window.width; ++c) wanted[static_cast<std::size_t>(c)] = {static_cast<char16_t>(text[static_cast<std::size_t>(c)]), reverse};
        } else {
            // Beyond the model the window is blank in the PC's normal colours.
            std::fill(wanted.begin(), wanted.end(), ConsoleCell{});
            if (r < shown_rows)
                for (int c = 0; c < std::min(width_, window.width); ++c)
                    wanted[static_cast<std::size_t>(c)] = model_[static_cast<std::size_t>(r * width_ + c)];
        }
        add_changed(r, wanted, out);
    }
    return out;
}

ConsoleCursor ConsoleFrame::cursor(const TextScreen& screen) const {
    ConsoleCursor cursor;
    // The past-the-end column shows in the last column.
    cursor.row = screen.cursor_row() - 1;
    cursor.column = std::min(screen.cursor_column(), screen.width()) - 1;
    const int rows = window_.height - (notice_ ? 1 : 0);
    // The place is clamped so that it lies inside the window even when hidden, while visibility is
    // judged on the unclamped one. With 19 usable rows, a cursor on model row 22 goes to row 18,
    // hidden.
    cursor.row = std::clamp(cursor.row, 0, std::max(0, rows - 1));
    cursor.column = std::clamp(cursor.column, 0, std::max(0, window_.width - 1));
    cursor.visible = screen.cursor_visible() && screen.cursor_row() - 1 < rows &&
                     std::min(screen.cursor_column(), screen.width()) - 1 < window_.width;
    cursor.size = screen.cursor_shape() == CursorShape::lower_half ? 50 : 25;
    return cursor;
}

std::vector<ConsoleRun> ConsoleFrame::leave() {
    std::vector<ConsoleRun> out;
    if (!painted_ || !notice_) return out;
    // Cleared first, so a second call returns nothing and cursor may use the bottom row again.
    notice_ = false;
    const int r = size_notice_row(window_) - 1;
    std::vector<ConsoleCell> wanted(static_cast<std::size_t>(window_.width));
    // If the model has no such row, the default cells stay and the notice is replaced by blanks.
    if (r < height_)
        for (int c = 0; c < std::min(width_, window_.width); ++c)
            wanted[static_cast<std::size_t>(c)] = model_[static_cast<std::size_t>(r * width_ + c)];
    add_changed(r, wanted, out);
    return out;
}

}  // namespace kx590
