// The renderer's frames played into libvterm, read back as cells, colours and cursor, and
// compared with the model; the byte counts of the common changes checked exactly.
#include "tests/support/menu_screen.hpp"
#include "terminal/renderer.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/code_page.hpp"
#include "terminal/palette.hpp"
#include "terminal/utf8.hpp"
#include "tests/support/display_cases.hpp"
#include "tests/support/screen_picture.hpp"
#include "tests/support/vterm_terminal.hpp"

namespace kx590 {
namespace {

using Terminal = test::VtermTerminal;

// The PC colour a terminal colour shows, -1 for the terminal's own colours or anything else.
int pc_colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx < 16 ? ansi_index(c.indexed.idx) : -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb want = vga_palette[static_cast<std::size_t>(i)];
        if (c.rgb.red == want.red && c.rgb.green == want.green && c.rgb.blue == want.blue) return i;
    }
    return -1;
}

// A cell as "fb" hex digits of foreground and background, "*" after them when blinking, "B" when
// bold (never wanted), "??" in the terminal's own colours.
std::string attribute_mark(int foreground, int background, bool blink, bool bold) {
    std::string m;
    m += foreground < 0 ? '?' : "0123456789ABCDEF"[foreground];
    m += background < 0 ? '?' : "0123456789ABCDEF"[background];
    if (blink) m += '*';
    if (bold) m += 'B';
    return m;
}

std::string glyph_utf8(std::uint8_t b) {
    std::string s;
    append_utf8(s, cp866_glyphs[b]);
    return s;
}

struct Picture {
    std::vector<std::string> text;        // a row's glyphs
    std::vector<std::string> attributes;  // a row's attribute marks, blank separated
    friend bool operator==(const Picture&, const Picture&) = default;
};

void PrintTo(const Picture& p, std::ostream* os) {
    for (std::size_t r = 0; r < p.text.size(); ++r) *os << "\n" << r + 1 << ": |" << p.text[r] << "| " << p.attributes[r];
}

Picture terminal_picture(const Terminal& t, int rows, int columns) {
    Picture p;
    for (int r = 1; r <= rows; ++r) {
        std::string text, attributes;
        for (int c = 1; c <= columns; ++c) {
            const VTermScreenCell cell = t.cell(r, c);
            append_utf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
            if (c > 1) attributes += ' ';
            attributes += attribute_mark(pc_colour(cell.fg, true), pc_colour(cell.bg, false), cell.attrs.blink, cell.attrs.bold);
        }
        p.text.push_back(text);
        p.attributes.push_back(attributes);
    }
    return p;
}

// What the terminal should show of the model: its top-left part, the rest in the terminal's colours.
Picture model_picture(const TextScreen& s, int rows, int columns) {
    Picture p;
    for (int r = 1; r <= rows; ++r) {
        std::string text, attributes;
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) attributes += ' ';
            if (r > s.height() || c > s.width()) {
                text += ' ';
                attributes += "??";
                continue;
            }
            const Cell& cell = s.cell(r, c);
            text += glyph_utf8(cell.character);
            attributes += attribute_mark(cell.attribute & 0x0F, (cell.attribute >> 4) & 7, cell.attribute & 0x80, false);
        }
        p.text.push_back(text);
        p.attributes.push_back(attributes);
    }
    return p;
}

void expect_shows(const Terminal& t, const TextScreen& s, int rows, int columns) {
    EXPECT_EQ(terminal_picture(t, rows, columns), model_picture(s, rows, columns));
}

std::string visible(std::string_view bytes) {
    std::string v;
    for (const char c : bytes) v += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return v;
}

constexpr TerminalCaps sixteen{};
constexpr TerminalCaps direct{.direct_colour = true};
constexpr TerminalCaps synchronized{.synchronized_output = true};

class RendererTest : public ::testing::Test {
protected:
    TextScreen screen{{80, 25}};
};

// Every byte and every attribute, in both colour modes: glyphs, PC colours, blink, no bold.
TEST_F(RendererTest, EveryGlyphAndAttribute) {
    for (int b = 0; b < 256; ++b) {
        screen.place_cursor(1 + b / 64, 1 + b % 64);
        screen.write_glyph(static_cast<std::uint8_t>(b));
    }
    for (int a = 0; a < 256; ++a) {
        screen.set_color((a & 0x0F) + (a & 0x80 ? 16 : 0), (a >> 4) & 7);
        screen.place_cursor(6 + a / 64, 1 + a % 64);
        screen.write_glyph(static_cast<std::uint8_t>(0x80 + a % 32));
    }
    for (const TerminalCaps caps : {sixteen, direct}) {
        SCOPED_TRACE(caps.direct_colour ? "direct colour" : "16 colours");
        Terminal t(25, 80);
        Renderer r(caps);
        const std::string bytes = r.frame(screen, {80, 25});
        t.feed(bytes);
        expect_shows(t, screen, 25, 80);
        EXPECT_EQ(bytes.find("\x1b[1m"), std::string::npos);
    }
}

TEST(RendererColours, SixteenColourCodes) {
    // PC order to ANSI order, bright foregrounds in the 90s.
    struct Case { std::uint8_t attribute; std::string_view sgr; };
    constexpr Case cases[] = {
        {0x07, "\x1b[37;40m"}, {0x70, "\x1b[30;47m"}, {0x01, "\x1b[34;40m"}, {0x14, "\x1b[31;44m"},
        {0x06, "\x1b[33;40m"}, {0x0E, "\x1b[93;40m"}, {0x09, "\x1b[94;40m"}, {0x87, "\x1b[37;40;5m"},
        {0x63, "\x1b[36;43m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.attribute));
        TextScreen screen({1, 1});
        screen.set_color((c.attribute & 0x0F) + (c.attribute & 0x80 ? 16 : 0), c.attribute >> 4 & 7);
        screen.print_text("x");
        EXPECT_EQ(Renderer(sixteen).frame(screen, {1, 1}), std::string("\x1b[?25l\x1b[0m\x1b[2J\x1b[H") + std::string(c.sgr) + "x");
    }
    TextScreen screen({1, 1});
    screen.set_color(6, 7);
    screen.print_text("x");
    EXPECT_EQ(visible(Renderer(direct).frame(screen, {1, 1})),
              visible("\x1b[?25l\x1b[0m\x1b[2J\x1b[H\x1b[38;2;170;85;0;48;2;170;170;170mx"));
}

// The first frame clears all of a larger terminal, whatever it showed.
TEST_F(RendererTest, FirstFrameClearsTheWholeTerminal) {
    Terminal t(30, 100);
    for (int r = 1; r <= 30; ++r) t.feed("\x1b[" + std::to_string(r) + "H\x1b[41m" + std::string(100, '#'));
    screen.set_color(0, 7);
    screen.clear_screen();
    screen.print_text("A");
    Renderer r(sixteen);
    t.feed(r.frame(screen, {100, 30}));
    expect_shows(t, screen, 30, 100);
}

TEST_F(RendererTest, UnchangedScreenGivesNothing) {
    Renderer r(synchronized);
    EXPECT_NE(r.frame(screen, {80, 25}), "");
    EXPECT_EQ(r.frame(screen, {80, 25}), "");
    // A hidden cursor moving, or cells written again with what they hold, show nothing new.
    screen.locate(10, 10);
    screen.print_text("   ");
    EXPECT_EQ(r.frame(screen, {80, 25}), "");
}

TEST_F(RendererTest, OneChangedCellIsOneMoveAndTheGlyph) {
    for (const TerminalCaps caps : {sixteen, synchronized}) {
        Renderer r(caps);
        r.frame(screen, {80, 25});
        screen.locate(10, 20);
        screen.print_text(test::cp866_of("Ж"));
        const std::string expected = "\x1b[10;20HЖ";
        EXPECT_EQ(visible(r.frame(screen, {80, 25})),
                  visible(caps.synchronized_output ? "\x1b[?2026h" + expected + "\x1b[?2026l" : expected));
        screen.clear_screen();
        r.frame(screen, {80, 25});
    }
}

TEST_F(RendererTest, NearbyChangesAreReachedCheaply) {
    Renderer r(sixteen);
    r.frame(screen, {80, 25});
    screen.locate(3, 10);
    screen.print_text("a b");  // the blank between is unchanged: written again, one byte
    screen.locate(3, 20);
    screen.print_text("c");    // forward within the row
    screen.locate(4, 20);
    screen.print_text("d");    // down a row and back one: two short relative moves
    screen.locate(5, 1);
    screen.print_text("e");    // a row start: absolute is shorter than down one and 20 back
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[3;10Ha b\x1b[7Cc\x1b[B\x1b[Dd\x1b[5He"));
}

// Moving the bar: the two labels change attribute, and nothing else is sent.
// The menu as the program draws it: twelve labels at rows 5-16, the bar on the selection.
TEST(RendererMenu, BarMoveIsTwoLabelsWithOneMoveAndOneAttributeEach) {
    test::MenuScreen menu;
    const TextScreen& screen = menu.draw(1);
    Renderer r(sixteen);
    Terminal t(25, 80);
    t.feed(r.frame(screen, {80, 25}));
    menu.draw(2);
    t.feed(r.frame(screen, {80, 25}));
    menu.draw(3);
    const std::string bytes = r.frame(screen, {80, 25});
    // The cursor still stands after label 2 from the last frame: back 60 is shorter than absolute.
    const std::string expected = "\x1b[60D\x1b[37;40m" + cp866_to_utf8(menu.entry(2).label, true) +
                                 "\x1b[7;10H\x1b[30;47m" + cp866_to_utf8(menu.entry(3).label, true);
    EXPECT_EQ(visible(bytes), visible(expected));
    EXPECT_LT(bytes.size(), 275u);
    t.feed(bytes);
    expect_shows(t, screen, 25, 80);
}

TEST_F(RendererTest, LabelAttributeChangeAlone) {
    screen.locate(19, 27);
    screen.print_text("[enter]");
    Renderer r(direct);
    r.frame(screen, {80, 25});
    screen.set_color(0, 7);
    screen.locate(19, 27);
    screen.print_text("[enter]");
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[19;27H\x1b[38;2;0;0;0;48;2;170;170;170m[enter]"));
}

TEST_F(RendererTest, BlinkTurnsOnAndOff) {
    Renderer r(sixteen);
    r.frame(screen, {80, 25});
    screen.set_color(23, 0);
    screen.locate(1, 1);
    screen.print_text("ab");
    screen.set_color(7, 0);
    screen.print_text("c");
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[H\x1b[5mab\x1b[25mc"));
}

struct CursorCase {
    const char* name;
    int row, column;
    CursorShape shape;
    int vterm_row, vterm_column, vterm_shape;
};
constexpr CursorCase cursor_cases[] = {
    {"overwrite: a steady underline", 7, 12, CursorShape::underline, 7, 12, VTERM_PROP_CURSORSHAPE_UNDERLINE},
    {"insert: a block", 7, 12, CursorShape::lower_half, 7, 12, VTERM_PROP_CURSORSHAPE_BLOCK},
    {"the past-the-end column shows at the last", 25, 81, CursorShape::underline, 25, 80, VTERM_PROP_CURSORSHAPE_UNDERLINE},
};

TEST_F(RendererTest, CursorShownAtItsCellInItsShape) {
    for (const auto& c : cursor_cases) {
        SCOPED_TRACE(c.name);
        Terminal t(25, 80);
        Renderer r(sixteen);
        screen.place_cursor(c.row, c.column);
        screen.show_cursor(c.shape);
        t.feed(r.frame(screen, {80, 25}));
        EXPECT_TRUE(t.cursor_visible);
        EXPECT_FALSE(t.cursor_blink);
        EXPECT_EQ(t.cursor_shape, c.vterm_shape);
        EXPECT_EQ(t.cursor(), std::make_pair(c.vterm_row, c.vterm_column));
        screen.hide_cursor();
        t.feed(r.frame(screen, {80, 25}));
        EXPECT_FALSE(t.cursor_visible);
    }
}

TEST_F(RendererTest, CursorChangesAloneAreSent) {
    Renderer r(sixteen);
    r.frame(screen, {80, 25});
    screen.place_cursor(3, 5);
    screen.show_cursor(CursorShape::underline);
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[4 q\x1b[3;5H\x1b[?25h"));
    screen.show_cursor(CursorShape::lower_half);
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[2 q"));
    // A typed character: the cursor is kept out of sight while the cell is written.
    screen.print_text("7");
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[?25l7\x1b[?25h"));
    screen.hide_cursor();
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[?25l"));
}

TEST_F(RendererTest, LinuxConsoleHasItsOwnCursorSizes) {
    Renderer r({.linux_console = true});
    r.frame(screen, {80, 25});
    screen.show_cursor(CursorShape::lower_half);
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[?4c\x1b[H\x1b[?25h"));
    screen.show_cursor(CursorShape::underline);
    EXPECT_EQ(visible(r.frame(screen, {80, 25})), visible("\x1b[?2c"));
}

void fill_distinct(TextScreen& s) {
    for (int r = 1; r <= s.height(); ++r) {
        s.set_color(r % 16, r % 8);
        s.place_cursor(r, 1);
        for (int c = 1; c <= s.width(); ++c) s.write_glyph(static_cast<std::uint8_t>(0x80 + (r * 7 + c) % 64));
    }
}

// A small terminal shows the top-left part, nothing wraps or scrolls (even with auto-wrap left
// on), and growing again shows everything.
TEST_F(RendererTest, ClippedToASmallTerminalAndRepaintedWhenItGrows) {
    fill_distinct(screen);
    screen.place_cursor(22, 70);
    screen.show_cursor(CursorShape::underline);
    for (const bool auto_wrap : {false, true}) {
        SCOPED_TRACE(auto_wrap ? "auto-wrap on" : "auto-wrap off");
        Terminal t(20, 60, auto_wrap);
        Renderer r(sixteen);
        t.feed(r.frame(screen, {60, 20}));
        // The bottom row is the size notice.
        expect_shows(t, screen, 19, 60);
        EXPECT_TRUE(t.cell(20, 1).attrs.reverse);
        EXPECT_FALSE(t.cursor_visible);  // its cell is not on the terminal

        t.resize(25, 80);
        t.feed(r.frame(screen, {80, 25}));
        expect_shows(t, screen, 25, 80);
        EXPECT_TRUE(t.cursor_visible);
        EXPECT_EQ(t.cursor(), std::make_pair(22, 70));
    }
}

TEST_F(RendererTest, InvalidateRepaintsEverything) {
    fill_distinct(screen);
    Renderer r(sixteen);
    r.frame(screen, {80, 25});
    EXPECT_EQ(r.frame(screen, {80, 25}), "");
    r.invalidate();
    Terminal t(25, 80);
    t.feed("\x1b[7mgarbage\x1b[10;10Hmore");
    t.feed(r.frame(screen, {80, 25}));
    expect_shows(t, screen, 25, 80);
}

TEST_F(RendererTest, UnknownTerminalSizeTakesTheModelSize) {
    fill_distinct(screen);
    Terminal t(25, 80);
    Renderer r(sixteen);
    t.feed(r.frame(screen, {0, 0}));
    expect_shows(t, screen, 25, 80);
}

// Many frames of random changes: after each, the terminal shows exactly the model.
TEST(RendererDiff, RandomChangesKeepTheTerminalInStep) {
    for (const TerminalCaps caps : {sixteen, direct, synchronized}) {
        TextScreen screen({80, 25});
        Terminal t(25, 80);
        Renderer r(caps);
        std::mt19937 random(590);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            for (int edit = pick(0, 4); edit > 0; --edit) {
                screen.set_color(pick(0, 31), pick(0, 7));
                screen.place_cursor(pick(1, 25), pick(1, 80));
                for (int n = pick(1, 12); n > 0 && screen.cursor_column() <= 80; --n)
                    screen.write_glyph(static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : ' '));
            }
            if (pick(0, 9) == 0) {
                screen.set_color(7, 0);
                screen.clear_screen();
            }
            screen.place_cursor(pick(1, 25), pick(1, 81));
            if (pick(0, 2) == 0)
                screen.hide_cursor();
            else
                screen.show_cursor(pick(0, 1) ? CursorShape::underline : CursorShape::lower_half);
            t.feed(r.frame(screen, {80, 25}));
            const Picture shown = terminal_picture(t, 25, 80);
            const Picture wanted = model_picture(screen, 25, 80);
            ASSERT_EQ(shown, wanted);
            ASSERT_EQ(t.cursor_visible, screen.cursor_visible());
            if (screen.cursor_visible()) {
                ASSERT_EQ(t.cursor(), std::make_pair(screen.cursor_row(), std::min(screen.cursor_column(), 80)));
            }
        }
    }
}

std::string row_text(const Terminal& t, int row, int columns) {
    std::string text;
    for (int c = 1; c <= columns; ++c) {
        const VTermScreenCell cell = t.cell(row, c);
        append_utf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
    }
    return text;
}

// The notice takes the terminal's bottom row only while more than the model's last row is cut,
// and goes with the repaint once the terminal is large enough (the display rule's cases).
TEST_F(RendererTest, SizeNoticeOnTheBottomRowOfASmallTerminal) {
    fill_distinct(screen);
    for (const auto& c : test::notice_cases) {
        SCOPED_TRACE(std::to_string(c.display.width) + " x " + std::to_string(c.display.height));
        Terminal t(c.display.height, c.display.width);
        Renderer r(sixteen);
        t.feed(r.frame(screen, c.display));
        const int model_rows = std::min(25, c.display.height) - (c.shown ? 1 : 0);
        const int model_columns = std::min(80, c.display.width);
        EXPECT_EQ(terminal_picture(t, model_rows, model_columns), model_picture(screen, model_rows, model_columns));
        if (c.shown) {
            EXPECT_EQ(row_text(t, c.display.height, c.display.width), test::notice_row(c, "terminal"));
        }
        for (int column = 1; column <= c.display.width; ++column)
            EXPECT_EQ(t.cell(c.display.height, column).attrs.reverse != 0, c.shown) << column;
    }

    Terminal t(10, 30);
    Renderer r(sixteen);
    t.feed(r.frame(screen, {30, 10}));
    // Leaving, the notice goes and the model's part stays.
    Terminal left(10, 30);
    Renderer leaving(sixteen);
    left.feed(leaving.frame(screen, {30, 10}));
    std::string bytes;
    leaving.leave(bytes);
    left.feed(bytes);
    EXPECT_EQ(row_text(left, 10, 30), std::string(30, ' '));
    EXPECT_EQ(terminal_picture(left, 9, 30), model_picture(screen, 9, 30));
    t.resize(25, 80);
    t.feed(r.frame(screen, {80, 25}));
    expect_shows(t, screen, 25, 80);
}

// Each attribute in its monochrome form (the display rule's cases), and never a colour.
TEST_F(RendererTest, MonochromeShowsAttributesWithoutColour) {
    constexpr TerminalCaps mono{.monochrome = true};
    for (const auto& c : test::monochrome_cases) {
        SCOPED_TRACE(c.why);
        screen.set_color((c.attribute & 0x0F) + (c.attribute & 0x80 ? 16 : 0), c.attribute >> 4 & 7);
        screen.clear_screen();
        screen.print_text("x");
        Terminal t(25, 80);
        t.feed(Renderer(mono).frame(screen, {80, 25}));
        const VTermScreenCell cell = t.cell(1, 1);
        EXPECT_EQ(cell.chars[0], c.form.look == test::Look::hidden ? U' ' : U'x');
        EXPECT_EQ(cell.attrs.reverse != 0, c.form.look == test::Look::reverse);
        EXPECT_EQ(cell.attrs.bold != 0, c.form.bright);
        EXPECT_EQ(cell.attrs.blink != 0, c.form.blink);
        EXPECT_EQ(cell.attrs.underline, 0);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    }
    // The exact bytes: nothing for normal text after SGR 0, one change for reverse.
    screen.set_color(7, 0);
    screen.clear_screen();
    screen.print_text("x");
    const std::string normal = "\x1b[?25l\x1b[0m\x1b[2J\x1b[Hx";
    EXPECT_EQ(visible(Renderer(mono).frame(screen, {80, 25}).substr(0, normal.size())), visible(normal));
    screen.set_color(0, 7);
    screen.locate(1, 1);
    screen.print_text("x");
    const std::string reverse = "\x1b[?25l\x1b[0m\x1b[2J\x1b[H\x1b[0;7mx";
    EXPECT_EQ(visible(Renderer(mono).frame(screen, {80, 25}).substr(0, reverse.size())), visible(reverse));
    // Attributes that look alike need no new pen: the menu's labels cost what they cost in colour.
    screen.set_color(7, 0);
    screen.clear_screen();
    screen.print_text("a");
    screen.set_color(15, 0);
    screen.print_text("b");
    screen.set_color(2, 0);
    screen.print_text("c");
    screen.set_color(1, 0);
    screen.print_text("d");
    const std::string row = "\x1b[?25l\x1b[0m\x1b[2J\x1b[Ha\x1b[0;1mb\x1b[0mcd ";
    EXPECT_EQ(visible(Renderer(mono).frame(screen, {80, 25}).substr(0, row.size())), visible(row));
}

TEST(RendererCaps, ColourlessTerminals) {
    for (const char* term : {"vt100", "vt102", "vt220", "vt100-am", "vt52"}) EXPECT_TRUE(colourless_terminal(term)) << term;
    for (const char* term : {"xterm", "vt1000", "linux", "screen", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(colourless_terminal(term)) << (term ? term : "(unset)");
}

TEST(RendererCaps, FromTheEnvironment) {
    EXPECT_TRUE(terminal_caps("xterm-256color", "truecolor").direct_colour);
    EXPECT_TRUE(terminal_caps("xterm-256color", "24bit").direct_colour);
    EXPECT_FALSE(terminal_caps("xterm-256color", nullptr).direct_colour);
    EXPECT_FALSE(terminal_caps(nullptr, nullptr).linux_console);
    EXPECT_TRUE(terminal_caps("linux", "truecolor").linux_console);
    EXPECT_FALSE(terminal_caps("linux", "truecolor").direct_colour);
}

}  // namespace
}  // namespace kx590
