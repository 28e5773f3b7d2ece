/*
 * Turns a screen model into escape sequences by comparing it with a shadow copy of the cells the
 * terminal already shows. A frame returns early when nothing can have changed; otherwise it either
 * clears and repaints or patches the cells that differ, and places the cursor last, because
 * painting moves it. Pen, cursor position, visibility and shape are tracked as the terminal's
 * state, and later moves and colour changes are worked out from them. Code that appends a sequence
 * must therefore update the matching field, or mark it unknown, or later output lands in the wrong
 * place or colour.
 */
#include "terminal/renderer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "console/code_page.hpp"
#include "console/display_rule.hpp"
#include "terminal/palette.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// The terminal holds back its display between these two, so a frame appears whole instead of cell
// by cell.
constexpr std::string_view synchronized_begin = "\x1b[?2026h";
constexpr std::string_view synchronized_end = "\x1b[?2026l";
constexpr std::string_view cursor_hide = "\x1b[?25l";
constexpr std::string_view cursor_show = "\x1b[?25h";

// Padding inside a cell could make memcmp report equal cells as different.
static_assert(sizeof(Cell) == 2, "cells compare as bytes");

// Most rows of a frame are unchanged: compared whole first.
bool same_cells(const Cell* a, const Cell* b, int count) {
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(Cell)) == 0;
}

// Meant for n of 0 or more; 0 counts as one digit.
int digits(int n) {
    int count = 1;
    while (n >= 10) n /= 10, ++count;
    return count;
}

void append_number(std::string& out, int n) {
    // Twelve characters hold the longest 32-bit int, a sign and ten digits, so the conversion's
    // error code needs no check.
    char text[12];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    out.append(text, end);
}

// CSI n final, with n left out where it is 1, the default.
void append_relative(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

// Must agree with what append_relative writes: 1 costs 3 bytes, 12 costs 5. A distance of 0 costs
// nothing because move_to skips that axis.
int relative_cost(int n) { return n == 0 ? 0 : n == 1 ? 3 : 3 + digits(n); }

// Must agree with append_absolute, or move_to picks the wrong way: row 1 column 1 is 3 bytes, row
// 12 column 1 is 5, row 12 column 40 is 8.
int absolute_cost(int row, int column) {
    if (column == 1) return row == 1 ? 3 : 3 + digits(row);
    return 4 + digits(row) + digits(column);
}

void append_absolute(std::string& out, int row, int column) {
    out += "\x1b[";
    if (column == 1) {
        if (row != 1) append_number(out, row);
    } else {
        append_number(out, row);
        out += ';';
        append_number(out, column);
    }
    out += 'H';
}

// Gives the parameters without the introducer and the final m, so that set_pen can join several in
// one sequence. PC blue, 1, as a foreground gives 38;2;0;0;170 in direct colour and 34 otherwise;
// light red, 12, has ANSI index 9 and gives 91.
std::string colour_parameters(bool direct, int pc_colour, bool foreground) {
    std::string p;
    if (direct) {
        const Rgb rgb = vga_palette[static_cast<std::size_t>(pc_colour)];
        p = foreground ? "38;2;" : "48;2;";
        append_number(p, rgb.red);
        p += ';';
        append_number(p, rgb.green);
        p += ';';
        append_number(p, rgb.blue);
    } else {
        // Bright foregrounds are the 90s, never bold: bold is a heavier font on many terminals.
        const int ansi = ansi_index(pc_colour);
        // The background form holds for colours 0 to 7 only, which is all the constructor asks
        // for.
        append_number(p, foreground ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
    }
    return p;
}

// Attributes of one monochrome form share one pen; hidden cells are drawn as blanks, so any pen
// without reverse shows them.
int mono_pen(std::uint8_t attribute) {
    const MonochromeForm form = monochrome_form(attribute);
    // Keeps only the blink bit 80h and the bright bit 08h of the attribute, so colours that look
    // alike compare equal: 1Eh, when its look is not reverse, becomes 0Fh.
    return form.look == MonochromeForm::Look::reverse ? 0x70 | (attribute & 0x88) : 0x07 | (attribute & 0x88);
}

bool hidden_on_monochrome(std::uint8_t attribute) {
    return monochrome_form(attribute).look == MonochromeForm::Look::hidden;
}

}  // namespace

// Builds every colour and glyph string once, so painting a cell only appends ready bytes. There
// are eight backgrounds because the attribute's top bit is blink, not a bright background.
Renderer::Renderer(TerminalCaps caps) : caps_(caps) {
    for (int i = 0; i < 16; ++i) foreground_[static_cast<std::size_t>(i)] = colour_parameters(caps.direct_colour, i, true);
    for (int i = 0; i < 8; ++i) background_[static_cast<std::size_t>(i)] = colour_parameters(caps.direct_colour, i, false);
    std::string utf8;
    for (std::size_t b = 0; b < 256; ++b) {
        utf8.clear();
        append_utf8(utf8, cp866_glyphs[b]);
        Glyph& g = glyphs_[b];
        g.size = static_cast<std::uint8_t>(utf8.size());
        // Fits the four-byte array, as one code point takes at most four bytes in UTF-8.
        std::copy(utf8.begin(), utf8.end(), g.bytes.begin());
    }
}

// Clearing painted_ is what makes the next frame repaint. The shadow can stay stale here because
// that repaint refills it, and the empty shape makes the cursor's shape go out again.
void Renderer::invalidate() {
    painted_ = false;
    pen_ = pen_unknown;
    cursor_row_ = cursor_column_ = 0;
    cursor_shown_ = Shown::unknown;
    cursor_shape_.reset();
}

std::string Renderer::frame(const TextScreen& screen, ScreenSize terminal) {
    std::string out;
    frame(screen, terminal, out);
    return out;
}

void Renderer::frame(const TextScreen& screen, ScreenSize terminal, std::string& out) {
    // Must come before the comparison with terminal_, which stores the size filled in here; a raw
    // 0 would never match it and every frame would repaint.
    if (terminal.width <= 0) terminal.width = screen.width();
    if (terminal.height <= 0) terminal.height = screen.height();
    const bool same_geometry = painted_ && screen.width() == width_ && screen.height() == height_ &&
                               terminal.width == terminal_.width && terminal.height == terminal_.height;

    const int cursor_column = std::min(screen.cursor_column(), screen.width());
    const bool cursor_wanted = screen.cursor_visible() && screen.cursor_row() <= terminal.height &&
                               cursor_column <= terminal.width;
    const bool cursor_as_shown = cursor_wanted ? cursor_shown_ == Shown::shown && cursor_shape_ == screen.cursor_shape()
                                               : cursor_shown_ == Shown::hidden;
    // The address is compared as well as the version, since two different screens may carry the
    // same version number.
    if (same_geometry && &screen == screen_ && screen.version() == version_ && cursor_as_shown) return;

    // The buffer may already hold the caller's bytes, so the frame remembers where it began and
    // where its own content starts.
    const std::size_t start = out.size();
    if (caps_.synchronized_output) out += synchronized_begin;
    const std::size_t body = out.size();

    const bool repaint = !same_geometry;
    if (repaint) {
        width_ = screen.width();
        height_ = screen.height();
        terminal_ = terminal;
        notice_ = needs_size_notice(width_, height_, terminal);
        shown_width_ = std::min(width_, terminal.width);
        // The notice takes the bottom row from the model: with it on, 25 rows on a 20-row terminal
        // show 19.
        shown_height_ = std::min(height_, terminal.height - (notice_ ? 1 : 0));
        shadow_.assign(static_cast<std::size_t>(width_ * height_), Cell{});
        // The terminal may be larger than the model: all of it is cleared, in its own colours.
        if (cursor_shown_ != Shown::hidden) out += cursor_hide;
        // The reset goes before the clear because many terminals erase with the current background
        // colour.
        out += "\x1b[0m\x1b[2J";
        cursor_shown_ = Shown::hidden;
        pen_ = pen_default;
        cursor_row_ = cursor_column_ = 0;
        if (notice_) paint_notice(out);
    } else if (cursor_shown_ != Shown::hidden && !caps_.synchronized_output && cells_changed(screen)) {
        // A cursor left on would be seen running along the changed cells.
        out += cursor_hide;
        // If the cursor is wanted, place_cursor sees it hidden and turns it on again at its final
        // place.
        cursor_shown_ = Shown::hidden;
    }
    paint_cells(screen, repaint, out);
    place_cursor(screen, out);

    // Nothing was added when the change lies outside the shown part, such as in a clipped cell.
    // Cutting back to the start also drops the synchronized opening but keeps the caller's earlier
    // bytes.
    if (out.size() == body)
        out.resize(start);
    else if (caps_.synchronized_output)
        out += synchronized_end;
    painted_ = true;
    screen_ = &screen;
    version_ = screen.version();
}

bool Renderer::cells_changed(const TextScreen& screen) const {
    for (int r = 1; r <= shown_height_; ++r) {
        // The row is read through the address of its first cell, so the model must store a row's
        // cells one after another.
        const Cell* model = &screen.cell(r, 1);
        if (!same_cells(model, &shadow_[index(r, 1)], shown_width_)) return true;
    }
    return false;
}

void Renderer::paint_cells(const TextScreen& screen, bool repaint, std::string& out) {
    for (int r = 1; r <= shown_height_; ++r) {
        const Cell* model = &screen.cell(r, 1);
        Cell* shadow = &shadow_[index(r, 1)];
        if (!repaint && same_cells(model, shadow, shown_width_)) continue;
        for (int c = 1; c <= shown_width_; ++c) {
            const Cell& cell = model[c - 1];
            if (!repaint && cell == shadow[c - 1]) continue;
            // Writes nothing when the cursor is already there: after painting column 5 it stands
            // at 6, so neighbouring changed cells need no move.
            move_to(r, c, out);
            set_pen(cell.attribute, out);
            put_glyph(cell, out);
            // Updated cell by cell, because move_to may write cells to the left again from the
            // shadow, which must already match the terminal.
            shadow[c - 1] = cell;
            // In the last column the cursor stays put with auto-wrap off, or waits to wrap
            // with it on; an absolute move next is right either way.
            if (c >= terminal_.width)
                cursor_row_ = cursor_column_ = 0;
            else
                cursor_column_ = c + 1;
        }
    }
}

void Renderer::place_cursor(const TextScreen& screen, std::string& out) {
    const int row = screen.cursor_row();
    // The past-the-end column shows at the last column.
    const int column = std::min(screen.cursor_column(), screen.width());
    // Tests the shown size rather than the terminal's, so the cursor never stands on the notice
    // row.
    if (!screen.cursor_visible() || row > shown_height_ || column > shown_width_) {
        if (cursor_shown_ != Shown::hidden) out += cursor_hide;
        cursor_shown_ = Shown::hidden;
        return;
    }
    // An empty shape differs from any real one, so the first visible cursor always sends its
    // shape.
    if (cursor_shape_ != screen.cursor_shape()) {
        const bool half = screen.cursor_shape() == CursorShape::lower_half;
        // The Linux console has the PC's half-height block; elsewhere the nearest is a block.
        if (caps_.linux_console)
            out += half ? "\x1b[?4c" : "\x1b[?2c";
        else
            out += half ? "\x1b[2 q" : "\x1b[4 q";
        cursor_shape_ = screen.cursor_shape();
    }
    // Moving before showing keeps the cursor from flashing at its old place.
    move_to(row, column, out);
    if (cursor_shown_ != Shown::shown) out += cursor_show;
    cursor_shown_ = Shown::shown;
}

// The cheapest of an absolute move, relative moves, and writing again the unchanged cells in
// between when they are few and in the pen already set.
void Renderer::move_to(int row, int column, std::string& out) {
    if (row == cursor_row_ && column == cursor_column_) return;
    enum class Way : std::uint8_t { absolute, relative, rewrite };
    Way way = Way::absolute;
    int best = absolute_cost(row, column);
    // Relative moves and rewriting start from the current position, so an unknown one leaves only
    // the absolute move.
    if (cursor_row_ != 0) {
        const int relative = relative_cost(std::abs(row - cursor_row_)) + relative_cost(std::abs(column - cursor_column_));
        if (relative < best) best = relative, way = Way::relative;
        if (row == cursor_row_ && column > cursor_column_) {
            int bytes = 0;
            bool same_pen = true;
            // From column 20 to 23 in row 10, an absolute move costs 8 bytes and a relative one 4.
            // Three one-byte glyphs cost 3, so they are written again; with three-byte glyphs the
            // loop stops after two, at 6. A pen below 0 equals no attribute, so it rules rewriting
            // out.
            for (int c = cursor_column_; c < column && bytes <= best; ++c) {
                const Cell& cell = shadow_[index(row, c)];
                if (cell.attribute != pen_) {
                    same_pen = false;
                    break;
                }
                bytes += glyphs_[cell.character].size;
            }
            if (same_pen && bytes <= best) way = Way::rewrite;
        }
    }
    switch (way) {
    case Way::absolute: append_absolute(out, row, column); break;
    case Way::relative:
        if (row != cursor_row_) append_relative(out, std::abs(row - cursor_row_), row > cursor_row_ ? 'B' : 'A');
        if (column != cursor_column_)
            append_relative(out, std::abs(column - cursor_column_), column > cursor_column_ ? 'C' : 'D');
        break;
    case Way::rewrite:
        // Stops left of the target, so it cannot run into the last column and its wrapping.
        for (int c = cursor_column_; c < column; ++c) put_glyph(shadow_[index(row, c)], out);
        break;
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void Renderer::leave(std::string& out) {
    // Without a notice there is nothing to remove, and a second call writes nothing.
    if (!painted_ || !notice_) return;
    append_absolute(out, size_notice_row(terminal_), 1);
    out += "\x1b[0m\x1b[2K";
    notice_ = false;
    pen_ = pen_default;
    cursor_row_ = cursor_column_ = 0;
}

// The notice fills the terminal's bottom row in reverse video of the terminal's own colours.
void Renderer::paint_notice(std::string& out) {
    append_absolute(out, size_notice_row(terminal_), 1);
    out += "\x1b[0;7m";
    out += size_notice(width_, height_, terminal_, "terminal");
    // Ends reverse video before any cell is painted, which makes pen_default true again.
    out += "\x1b[0m";
    pen_ = pen_default;
    cursor_row_ = cursor_column_ = 0;
}

// No colour at all: the attribute's monochrome form.
void Renderer::set_monochrome_pen(std::uint8_t attribute, std::string& out) {
    const int pen = mono_pen(attribute);
    // After SGR 0 the terminal already shows normal text.
    const int shown = pen_ == pen_default ? mono_pen(0x07) : pen_ >= 0 ? mono_pen(static_cast<std::uint8_t>(pen_)) : -1;
    if (shown == pen) {
        // Remembers the exact attribute though no bytes went out, because set_pen and move_to
        // compare attributes, not forms.
        pen_ = attribute;
        return;
    }
    const MonochromeForm form = monochrome_form(attribute);
    // Starts from a reset, so parts of the old form need no switching off one by one.
    out += "\x1b[0";
    if (form.look == MonochromeForm::Look::reverse) out += ";7";
    if (form.bright) out += ";1";
    if (form.blink) out += ";5";
    out += 'm';
    pen_ = attribute;
}

// Colours always go out explicitly, so 7 on 0 is light grey on black on a light terminal too.
void Renderer::set_pen(std::uint8_t attribute, std::string& out) {
    if (pen_ == attribute) return;
    if (caps_.monochrome) return set_monochrome_pen(attribute, out);
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    out += "\x1b[";
    bool first = true;
    const auto part = [&](std::string_view p) {
        if (!first) out += ';';
        out += p;
        first = false;
    };
    if (pen_ < 0) {
        // Only an unknown pen needs the reset; in the default state no blink or reverse is on, and
        // both colours follow anyway.
        if (pen_ == pen_unknown) part("0");
        part(foreground_[static_cast<std::size_t>(foreground)]);
        part(background_[static_cast<std::size_t>(background)]);
        if (blink) part("5");
    } else {
        // Sends only what differs: from 07h to 17h in indexed colour is just 44. The three tests
        // cover all eight bits and equal attributes returned above, so at least one part goes out;
        // an empty list would mean a full reset.
        if ((pen_ & 0x0F) != foreground) part(foreground_[static_cast<std::size_t>(foreground)]);
        if (((pen_ >> 4) & 0x07) != background) part(background_[static_cast<std::size_t>(background)]);
        if (((pen_ & 0x80) != 0) != blink) part(blink ? "5" : "25");
    }
    out += 'm';
    pen_ = attribute;
}

// Black on black shows nothing on a monochrome display; a blank says so on any terminal.
void Renderer::put_glyph(const Cell& cell, std::string& out) const {
    const bool hidden = caps_.monochrome && hidden_on_monochrome(cell.attribute);
    const Glyph& g = glyphs_[hidden ? std::uint8_t{' '} : cell.character];
    out.append(g.bytes.data(), g.size);
}

}  // namespace kx590
