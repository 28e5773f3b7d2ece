// The one character screen of a run: cells of character and attribute, the scrolling area above
// the bottom row, the cursor with its past-the-end column, colours, the fit rule, the line end.
// It only holds cells: the bell and standard output are the console's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace kx590 {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct ColorPair {
    int foreground;
    int background;
};

enum class CursorShape : std::uint8_t {
    underline,   // overwrite mode, the normal cursor
    lower_half,  // insert mode: the lower half of the cell
};

// The fit rule: a text of `length` bytes that does not fit on the rest of a row `width` wide
// from `column` starts on a new row, unless nothing stands before it on its row.
constexpr bool starts_new_row(int width, int column, std::size_t length) {
    return length > static_cast<std::size_t>(std::max(0, width - column + 1)) && column > 1;
}

class TextScreen {
public:
    explicit TextScreen(ScreenSize size);

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows and columns count from 1.
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    std::uint8_t attribute() const { return attribute_; }
    bool function_key_line_shown() const { return function_key_line_; }

    void clear_screen();
    void locate(std::optional<int> row, std::optional<int> column);
    void set_color(std::optional<int> foreground, std::optional<int> background);
    void set_color(ColorPair colors) { set_color(colors.foreground, colors.background); }
    void print_text(std::string_view text);
    void print_line(std::string_view text);
    void new_line();

    // The fit rule alone, for a text of `length` bytes about to be written.
    void fit(std::size_t length);
    // Writes bytes at the cursor without the fit rule; control bytes act, but for the bell,
    // which changes no cell: the console sounds it between the bytes around it.
    void write_text(std::string_view text);
    // Stores one byte in the cell at the cursor like a printable byte, control codes as glyphs.
    void write_glyph(std::uint8_t byte);
    // Moves the cursor anywhere on the screen, unchecked: for the line editor's own bookkeeping.
    void place_cursor(int row, int column);

    void show_function_key_line(bool shown);

    // DOS direct console output: the bytes land at the cursor in the colours already there;
    // CR and LF move the cursor, and a line end on the last row scrolls the whole screen.
    // A bell byte, as in write_text, is left to the console.
    void console_output(std::string_view bytes);

    // The hardware cursor: hidden except while line entry waits for a key.
    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void show_cursor(CursorShape shape) { cursor_visible_ = true, cursor_shape_ = shape; }
    void hide_cursor() { cursor_visible_ = false; }

    // Counts every change to the cells or the cursor; lets the host skip a frame with nothing new.
    std::uint64_t version() const { return version_; }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
    }
    void store_run(std::string_view run);
    void control_byte(std::uint8_t byte);
    void fill_row(int row, std::uint8_t attribute);
    void draw_function_key_line();
    void scroll_area_up();

    int width_;
    int height_;
    std::vector<Cell> cells_;
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    std::uint8_t attribute_ = 0x07;
    bool function_key_line_ = false;
    bool cursor_visible_ = false;
    CursorShape cursor_shape_ = CursorShape::underline;
    std::uint64_t version_ = 0;
};

}  // namespace kx590
