/*
 * Models a text display as a grid of character and attribute cells with a cursor, rows and columns
 * counted from 1. Program text is split into printable runs and control bytes; its line ends
 * scroll the rows above the bottom one, which stays put for the function key line. Console output
 * takes a separate path that scrolls the whole grid and keeps the attributes already in the cells.
 * The column may rest at width + 1, which puts off the wrap until another byte arrives.
 */
#include "console/text_screen.hpp"

#include <algorithm>
#include <string>

#include "console/code_page.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

constexpr std::uint8_t blank = ' ';

bool is_control(std::uint8_t b) {
    return b == 7 || (b >= 9 && b <= 13) || (b >= control::cursor_right && b <= control::cursor_down);
}

}  // namespace

TextScreen::TextScreen(ScreenSize size)
    : width_(size.width), height_(size.height), cells_(static_cast<std::size_t>(size.width * size.height)) {}

void TextScreen::fill_row(int row, std::uint8_t attribute) {
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width_, Cell{blank, attribute});
}

// The fill wipes the bottom row too, so the function key line has to be drawn again after it.
void TextScreen::clear_screen() {
    for (int r = 1; r <= height_; ++r) fill_row(r, attribute_);
    if (function_key_line_) draw_function_key_line();
    row_ = 1, column_ = 1;
    ++version_;
}

// Both arguments are checked before either is stored, so an illegal column leaves the row
// unchanged. The bottom row can be reached only while the function key line is off.
void TextScreen::locate(std::optional<int> row, std::optional<int> column) {
    if (row) {
        const int last = function_key_line_ ? height_ - 1 : height_;
        if (*row < 1 || *row > last) fatal_error(error::illegal_function_call);
    }
    if (column && (*column < 1 || *column > width_)) fatal_error(error::illegal_function_call);
    if (row) row_ = *row;
    if (column) column_ = *column;
    ++version_;
}

void TextScreen::set_color(std::optional<int> foreground, std::optional<int> background) {
    if (foreground && (*foreground < 0 || *foreground > 31)) fatal_error(error::illegal_function_call);
    if (background && (*background < 0 || *background > 15)) fatal_error(error::illegal_function_call);
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
    // Foreground 16 to 31 sets the top bit over colours 0 to 15, and background wraps at 8:
    // foreground 30 on background 9 gives 16 + 14 + 128 = 158.
    attribute_ = static_cast<std::uint8_t>((background_ % 8) * 16 + foreground_ % 16 + (foreground_ >= 16 ? 0x80 : 0));
}

void TextScreen::fit(std::size_t length) {
    if (starts_new_row(width_, column_, length)) new_line();
}

void TextScreen::print_text(std::string_view text) {
    fit(text.size());
    write_text(text);
}

void TextScreen::print_line(std::string_view text) {
    print_text(text);
    new_line();
}

void TextScreen::new_line() {
    column_ = 1;
    // From the bottom row the cursor first steps up one, so the next test scrolls the area instead
    // of moving past the grid.
    if (row_ == height_) row_ = height_ - 1;
    if (row_ == height_ - 1)
        scroll_area_up();
    else
        ++row_;
    ++version_;
}

void TextScreen::scroll_area_up() {
    const auto row_cells = static_cast<std::ptrdiff_t>(width_);
    // With 25 rows, rows 2 to 24 move to 1 to 23, row 24 is blanked and row 25 is untouched.
    std::copy(cells_.begin() + row_cells, cells_.begin() + row_cells * (height_ - 1), cells_.begin());
    fill_row(height_ - 1, attribute_);
}

void TextScreen::write_text(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (!is_control(b)) continue;
        // The pending run goes out first, because the control byte acts on the cursor that the run
        // leaves behind.
        store_run(text.substr(start, i - start));
        control_byte(b);
        start = i + 1;
    }
    store_run(text.substr(start));
}

// A run of printable bytes: stored row by row, the cursor updated once per row.
void TextScreen::store_run(std::string_view run) {
    while (!run.empty()) {
        // At width 80, five bytes from column 79 store two, leave column 81, then wrap here and
        // store three, ending at column 4.
        if (column_ > width_) new_line();
        const auto room = static_cast<std::size_t>(width_ - column_ + 1);
        const auto n = std::min(room, run.size());
        auto cell = cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, column_));
        for (std::size_t i = 0; i < n; ++i, ++cell) *cell = Cell{static_cast<std::uint8_t>(run[i]), attribute_};
        column_ += static_cast<int>(n);
        run.remove_prefix(n);
        ++version_;
    }
}

void TextScreen::write_glyph(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    store_run({&c, 1});
}

void TextScreen::control_byte(std::uint8_t byte) {
    switch (byte) {
    case 7: break;  // the console's bell
    case 9:
        // Writes at least one blank: from column 3 it fills 3 to 8 and stops at 9. The width test
        // ends the tab at the row's edge where the width is no multiple of 8.
        do write_glyph(blank);
        while ((column_ - 1) % 8 != 0 && column_ != width_ + 1);
        break;
    case 10:
    case 13: new_line(); break;
    case control::home: row_ = 1, column_ = 1; break;
    case 12: clear_screen(); break;
    case control::cursor_right:
        if (column_ < width_)
            ++column_;
        else if (row_ < height_ - 1)
            ++row_, column_ = 1;
        break;
    case control::cursor_left:
        // On the bottom row the cursor can move left within the row but not up out of it.
        if (column_ > 1)
            --column_;
        else if (row_ > 1 && row_ != height_)
            --row_, column_ = width_;
        break;
    case control::cursor_up:
        if (row_ > 1 && row_ != height_) --row_;
        break;
    case control::cursor_down:
        if (row_ < height_ - 1) ++row_;
        break;
    }
    ++version_;
}

// Clamps where locate raises an error, and accepts width + 1 so that a put-off wrap can be set.
void TextScreen::place_cursor(int row, int column) {
    row_ = std::clamp(row, 1, height_);
    column_ = std::clamp(column, 1, width_ + 1);
    ++version_;
}

void TextScreen::draw_function_key_line() {
    fill_row(height_, attribute_);
    // One label per eight columns: width 80 gives 1 to 10, starting at columns 1, 9 and so on to
    // 73.
    for (int key = 1; key <= width_ / 8; ++key) {
        const auto label = std::to_string(key);
        for (std::size_t i = 0; i < label.size(); ++i)
            cells_[index(height_, (key - 1) * 8 + 1 + static_cast<int>(i))].character =
                static_cast<std::uint8_t>(label[i]);
    }
}

void TextScreen::show_function_key_line(bool shown) {
    function_key_line_ = shown;
    if (shown)
        draw_function_key_line();
    else
        fill_row(height_, attribute_);
    ++version_;
}

void TextScreen::console_output(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
        case '\r': column_ = 1; break;
        // A line feed keeps the column, unlike new_line.
        case '\n':
            if (row_ < height_) {
                ++row_;
            } else {
                // The whole screen moves up, the bottom row with it.
                const std::uint8_t fill = cells_[index(row_, std::min(column_, width_))].attribute;
                const auto row_cells = static_cast<std::ptrdiff_t>(width_);
                std::copy(cells_.begin() + row_cells, cells_.end(), cells_.begin());
                fill_row(height_, fill);
            }
            break;
        case 7: break;  // the console's bell
        default: {
            // The nested call meets just the CR and LF cases, so it goes no deeper; CR first
            // brings the column back into the row.
            if (column_ > width_) console_output("\r\n");
            auto& cell = cells_[index(row_, column_)];
            cell.character = b;
            ++column_;
        }
        }
        ++version_;
    }
}

}  // namespace kx590
