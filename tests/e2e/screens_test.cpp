// Whole runs in a terminal: what the screens show, cell by cell, and the terminal left behind.
#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

TEST(Screens, SplashTextsAtTheirCellsInSevenOnZero) {
    PtyTerminal terminal(program());
    reach_splash(terminal);
    struct Text {
        int row, column;
        std::string_view text;
    };
    constexpr Text texts[] = {
        {2, 22, shown::title}, {5, 32, shown::greeting}, {7, 4, shown::about_1},
        {8, 14, shown::about_2}, {15, 63, shown::press_any_key},  // ends exactly in column 80
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_TRUE(terminal.wait_for_text(t.row, t.column, t.text, 0ms)) << terminal.picture();
        const ScreenCell first = terminal.cell(t.row, t.column);
        EXPECT_EQ(first.foreground, 7);
        EXPECT_EQ(first.background, 0);
    }
    // Colours are sent explicitly even on blank cells, so a light terminal theme shows the PC's black.
    EXPECT_EQ(terminal.cell(25, 1).background, 0);
    EXPECT_EQ(terminal.cell(1, 1).text, " ");
    EXPECT_FALSE(terminal.cursor().visible);
}

TEST(Screens, MenuBarCoversOnlyTheSelectedLabel) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    EXPECT_EQ(terminal.row_text(2), std::string(25, ' ') + std::string(shown::menu_title));
    EXPECT_TRUE(terminal.wait_for_text(5, 10, shown::entry_1, 0ms));
    // Entry 1 runs from column 10 to 67.
    for (const int column : {10, 67}) {
        EXPECT_EQ(terminal.cell(5, column).foreground, 0) << column;
        EXPECT_EQ(terminal.cell(5, column).background, 7) << column;
    }
    for (const int column : {9, 68}) EXPECT_EQ(terminal.cell(5, column).background, 0) << column;
    EXPECT_EQ(terminal.cell(6, 10).background, 0);

    terminal.key(VTERM_KEY_DOWN);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cell(6, 10).background == 7; })) << terminal.picture();
    EXPECT_EQ(terminal.cell(5, 10).background, 0);
    EXPECT_TRUE(terminal.wait_for_text(6, 10, shown::entry_2, 0ms));
}

TEST(Screens, FortyColumnModeWhenAskedFor) {
    ProgramOptions options = program().set("KX590_COLUMNS", "40");
    options.size = {60, 25};
    PtyTerminal terminal(options);
    // The text placed at column 63 is out of range, as on a PC in 40-column mode.
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.picture().find("Illegal function call") != std::string::npos; }))
        << terminal.picture();
    terminal.settle(10ms);
    // The model is 40 columns wide: the long splash line breaks at column 40, and nothing is
    // painted right of it.
    EXPECT_NE(terminal.picture().find("программа для пе\n"), std::string::npos) << terminal.picture();
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(terminal.cell(row, 40).background, 0) << row;
        EXPECT_EQ(terminal.cell(row, 41).background, -1) << row;
    }
    // Keys typed during the end prompt's short pause are discarded: type until one counts (for
    // up to 30 s: the pause ends late on a loaded machine).
    std::optional<ExitStatus> status;
    for (int tries = 0; tries < 150 && !status; ++tries) {
        terminal.type("x");
        status = terminal.wait_exit(200ms);
    }
    EXPECT_EQ(status, ExitStatus::exited(255));
    expect_terminal_restored(terminal);
}

TEST(Screens, DirectColourTerminalsGetThePcColoursToo) {
    PtyTerminal terminal(program().set("COLORTERM", "truecolor"));
    reach_menu(terminal);
    EXPECT_NE(terminal.transcript().find("\x1b[38;2;"), std::string::npos) << "colours sent as RGB";
    EXPECT_EQ(terminal.cell(2, 26).foreground, 7);
    EXPECT_EQ(terminal.cell(2, 26).background, 0);
    EXPECT_EQ(terminal.cell(5, 10).foreground, 0);
    EXPECT_EQ(terminal.cell(5, 10).background, 7);
}

TEST(Screens, QuitLeavesTheExitScreenAndTheTerminalAsFound) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.type("q");
    const auto status = terminal.wait_exit();
    ASSERT_TRUE(status) << terminal.picture();
    EXPECT_EQ(*status, ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(2, 4, shown::title, 0ms)) << terminal.picture();
    EXPECT_TRUE(terminal.wait_for_text(5, 31, shown::rights, 0ms)) << terminal.picture();
    expect_terminal_restored(terminal);
    // The shell's prompt comes up below the rights notice.
    EXPECT_EQ(terminal.cursor().row, 6);
    EXPECT_EQ(terminal.cursor().column, 1);
}

TEST(Screens, SmallerTerminalShowsTheTopLeftAndGrowingBackRepaintsAll) {
    PtyTerminal terminal(program());
    reach_splash(terminal);
    terminal.resize({40, 20});
    terminal.blank();
    EXPECT_TRUE(terminal.wait_for_text(2, 22, "Quorbelt (R) Temper")) << terminal.picture();
    EXPECT_TRUE(terminal.wait_for_text(7, 4, "Temperature Converter - прогр")) << terminal.picture();
    EXPECT_EQ(terminal.row_text(15), "") << "row 15 is beyond the 40 columns";

    terminal.resize({80, 25});
    EXPECT_TRUE(terminal.wait_for_text(7, 4, shown::about_1)) << terminal.picture();
    EXPECT_TRUE(terminal.wait_for_text(15, 63, shown::press_any_key)) << terminal.picture();
    EXPECT_EQ(terminal.cell(15, 80).background, 0);
}

}  // namespace
}  // namespace kx590::test
