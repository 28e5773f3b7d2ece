// The screens in English through the real program in a terminal, against the table the fake
// platform's tests use, and the setting's refusal.
#include "tests/e2e/e2e.hpp"
#include "tests/support/english_screens.hpp"

namespace kx590::test {
namespace {

// Runs the program in a pseudo-terminal with English selected and compares what it draws with the
// tables in `english`, whole screens at a time. Each test sends a key, waits until the expected
// screen has come, and only then sends the next, so a slow frame does not make a test fail. The
// bar is a background colour that a comparison of texts cannot see, so it has checks of its own.
// The last test sets other languages and expects a refusal, then checks the Russian screens.
ProgramOptions in_english() { return program().set("KX590_LANG", "en").set("KX590_AUDIO", "none"); }

// The terminal's rows from the first, trailing empty rows dropped, as the table holds them.
std::vector<std::string> rows(const PtyTerminal& terminal) {
    std::vector<std::string> out;
    // Rows count from 1. Empty rows inside a screen stay, so a text on the wrong row still makes
    // the comparison fail.
    for (int r = 1; r <= 25; ++r) out.push_back(terminal.row_text(r));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Waits until the terminal shows `expected` row for row.
bool shows(PtyTerminal& terminal, const std::vector<std::string>& expected) {
    // Equality covers the whole screen, so text left over from the screen before keeps this
    // waiting; false means the time ran out.
    return terminal.wait_until([&] { return rows(terminal) == expected; });
}

bool bar_on_entry(PtyTerminal& terminal, int number) {
    const english::Entry& e = english::entry(number);
    return terminal.wait_until([&] { return terminal.cell(e.row, e.column).background == 7; });
}

// The bar over the label's cells, and nowhere else in the menu.
void expect_bar_on(const PtyTerminal& terminal, int number) {
    for (int n = 1; n <= 12; ++n) {
        const english::Entry& e = english::entry(n);
        // The label's size is in bytes, which equals columns only while each character is one
        // byte. A label of 5 at column 10 ends at column 14.
        const int last = e.column + static_cast<int>(e.label.size()) - 1;
        // These reads don't wait, so the bar must have arrived before the call.
        EXPECT_EQ(terminal.cell(e.row, e.column).background, n == number ? 7 : 0) << n;
        EXPECT_EQ(terminal.cell(e.row, last).background, n == number ? 7 : 0) << n;
        if (e.column > 1) {
            EXPECT_EQ(terminal.cell(e.row, e.column - 1).background, 0) << n;
        }
        if (last < 80) {
            EXPECT_EQ(terminal.cell(e.row, last + 1).background, 0) << n;
        }
    }
}

TEST(English, SplashMenuAndExitScreen) {
    PtyTerminal terminal(in_english());
    ASSERT_TRUE(shows(terminal, english::splash)) << terminal.picture();
    terminal.type("x");
    ASSERT_TRUE(shows(terminal, english::menu())) << terminal.picture();
    ASSERT_TRUE(bar_on_entry(terminal, 1));
    expect_bar_on(terminal, 1);
    for (const int next : {5, 12}) {
        const english::Entry& before = english::entry(next == 5 ? 1 : 5);
        // The row less 4 is the entry's number: row 5 gives 1, so four presses reach entry 5, and
        // seven more reach 12.
        for (int i = before.row - 4; i < next; ++i) terminal.key(VTERM_KEY_DOWN);
        ASSERT_TRUE(bar_on_entry(terminal, next)) << terminal.picture();
        // The wait above ends at the label's first cell; the rest of the frame may still be on its
        // way.
        terminal.settle(10ms);
        EXPECT_EQ(rows(terminal), english::menu());
        expect_bar_on(terminal, next);
    }
    terminal.type("q");
    const auto status = terminal.wait_exit();
    ASSERT_TRUE(status) << terminal.picture();
    EXPECT_EQ(*status, ExitStatus::exited(0));
    EXPECT_EQ(rows(terminal), english::exit_screen);
}

TEST(English, EveryPromptAndResultThenTheAgainQuestion) {
    PtyTerminal terminal(in_english());
    ASSERT_TRUE(shows(terminal, english::splash)) << terminal.picture();
    terminal.type("x");
    ASSERT_TRUE(shows(terminal, english::menu())) << terminal.picture();
    // Follows the program's bar, so each conversion sends only the difference: from entry 3 to
    // entry 1 is two Ups. It relies on the bar staying put across a conversion, which the end of
    // the loop checks.
    int bar = 1;
    for (const auto& c : english::conversions) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + std::string(c.value));
        for (; bar < c.entry; ++bar) terminal.key(VTERM_KEY_DOWN);
        for (; bar > c.entry; --bar) terminal.key(VTERM_KEY_UP);
        ASSERT_TRUE(bar_on_entry(terminal, c.entry)) << terminal.picture();
        terminal.key(VTERM_KEY_ENTER);
        // The table's row ends with the typed value; cutting off its length leaves the prompt as
        // it stands before typing.
        const std::string prompt(c.prompt_row.substr(0, c.prompt_row.size() - c.value.size()));
        ASSERT_TRUE(terminal.wait_for_text(2, 1, prompt)) << terminal.picture();
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().visible; }));
        enter_value(terminal, c.value);
        ASSERT_TRUE(shows(terminal, {"", std::string(c.prompt_row), "", "", std::string(c.result_row)})) << terminal.picture();
        // Enter is no answer: the question comes, and again; y goes back to the menu.
        terminal.key(VTERM_KEY_ENTER);
        ASSERT_TRUE(shows(terminal, {"", std::string(english::again_question)})) << terminal.picture();
        terminal.type("y");
        ASSERT_TRUE(shows(terminal, english::menu())) << terminal.picture();
        ASSERT_TRUE(bar_on_entry(terminal, c.entry)) << terminal.picture();
    }
    terminal.type("q");
    const auto status = terminal.wait_exit();
    ASSERT_TRUE(status) << terminal.picture();
    EXPECT_EQ(*status, ExitStatus::exited(0));
    EXPECT_EQ(rows(terminal), english::exit_screen);
}

TEST(English, AnotherLanguageIsOneLineAndStatus2) {
    // "EN" and "english" show that neither another case nor a longer word starting with "en" is
    // accepted.
    for (const char* wrong : {"de", "EN", "english"}) {
        SCOPED_TRACE(wrong);
        PtyTerminal terminal(program().set("KX590_LANG", wrong).set("KX590_AUDIO", "none"));
        const auto status = terminal.wait_exit();
        ASSERT_TRUE(status) << terminal.picture();
        EXPECT_EQ(*status, ExitStatus::exited(2));
        // The message is the only text on the terminal, so no splash was drawn. With "english" it
        // takes 74 columns and still fits one row.
        EXPECT_EQ(rows(terminal),
                  std::vector<std::string>{"kx590: KX590_LANG=" + std::string(wrong) + ": the screens are in en (English) or ru (Russian)"});
    }
    // Russian said outright is the default.
    PtyTerminal russian(program().set("KX590_LANG", "ru").set("KX590_AUDIO", "none"));
    // This waits for the Russian texts, so English screens would fail here already.
    reach_menu(russian);
    EXPECT_EQ(russian.row_text(2), std::string(25, ' ') + std::string(shown::menu_title));
}

}  // namespace
}  // namespace kx590::test
