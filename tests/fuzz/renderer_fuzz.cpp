// The renderer on any run of screen changes, terminal sizes and repaints: after every frame the
// terminal, read back through libvterm, shows the model's top-left part cell for cell (glyph,
// colours, blink, never bold), the rest of it blank in its own colours, and the cursor where
// and as the model has it, or hidden.
//
// Input: one byte of terminal capabilities and model width, then operations of a byte each with
// their arguments.
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/code_page.hpp"
#include "console/display_rule.hpp"
#include "console/text_screen.hpp"
#include "terminal/palette.hpp"
#include "terminal/renderer.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

// libvterm in memory, fed the renderer's bytes, auto-wrap off as the program runs the terminal,
// and which of its cells changed since the last check: a cell that neither the terminal nor the
// model changed was checked already. (Checking every cell of every frame took nine tenths of
// each run.) Rows and columns from 1.
//
// One for the whole run, given back as new by start(), in place of one made and freed an input
// (its buffers fresh memory each time, since ASan holds freed memory back).
class Terminal {
public:
    Terminal() : vt_(vterm_new(25, 80), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        vterm_output_set_callback(vt_.get(), [](const char*, size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_.get());
        callbacks_.settermprop = &Terminal::property;
        callbacks_.damage = &Terminal::damage;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // A row's changes come as one rect.
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_ROW);
    }

    // The state of a terminal just made, whatever the last input left: the size, then a hard
    // reset (modes, pen, scroll region, cursor home, shown and a block, every cell erased in the
    // reset pen), then auto-wrap off. The renderer's bytes end every sequence they begin, so the
    // parser is at rest between inputs.
    void start(int rows, int columns) {
        vterm_set_size(vt_.get(), rows, columns);
        vterm_screen_reset(screen_, 1);
        cursor_visible = true;
        cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
        feed("\x1b[?7l");
        resized(rows, columns);
    }

    void feed(std::string_view bytes) {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
    void resize(int rows, int columns) {
        vterm_set_size(vt_.get(), rows, columns);
        resized(rows, columns);
    }

    // Every field read is one libvterm sets: nothing to clear first.
    FUZZ_UNCOUNTED VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    std::pair<int, int> cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return {pos.row + 1, pos.col + 1};
    }

    // Changed since the last forget(): every cell after a resize. A row's flags are one per
    // column, nonzero where the cell changed; a row with none changed gives nullptr.
    FUZZ_UNCOUNTED const std::uint8_t* changed_in(int row) const {
        const auto r = static_cast<std::size_t>(row - 1);
        return all_ || row_changed_[r] ? changed_.data() + r * static_cast<std::size_t>(columns_) : nullptr;
    }
    FUZZ_UNCOUNTED bool changed(int row, int column) const {
        const std::uint8_t* flags = changed_in(row);
        return flags != nullptr && (all_ || flags[column - 1] != 0);
    }
    FUZZ_UNCOUNTED bool all() const { return all_; }
    FUZZ_UNCOUNTED bool any() const { return any_; }
    FUZZ_UNCOUNTED void forget() {
        if (any_) {
            std::memset(changed_.data(), 0, changed_.size());
            std::memset(row_changed_.data(), 0, row_changed_.size());
        }
        all_ = false;
        any_ = false;
    }

    bool cursor_visible = true;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    void resized(int rows, int columns) {
        rows_ = rows, columns_ = columns;
        changed_.assign(static_cast<std::size_t>(rows * columns), 1);
        row_changed_.assign(static_cast<std::size_t>(rows), 1);
        all_ = any_ = true;
    }
    static int property(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
        return 1;
    }
    FUZZ_UNCOUNTED static int damage(VTermRect rect, void* user) {
        auto* self = static_cast<Terminal*>(user);
        const int first = std::max(0, rect.start_col), end = std::min(rect.end_col, self->columns_);
        for (int r = std::max(0, rect.start_row); r < std::min(rect.end_row, self->rows_) && first < end; ++r) {
            std::memset(self->changed_.data() + r * self->columns_ + first, 1, static_cast<std::size_t>(end - first));
            self->row_changed_[static_cast<std::size_t>(r)] = 1;
        }
        self->any_ = true;
        return 1;
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int rows_ = 0;
    int columns_ = 0;
    std::vector<std::uint8_t> changed_;
    std::vector<std::uint8_t> row_changed_;
    bool all_ = true;
    bool any_ = true;
};

// The model's cells as the last check saw them.
struct Seen {
    std::vector<Cell> cells;
    std::uint64_t version = ~std::uint64_t{0};
    // Nothing seen yet: the first check looks at every cell.
    FUZZ_UNCOUNTED void start(ScreenSize model) {
        cells.resize(static_cast<std::size_t>(model.width * model.height));
        for (Cell& c : cells) c = Cell{0xFF, 0xFF};
        version = ~std::uint64_t{0};
    }
    // `now` is the model's cell `i` (its cells in one piece, row after row).
    FUZZ_UNCOUNTED bool changed(std::size_t i, const Cell& now) {
        Cell& was = cells[i];
        if (was.character == now.character && was.attribute == now.attribute) return false;
        was = now;
        return true;
    }
};

// The palette's channels take four levels; each is two bits of a colour's place in a table of 64,
// any other level no PC colour at all.
constexpr int level(std::uint8_t v) {
    return v == 0x00 ? 0 : v == 0x55 ? 1 : v == 0xAA ? 2 : v == 0xFF ? 3 : -1;
}
constexpr std::array<std::int8_t, 64> rgb_to_pc = [] {
    std::array<std::int8_t, 64> table{};
    table.fill(-2);
    for (int i = 0; i < 16; ++i) {
        const Rgb c = vga_palette[static_cast<std::size_t>(i)];
        table[static_cast<std::size_t>(level(c.red) << 4 | level(c.green) << 2 | level(c.blue))] = static_cast<std::int8_t>(i);
    }
    return table;
}();
constexpr std::array<std::int8_t, 256> indexed_to_pc = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-2);
    for (int i = 0; i < 16; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(ansi_index(i));
    return table;
}();

// The PC colour a terminal colour shows; -1 for the terminal's own colours, -2 for anything else.
FUZZ_UNCOUNTED int pc_colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return indexed_to_pc[c.indexed.idx];
    const int r = level(c.rgb.red), g = level(c.rgb.green), b = level(c.rgb.blue);
    if ((r | g | b) < 0) return -2;
    return rgb_to_pc[static_cast<std::size_t>(r << 4 | g << 2 | b)];
}

std::string where(int row, int column) { return "row " + std::to_string(row) + " column " + std::to_string(column); }
std::string at_frame(int frame, ScreenSize size) {
    return " after frame " + std::to_string(frame) + " on a terminal of " + std::to_string(size.width) + " x " +
           std::to_string(size.height);
}

FUZZ_UNCOUNTED void check_frame(Terminal& t, Seen& seen, const TextScreen& s, ScreenSize size, const TerminalCaps& caps,
                                int frame) {
    // A terminal too small for the model gives its bottom row to the size notice.
    const bool notice = needs_size_notice(s.width(), s.height(), size);
    const int rows = size.height - (notice ? 1 : 0);
    const bool model_changed = s.version() != seen.version;
    seen.version = s.version();
    if (notice) {
        const std::string text = size_notice(s.width(), s.height(), size, "terminal");
        for (int c = 1; c <= size.width; ++c) {
            if (!t.changed(size.height, c)) continue;
            const VTermScreenCell cell = t.cell(size.height, c);
            const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
            FUZZ_CHECK(cell.attrs.reverse && shown == static_cast<char32_t>(text[static_cast<std::size_t>(c - 1)]),
                       "the size notice is not at " + where(size.height, c) + at_frame(frame, size));
        }
    }
    // The model's cells in one piece, row after row.
    const Cell* const model = &s.cell(1, 1);
    for (int r = 1; r <= rows && (model_changed || t.any()); ++r) {
        const std::uint8_t* const changed = t.changed_in(r);
        // Both sides of the row as they were at the last check, which found them alike.
        if (!model_changed && changed == nullptr) continue;
        for (int c = 1; c <= size.width; ++c) {
            const bool in_model = r <= s.height() && c <= s.width();
            const std::size_t i = static_cast<std::size_t>((r - 1) * s.width() + c - 1);
            // A cell that neither side changed was found alike already.
            if (!(in_model && model_changed && seen.changed(i, model[i])) &&
                !(changed != nullptr && (t.all() || changed[c - 1] != 0)))
                continue;
            const VTermScreenCell cell = t.cell(r, c);
            const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
            const int fg = pc_colour(cell.fg, true);
            const int bg = pc_colour(cell.bg, false);
            FUZZ_CHECK(!cell.attrs.bold, "bold at " + where(r, c) + at_frame(frame, size));
            if (!in_model) {
                FUZZ_CHECK(shown == U' ' && fg == -1 && bg == -1 && !cell.attrs.blink,
                           "beyond the model, " + where(r, c) + " is not blank" + at_frame(frame, size));
                continue;
            }
            const Cell& want = model[i];
            FUZZ_CHECK(shown == cp866_glyphs[want.character],
                       where(r, c) + " shows U+" + std::to_string(shown) + " for byte " + std::to_string(want.character) + at_frame(frame, size));
            FUZZ_CHECK(fg == (want.attribute & 0x0F) && bg == ((want.attribute >> 4) & 7) &&
                           (cell.attrs.blink != 0) == ((want.attribute & 0x80) != 0),
                       where(r, c) + " shows colours " + std::to_string(fg) + " on " + std::to_string(bg) + " blink " +
                           std::to_string(cell.attrs.blink) + " for attribute " + std::to_string(want.attribute) + at_frame(frame, size));
        }
    }
    t.forget();
    const int column = std::min(s.cursor_column(), s.width());
    const bool visible = s.cursor_visible() && s.cursor_row() <= std::min(s.height(), rows) &&
                         column <= std::min(s.width(), size.width);
    FUZZ_CHECK(t.cursor_visible == visible, std::string("the cursor is ") + (t.cursor_visible ? "shown" : "hidden") + at_frame(frame, size));
    if (!visible) return;
    FUZZ_CHECK(t.cursor() == std::make_pair(s.cursor_row(), column),
               "the cursor stands at " + where(t.cursor().first, t.cursor().second) + ", the model's at " +
                   where(s.cursor_row(), s.cursor_column()) + at_frame(frame, size));
    if (!caps.linux_console) {
        const int shape = s.cursor_shape() == CursorShape::lower_half ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                                      : VTERM_PROP_CURSORSHAPE_UNDERLINE;
        FUZZ_CHECK(t.cursor_shape == shape, "the cursor's shape is " + std::to_string(t.cursor_shape) + at_frame(frame, size));
    }
}

// A terminal size from a byte: the model's, tiny (1 x 1 to 12 x 6), smaller than the model or
// larger. A whole frame costs by its cells, so the cheap sizes come as often as the others, and
// they reach every path the others do. Smaller: 20 narrower widths (the notice in its long and
// short forms, and cut), and heights with the model's last row cut without a notice (24), the
// first with one (23), then fewer and fewer, since below 23 a row less changes only the number
// the notice says. Larger: at most 3 columns and 1 row more, since the renderer clears all of a
// larger terminal alike and only asks whether a cell is in the last column: one column more
// already takes every path, and each cell past the model is one more to read back.
ScreenSize terminal_size(std::uint8_t b, ScreenSize model) {
    const int n = b >> 3;
    switch (b % 8) {
    case 0: case 1: return model;
    case 2: case 3: case 4: {
        const int i = (b % 8 - 2) * 32 + n;
        return {1 + i % 12, 1 + i / 12 % 6};
    }
    case 5: case 6: {
        constexpr std::array<int, 8> fewer_rows{0, 1, 2, 3, 5, 9, 15, 23};
        const int i = (b % 8 - 5) * 32 + n;
        return {std::max(1, model.width - i % 20), model.height - fewer_rows[static_cast<std::size_t>(i / 8)]};
    }
    default: return {model.width + 1 + n % 3, model.height + n / 3 % 2};
    }
}

// The terminal's capabilities from the input's first byte.
TerminalCaps caps_of(int bits) { return TerminalCaps{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}; }

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    fuzz::Bytes in(data, size);
    const std::uint8_t setup = in.byte();
    const TerminalCaps caps = caps_of(setup);
    const ScreenSize model{(setup & 8) ? 40 : 80, 25};
    ScreenSize shown = terminal_size(in.byte(), model);

    TextScreen screen(model);
    // A new renderer is a copy of one made once for these capabilities: making one builds every
    // colour's parameters and every glyph's bytes, a twentieth of an input's time.
    static const std::array<Renderer, 8> fresh = [] {
        const auto make = [](int bits) { return Renderer(caps_of(bits)); };
        return std::array<Renderer, 8>{make(0), make(1), make(2), make(3), make(4), make(5), make(6), make(7)};
    }();
    Renderer renderer = fresh[setup & 7];
    static Terminal terminal;
    terminal.start(shown.height, shown.width);
    static Seen seen;
    seen.start(model);
    int frames = 0;
    // A repaint paints and reads back every cell, the cost of a whole input, and leaves the renderer
    // knowing nothing of what came before it but the cursor's visibility and shape, which the
    // frame before it set (and a lost terminal forgets those too): any frame can be that frame,
    // so one repaint after the first frame starts from every state a second one could, and a
    // second only starts again from one of them.
    int repaints = 1;
    // After any frame the renderer holds the model's cells as sent, a pen and a cursor place, all
    // set by that frame; a frame after N frames runs the same code as frame N from a state two
    // frames reach. Four hold the whole course: the first, one after changes, the repaint, one
    // after it. The screen's operations between frames are not limited.
    constexpr int most_frames = 4;
    // What the last check saw; a frame with nothing to send after it leaves both sides as they were.
    std::tuple<std::uint64_t, bool, CursorShape, int, int> checked{~std::uint64_t{0}, false, {}, 0, 0};
    const auto frame = [&] {
        // One buffer for every frame, as the host keeps.
        static std::string bytes;
        bytes.clear();
        renderer.frame(screen, shown, bytes);
        terminal.feed(bytes);
        ++frames;
        const auto now = std::make_tuple(screen.version(), screen.cursor_visible(), screen.cursor_shape(), shown.width, shown.height);
        if (bytes.empty() && now == checked) return;
        check_frame(terminal, seen, screen, shown, caps, frames);
        checked = now;
    };

    while (!in.empty() && frames < most_frames) {
        const std::uint8_t op = in.byte();
        switch (op % 16) {
        default: {  // cells in a colour
            const std::uint8_t attribute = in.byte();
            screen.set_color((attribute & 0x0F) + (attribute & 0x80 ? 16 : 0), (attribute >> 4) & 7);
            screen.place_cursor(in.in(1, model.height), in.in(1, model.width));
            for (int n = in.in(1, 8); n > 0; --n) screen.write_glyph(in.byte());
            break;
        }
        case 2:  // the cursor, past-the-end column included
            screen.place_cursor(in.in(1, model.height), in.in(1, model.width + 1));
            if (op & 0x10)
                screen.show_cursor(op & 0x20 ? CursorShape::lower_half : CursorShape::underline);
            else
                screen.hide_cursor();
            break;
        case 3: frame(); break;
        case 4: {  // the window resized
            const ScreenSize next = terminal_size(in.byte(), model);
            if ((next.width != shown.width || next.height != shown.height) && repaints > 0) {
                --repaints;
                shown = next;
                terminal.resize(shown.height, shown.width);
                frame();
            }
            break;
        }
        case 5:  // the terminal's contents lost (a stop and a return)
            if (repaints == 0) break;
            --repaints;
            renderer.invalidate();
            terminal.feed("\x1b[H\x1b[2Jxyz\x1b[7m");
            std::get<0>(checked) = ~std::uint64_t{0};
            frame();
            break;
        case 6: screen.clear_screen(); break;
        case 7: {  // text through the console's output, control bytes and scrolling included
            const std::string_view text = in.take(static_cast<std::size_t>(in.in(0, 40)));
            screen.console_output(text);
            break;
        }
        case 8:
            if (op & 0x10) screen.locate(in.in(1, model.height - 1), in.in(1, model.width));
            screen.print_text(in.take(static_cast<std::size_t>(in.in(0, 100))));
            break;
        }
    }
    frame();
    return 0;
}
