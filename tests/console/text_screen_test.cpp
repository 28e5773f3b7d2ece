/*
 * Drives a TextScreen through its public calls and checks where the cursor ends, which bytes and
 * attributes the cells hold, and what reaches the host. The fixture starts each of its tests on a
 * cleared 80 by 25 screen; the last two tests build their own, one 40 columns wide and one with
 * output redirected. Within a test the state carries over from step to step, so the order of the
 * calls matters: the colour set last and the cursor left behind feed the next expectation.
 */
#include <gtest/gtest.h>

#include "console/text_screen.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/support/screen_picture.hpp"

namespace kx590 {
namespace {

using test::attribute_marks;
using test::row_text;

// Stands in for the platform: bells are only counted, and redirected bytes are joined in the order
// sent, so a test can compare the whole stream at once.
struct RecordingHost : ScreenHost {
    int bells = 0;
    std::string out;
    void sound_bell() override { ++bells; }
    void write_redirected(std::string_view bytes) override { out += bytes; }
};

struct Screen : ::testing::Test {
    // Must stay declared before the screen, which takes it by reference: members are constructed
    // in declaration order.
    RecordingHost host;
    TextScreen screen{{80, 25}, host, false};

    void SetUp() override { screen.clear_screen(); }
    std::pair<int, int> cursor() const { return {screen.cursor_row(), screen.cursor_column()}; }
};

// Gives the number of the RunTimeError that f raises, or 0 when it returns normally, so a 0
// expectation means the call was accepted. Another exception type passes through and fails the
// test.
int illegal_call_of(auto&& f) {
    try {
        f();
    } catch (const RunTimeError& e) {
        return e.number;
    }
    return 0;
}

TEST_F(Screen, FitRuleMovesAWholeTextThatDoesNotFit) {
    struct Case {
        int column;
        std::size_t length;
        int row_of_text, column_of_text;  // where the text's first byte lands
        std::pair<int, int> cursor_after;  // after print_line
        const char* why;
    };
    const Case cases[] = {
        {63, 18, 15, 63, {16, 1}, "ends exactly in column 80: one line end, no blank row"},
        {70, 20, 16, 1, {17, 1}, "does not fit in the 11 columns left: starts a new row whole"},
        {1, 100, 15, 1, {17, 1}, "longer than a row from column 1: not moved, wraps its last 20 bytes"},
    };
    // The 100-byte case has to stay last, because the row checks after the loop read what it left
    // on the screen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        screen.clear_screen();
        screen.locate(15, c.column);
        screen.print_line(std::string(c.length, 'x'));
        EXPECT_EQ(screen.cell(c.row_of_text, c.column_of_text).character, 'x');
        EXPECT_EQ(cursor(), c.cursor_after);
    }
    // The 100-byte text: 80 on row 15, 20 on row 16.
    EXPECT_EQ(row_text(screen, 15), std::string(80, 'x'));
    EXPECT_EQ(row_text(screen, 16), std::string(20, 'x'));
}

TEST_F(Screen, EmptyTextAtThePastTheEndColumnChangesNothing) {
    // Ten bytes from column 71 fill columns 71 to 80 and leave the cursor at 81. The wrap is put
    // off until another byte comes: "a" then lands at row 4, column 1, and the cursor moves on to
    // column 2.
    screen.locate(3, 71);
    screen.print_text("0123456789");
    EXPECT_EQ(cursor(), std::make_pair(3, 81));
    screen.print_text("");
    EXPECT_EQ(cursor(), std::make_pair(3, 81));
    screen.print_text("a");
    EXPECT_EQ(cursor(), std::make_pair(4, 2));
    EXPECT_EQ(screen.cell(4, 1).character, 'a');
}

TEST_F(Screen, LineEndOnRow24ScrollsTheAreaAndKeepsTheBottomRow) {
    for (int r = 1; r <= 25; ++r) {
        screen.locate(r, 1);
        screen.print_text("row " + std::to_string(r));
    }
    // Changed only after the labels are printed, so the 0x70 of the row scrolled in can be told
    // from the 0x07 of the older cells.
    screen.set_color(0, 7);
    screen.locate(24, 10);
    screen.new_line();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(row_text(screen, 1), "row 2");
    EXPECT_EQ(row_text(screen, 23), "row 24");
    EXPECT_EQ(row_text(screen, 24), "");
    EXPECT_EQ(screen.cell(24, 1).attribute, 0x70);  // the new row takes the current attribute
    EXPECT_EQ(row_text(screen, 25), "row 25");

    // From the bottom row a line end goes to row 24 and scrolls too.
    screen.locate(25, 1);
    screen.new_line();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(row_text(screen, 22), "row 24");
    EXPECT_EQ(row_text(screen, 25), "row 25");
}

TEST_F(Screen, AttributesFromColourPairs) {
    screen.set_color(0, 7);
    screen.locate(5, 10);
    screen.print_line("abc");
    EXPECT_EQ(attribute_marks(screen, 5), ".........###");

    // Foreground 23 is 16 + 7: the 16 becomes the blink bit 0x80 and the 7 stays as the colour,
    // giving 0x87.
    screen.set_color(23, 0);
    screen.locate(6, 1);
    screen.print_text("b");
    EXPECT_EQ(screen.cell(6, 1).attribute, 0x87);  // light grey, blinking

    // The omitted foreground keeps 23 with its blink. Background 12 keeps its low three bits, 4,
    // so the result is 0x80 + 0x40 + 0x07 = 0xC7.
    screen.set_color(std::nullopt, 12);  // background 8-15: only the low three bits count
    EXPECT_EQ(screen.attribute(), 0xC7);
}

TEST_F(Screen, ClearScreenFillsEveryRowInTheCurrentAttribute) {
    screen.print_line("text");
    screen.set_color(7, 0);
    screen.clear_screen();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen.cell(r, c), (Cell{' ', 0x07}));
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    screen.locate(2, std::nullopt);
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

TEST_F(Screen, OutOfRangeLocateAndSetColorAreIllegalFunctionCalls) {
    screen.locate(3, 4);
    // Each pair has one coordinate just outside its range. In the last two the row is valid, so a
    // row stored before the column is tested would show as a moved cursor.
    const std::pair<std::optional<int>, std::optional<int>> bad_places[] = {{0, 1}, {26, 1}, {2, 0}, {2, 81}};
    for (const auto& place : bad_places) {
        EXPECT_EQ(illegal_call_of([&] { screen.locate(place.first, place.second); }), error::illegal_function_call);
        EXPECT_EQ(cursor(), std::make_pair(3, 4));  // nothing moved
    }
    EXPECT_EQ(illegal_call_of([&] { screen.locate(25, 1); }), 0);
    EXPECT_EQ(illegal_call_of([&] { screen.set_color(32, 0); }), error::illegal_function_call);
    // Foreground 0 is valid here, but the bad background must reject the pair as a whole: the
    // attribute stays 0x07.
    EXPECT_EQ(illegal_call_of([&] { screen.set_color(0, 16); }), error::illegal_function_call);
    EXPECT_EQ(screen.attribute(), 0x07);

    // Row 25 was accepted a few lines above; it is refused while the key line occupies it.
    screen.show_function_key_line(true);
    EXPECT_EQ(illegal_call_of([&] { screen.locate(25, 1); }), error::illegal_function_call);
}

TEST_F(Screen, ControlBytes) {
    struct Case {
        int row, column;
        char byte;
        std::pair<int, int> after;
        const char* why;
    };
    // Tab stops are columns 1, 9, 17 and so on, so a tab from column 3 goes to 9 and one from 9
    // goes to 17.
    const Case cases[] = {
        {5, 3, 9, {5, 9}, "tab to the next column after a multiple of 8"},
        {5, 9, 9, {5, 17}, "tab writes at least one blank"},
        {5, 80, 9, {5, 81}, "tab from column 80 stops past the end"},
        {5, 40, 11, {1, 1}, "11 goes home"},
        {5, 80, 28, {6, 1}, "right from column 80 goes to the next row"},
        {24, 80, 28, {24, 80}, "right stays on row 24"},
        {5, 1, 29, {4, 80}, "left from column 1 goes to the row above"},
        {1, 1, 29, {1, 1}, "left stays on row 1"},
        {25, 5, 30, {25, 5}, "up stays on the bottom row"},
        {24, 5, 31, {24, 5}, "down stays on row 24"},
        {5, 5, 13, {6, 1}, "13 is a line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        screen.place_cursor(c.row, c.column);
        screen.write_text(std::string(1, c.byte));
        EXPECT_EQ(cursor(), c.after);
    }
    screen.write_text("\a");
    EXPECT_EQ(host.bells, 1);
    screen.locate(4, 4);
    // The "x" gives the clear something to remove. The clear also homes the cursor, which is why
    // the next glyphs are looked for on row 1.
    screen.write_text("x\x0C");
    EXPECT_EQ(row_text(screen, 4), "");  // 12 clears the screen
    screen.write_text("\x01\x1A");
    EXPECT_EQ(row_text(screen, 1), "☺→");  // bytes 0-6, 8 and 14-27 are glyphs
}

TEST_F(Screen, FunctionKeyLineStaysAcrossClears) {
    screen.locate(10, 10);
    screen.show_function_key_line(true);
    EXPECT_EQ(cursor(), std::make_pair(10, 10));
    // The key numbers stand eight columns apart: 1 in column 1, 2 in column 9, up to 10 in column
    // 73.
    EXPECT_EQ(row_text(screen, 25), "1       2       3       4       5       6       7       8       9       10");
    screen.clear_screen();
    EXPECT_EQ(row_text(screen, 25).substr(0, 9), "1       2");
    screen.show_function_key_line(false);
    EXPECT_EQ(row_text(screen, 25), "");
}

TEST_F(Screen, DirectConsoleOutputKeepsColoursAndScrollsTheWholeScreen) {
    screen.set_color(0, 7);
    screen.locate(25, 1);
    screen.print_text("bottom");
    screen.locate(1, 1);
    screen.print_text("top");
    screen.place_cursor(25, 7);
    // A line end on row 25 moves all 25 rows up here, whereas new_line scrolls only rows 1 to 24.
    screen.console_output("\r\nOverflow");
    EXPECT_EQ(row_text(screen, 1), "");  // "top" scrolled off
    EXPECT_EQ(row_text(screen, 24), "bottom");
    EXPECT_EQ(row_text(screen, 25), "Overflow");
    EXPECT_EQ(cursor(), std::make_pair(25, 9));
    // Bytes take the attribute already in their cells.
    screen.place_cursor(3, 1);
    screen.set_color(7, 0);
    screen.console_output("x");
    EXPECT_EQ(screen.cell(3, 1).attribute, 0x07);
}

TEST(ScreenNarrow, FortyColumnModeWrapsAndRefusesColumn63) {
    RecordingHost host;
    TextScreen screen({40, 25}, host, false);
    screen.clear_screen();
    screen.locate(7, 4);
    // From column 4 only 37 columns are left, so the text moves to row 8 although it is longer
    // than a whole row, then splits into 40 and 35 bytes.
    screen.print_line(std::string(75, 'x'));
    EXPECT_EQ(row_text(screen, 7), "");  // 75 bytes do not fit from column 4: a new row first
    EXPECT_EQ(row_text(screen, 8), std::string(40, 'x'));
    EXPECT_EQ(row_text(screen, 9), std::string(35, 'x'));
    EXPECT_EQ(illegal_call_of([&] { screen.locate(15, 63); }), error::illegal_function_call);
}

TEST(ScreenRedirected, BytesGoToStandardOutputWithLineEndsAsCrLf) {
    RecordingHost host;
    TextScreen screen({80, 25}, host, true);
    screen.clear_screen();
    screen.locate(5, 70);  // still acts on the screen, not on the output's column
    screen.print_text("abc");
    screen.print_line("d\ne");
    // The output's own column is back at 1 after the line end, so 79 bytes fit and leave one
    // column. The two bytes of "zz" need more, so a line end is sent before them.
    screen.print_text(std::string(79, 'y'));
    screen.print_text("zz");  // the count from the bytes sent says it does not fit
    EXPECT_EQ(host.out, "abcd\r\ne\r\n" + std::string(79, 'y') + "\r\nzz");
    EXPECT_EQ(row_text(screen, 5), "");
}

}  // namespace
}  // namespace kx590
