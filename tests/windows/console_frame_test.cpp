// The screen model as console cells: the first frame writes the whole window, later ones only
// what changed; colours pass as they are, blink does not; the display rule's cases (the
// monochrome forms, the size notice) as the terminal's renderer runs them.
#include <gtest/gtest.h>

#include "console/code_page.hpp"
#include "tests/support/display_cases.hpp"
#include "windows/console_frame.hpp"

namespace kx590 {
namespace {

std::size_t cells_written(const std::vector<ConsoleRun>& runs) {
    std::size_t n = 0;
    for (const ConsoleRun& run : runs) n += run.cells.size();
    return n;
}

TEST(ConsoleFrame, FirstFrameWritesEverythingThenOnlyChanges) {
    TextScreen screen({80, 25});
    ConsoleFrame frame(false);
    EXPECT_EQ(cells_written(frame.frame(screen, {100, 30})), 100u * 30u);
    EXPECT_TRUE(frame.frame(screen, {100, 30}).empty());

    screen.locate(3, 10);
    screen.set_color(14, 1);
    static constexpr auto word = cp866("Цельсий");
    screen.print_text(word);
    const auto runs = frame.frame(screen, {100, 30});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].row, 2);
    EXPECT_EQ(runs[0].column, 9);
    ASSERT_EQ(runs[0].cells.size(), 7u);
    EXPECT_EQ(runs[0].cells[0], (ConsoleCell{u'Ц', 0x1E}));
    // Another window size: all of it again.
    EXPECT_EQ(cells_written(frame.frame(screen, {80, 25})), 80u * 25u);
}

TEST(ConsoleFrame, CellsKeepTheirColoursButNotBlink) {
    const ConsoleFrame colour(false);
    EXPECT_EQ(colour.cell({0xB3, 0x4F}), (ConsoleCell{u'│', 0x4F}));
    EXPECT_EQ(colour.cell({'x', 0x9E}), (ConsoleCell{u'x', 0x1E}));
    EXPECT_EQ(colour.cell({0x01, 0x07}), (ConsoleCell{u'☺', 0x07}));
}

// Each attribute in its monochrome form (the display rule's cases) in the console's colours:
// light grey, reverse or nothing, white for intensity; the console has no blink.
TEST(ConsoleFrame, MonochromeFormsInConsoleColours) {
    const ConsoleFrame mono(true);
    for (const auto& c : test::monochrome_cases) {
        SCOPED_TRACE(c.why);
        const std::uint16_t bright = c.form.bright ? 0x08 : 0x00;
        const std::uint16_t expected = c.form.look == test::Look::reverse  ? 0x70 | bright
                                       : c.form.look == test::Look::hidden ? 0x00
                                                                           : 0x07 | bright;
        EXPECT_EQ(mono.cell({'x', c.attribute}), (ConsoleCell{u'x', expected}));
    }
}

// The display rule's cases: the notice takes the window's bottom row, in reverse video, only
// while more than the model's last row is cut.
TEST(ConsoleFrame, ASmallWindowShowsTheTopLeftAndTheSizeNeeded) {
    TextScreen screen({80, 25});
    screen.locate(1, 1);
    screen.print_text("top");
    for (const auto& c : test::notice_cases) {
        SCOPED_TRACE(std::to_string(c.display.width) + " x " + std::to_string(c.display.height));
        ConsoleFrame frame(false);
        const auto runs = frame.frame(screen, c.display);
        EXPECT_EQ(cells_written(runs), static_cast<std::size_t>(c.display.width * c.display.height));
        EXPECT_EQ(runs.front().cells[0], (ConsoleCell{u't', 0x07}));
        const ConsoleRun& last = runs.back();
        ASSERT_EQ(last.row, c.display.height - 1);
        std::string bottom;
        for (const ConsoleCell& cell : last.cells) {
            bottom += static_cast<char>(cell.character);
            EXPECT_EQ(cell.attributes == 0x70, c.shown);
        }
        if (c.shown) {
            EXPECT_EQ(bottom, test::notice_row(c, "console window"));
        }
        // At the end the notice goes.
        const auto leaving = frame.leave();
        EXPECT_EQ(leaving.empty(), !c.shown);
        if (c.shown) {
            EXPECT_EQ(leaving[0].row, c.display.height - 1);
            EXPECT_EQ(leaving[0].cells[0], ConsoleCell{});
        }
    }
}

TEST(ConsoleFrame, TheCursorFollowsTheModel) {
    TextScreen screen({80, 25});
    ConsoleFrame frame(false);
    frame.frame(screen, {80, 25});
    screen.locate(5, 81 - 1);
    screen.show_cursor(CursorShape::lower_half);
    ConsoleCursor cursor = frame.cursor(screen);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, 4);
    EXPECT_EQ(cursor.column, 79);
    EXPECT_EQ(cursor.size, 50);
    screen.hide_cursor();
    EXPECT_FALSE(frame.cursor(screen).visible);
}

TEST(ConsoleFrame, TheScreenStaysWhereItWasDrawnWhenTheWindowScrolls) {
    struct Case {
        const char* name;
        std::optional<BufferPlace> drawn_at;
        ScreenSize drawn_window;
        BufferPlace window_at;
        ScreenSize window;
        BufferPlace origin;
    };
    const ScreenSize buffer{120, 9001};
    const Case cases[] = {
        {"the first frame: where the window is", std::nullopt, {80, 25}, {0, 300}, {80, 25}, {0, 300}},
        {"not moved", BufferPlace{0, 300}, {80, 25}, {0, 300}, {80, 25}, {0, 300}},
        {"scrolled back 40 rows: back to the screen", BufferPlace{0, 300}, {80, 25}, {0, 260}, {80, 25}, {0, 300}},
        {"scrolled on and sideways: back", BufferPlace{0, 300}, {80, 25}, {10, 320}, {80, 25}, {0, 300}},
        {"another size: where the window is", BufferPlace{0, 300}, {80, 25}, {0, 290}, {100, 30}, {0, 290}},
        {"past the buffer's end now: where the window is", BufferPlace{0, 8990}, {80, 25}, {0, 8976}, {80, 25}, {0, 8976}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_origin(c.drawn_at, c.drawn_window, c.window_at, c.window, buffer), c.origin) << c.name;
}

}  // namespace
}  // namespace kx590
