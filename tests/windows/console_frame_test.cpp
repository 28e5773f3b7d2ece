// The screen model as console cells: the first frame writes the whole window, later ones only
// what changed; colours pass as they are, blink does not; a small window gets the size notice.
#include <gtest/gtest.h>

#include "console/code_page.hpp"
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
    const ConsoleFrame mono(true);
    EXPECT_EQ(mono.cell({'x', 0x1E}).attributes, 0x0F);
    EXPECT_EQ(mono.cell({'x', 0x70}).attributes, 0x70);
    EXPECT_EQ(mono.cell({'x', 0x17}).attributes, 0x07);
}

TEST(ConsoleFrame, ASmallWindowShowsTheTopLeftAndTheSizeNeeded) {
    TextScreen screen({80, 25});
    screen.locate(1, 1);
    screen.print_text("top");
    ConsoleFrame frame(false);
    const auto runs = frame.frame(screen, {60, 20});
    EXPECT_EQ(cells_written(runs), 60u * 20u);
    const ConsoleRun& last = runs.back();
    EXPECT_EQ(last.row, 19);
    std::u16string notice;
    for (const ConsoleCell& c : last.cells) {
        notice += c.character;
        EXPECT_EQ(c.attributes, 0x70);
    }
    EXPECT_EQ(notice.substr(0, 23), u"Needs 80 x 24, is 60 x ");
    // 80 x 24 is enough: the model's last row is the only one cut.
    EXPECT_FALSE(ConsoleFrame::needs_size_notice(80, 25, {80, 24}));
    // At the end the notice goes.
    const auto leaving = frame.leave();
    ASSERT_FALSE(leaving.empty());
    EXPECT_EQ(leaving[0].row, 19);
    EXPECT_EQ(leaving[0].cells[0], ConsoleCell{});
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
