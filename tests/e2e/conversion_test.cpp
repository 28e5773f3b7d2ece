// Conversions from the menu to the result and back, in a terminal and through pipes.
#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) out += part;
    return out;
}

// A UTF-8 text without its first `n` characters.
std::string_view after_columns(std::string_view utf8, int n) {
    std::size_t at = 0;
    for (int seen = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;
        if (seen++ == n) break;
    }
    return utf8.substr(at);
}

bool cursor_hidden(PtyTerminal& terminal) {
    return terminal.wait_until([&] { return !terminal.cursor().visible; });
}

TEST(Conversion, RoadOfOneConversionCellForCell) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    start_conversion(terminal, 1, 2);

    const std::string_view prompt = shown::prompt(Scale::celsius);
    const int typed_from = columns(prompt) + 1;
    // A cleared screen in 7 on 0 with only the prompt, from column 1 of row 2.
    const std::string_view prompt_shown = prompt.substr(0, prompt.size() - 1);  // the row drops its last blank
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.row_text(row), row == 2 ? prompt_shown : "") << row;
    for (const int column : {1, typed_from - 1, 80}) {
        EXPECT_EQ(terminal.cell(2, column).foreground, 7) << column;
        EXPECT_EQ(terminal.cell(2, column).background, 0) << column;
    }
    EXPECT_EQ(terminal.cursor().shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(terminal.cursor().row, 2);
    EXPECT_EQ(terminal.cursor().column, typed_from);

    terminal.type("36.6");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().column == typed_from + 4; })) << terminal.picture();
    EXPECT_EQ(terminal.row_text(2), cat({prompt, "36.6"}));
    EXPECT_TRUE(terminal.cursor().visible);

    // Insert mode shows the block, overwrite mode the underline again.
    terminal.key(VTERM_KEY_INS);
    EXPECT_TRUE(terminal.wait_until([&] { return terminal.cursor().shape == VTERM_PROP_CURSORSHAPE_BLOCK; }));
    EXPECT_TRUE(terminal.cursor().visible);
    terminal.key(VTERM_KEY_INS);
    EXPECT_TRUE(terminal.wait_until([&] { return terminal.cursor().shape == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
    EXPECT_EQ(terminal.cursor().column, typed_from + 4);

    terminal.key(VTERM_KEY_ENTER);
    const std::string result = cat({shown::label(Scale::fahrenheit), " 97.88 "});
    ASSERT_TRUE(terminal.wait_for_text(5, 1, result)) << terminal.picture();
    EXPECT_TRUE(cursor_hidden(terminal)) << "the result screen has no cursor";
    terminal.settle(20ms);
    EXPECT_EQ(terminal.row_text(2), cat({prompt, "36.6"}));
    for (const int row : {1, 3, 4, 6, 25}) EXPECT_EQ(terminal.row_text(row), "") << row;
    EXPECT_EQ(terminal.cell(5, 1).foreground, 7);
    EXPECT_EQ(terminal.cell(5, 1).background, 0);

    // y ends the wait and answers the question at once: the menu with entry 2 still lit.
    terminal.type("y");
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    EXPECT_TRUE(bar_on(terminal, 2, 0ms)) << terminal.picture();
    EXPECT_EQ(terminal.cell(5, 10).background, 0);
    EXPECT_EQ(terminal.row_text(1), "");
}

// One run walks every case: the menu keeps the last entry lit, so each case starts from the one before.
TEST(Conversion, EveryEntryWithItsPromptAndLabel) {
    struct Case {
        int entry;
        std::string_view typed;
        std::string_view number;  // the number's text without its leading blank
    };
    constexpr Case cases[] = {
        {1, "0", "273.16"},  {2, "100", "212"},      {3, "100", "80"},     {4, "0", "-273.16"},
        {5, "0", "-459.688"}, {6, "373.16", "80"},   {7, "98.6", "37"},    {8, "212", "373.16"},
        {9, "212", "80.00001"}, {10, "80", "100"},   {11, "0", "273.16"},  {12, "80", "212"},
        // A negative result's label brings one blank, the number its sign: still one blank between.
        {7, "-40", "-40"},
        // Zero is not negative: the plain label, then the number's own blank.
        {1, "-273.16", "0"},
        // Not a number: its value is 0.
        {4, "abc", "-273.16"},
        // Near the top of the single range, and so is the sum.
        {1, "3e38", "3E+38"},
    };
    PtyTerminal terminal(program());
    reach_menu(terminal);
    int lit = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", typed " << c.typed);
        const MenuEntry entry = menu_entry(c.entry);
        start_conversion(terminal, lit, c.entry);
        enter_value(terminal, c.typed);
        // Exactly one blank after the label: the negative label's own, or the number's leading one.
        const std::string number = cat({" ", c.number});
        const std::string result = cat({shown::label(entry.to), number, " "});
        ASSERT_TRUE(terminal.wait_for_text(5, 1, result)) << terminal.picture();
        EXPECT_EQ(terminal.row_text(2), cat({shown::prompt(entry.from), c.typed}));
        EXPECT_EQ(terminal.row_text(5), cat({shown::label(entry.to), number}));
        lit = c.entry;
        if (&c == std::end(cases) - 1) break;
        terminal.type("y");
        ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
        EXPECT_TRUE(bar_on(terminal, lit, 0ms)) << terminal.picture();
    }
    // q on the result screen leaves through the exit screen.
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(5, 31, shown::rights, 0ms)) << terminal.picture();
    expect_terminal_restored(terminal);
}

TEST(Conversion, RedoFromStartAndTheResultOverTheSecondPrompt) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    start_conversion(terminal, 1, 2);
    const std::string_view prompt = shown::prompt(Scale::celsius);
    enter_value(terminal, "36,6");
    ASSERT_TRUE(terminal.wait_for_text(4, 1, shown::redo)) << terminal.picture();
    ASSERT_TRUE(terminal.wait_for_text(5, 1, prompt)) << terminal.picture();
    EXPECT_EQ(terminal.row_text(2), cat({prompt, "36,6"}));
    EXPECT_EQ(terminal.row_text(3), "");
    EXPECT_EQ(terminal.cursor().row, 5);
    EXPECT_EQ(terminal.cursor().column, columns(prompt) + 1);

    enter_value(terminal, "36.6");
    const std::string result = cat({shown::label(Scale::fahrenheit), " 97.88 "});
    ASSERT_TRUE(terminal.wait_for_text(5, 1, result)) << terminal.picture();
    EXPECT_TRUE(cursor_hidden(terminal));
    // The result line goes over the second prompt from column 1; what lies past its end stays.
    const std::string second_line = cat({prompt, "36.6"});
    EXPECT_EQ(terminal.row_text(5), cat({result, after_columns(second_line, columns(result))}));
    EXPECT_EQ(terminal.row_text(2), cat({prompt, "36,6"}));
    EXPECT_EQ(terminal.row_text(4), shown::redo);
    EXPECT_EQ(terminal.row_text(6), "");

    // n on the result screen ends the program as q does.
    terminal.type("n");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(5, 31, shown::rights, 0ms)) << terminal.picture();
}

// Keys that end the wait on the result screen without answering: the question is shown and
// waits for a key of its own.
TEST(Conversion, KeysThatAreNoAnswerLeaveTheQuestionWaiting) {
    PtyTerminal terminal(program());
    // Only with the keyboard protocol does a terminal report Shift pressed alone.
    terminal.answer_keyboard_query(true);
    reach_menu(terminal);
    ASSERT_NE(terminal.transcript().find("\x1b[>"), std::string::npos) << "keyboard protocol not switched on";

    const struct {
        const char* what;
        std::string_view bytes;
    } keys[] = {
        {"Enter: read as the answer 13, and the question comes again", "\r"},
        {"Shift alone, pressed and let go: ends the wait, leaves nothing to read", "\x1b[57441;2u\x1b[57441;1:3u"},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.what);
        start_conversion(terminal, 1, 1);
        enter_value(terminal, "0");
        ASSERT_TRUE(terminal.wait_for_text(5, 1, cat({shown::label(Scale::kelvin), " 273.16 "}))) << terminal.picture();
        terminal.send(key.bytes);
        ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::again_question)) << terminal.picture();
        terminal.settle(150ms);
        EXPECT_EQ(terminal.row_text(2), shown::again_question);
        EXPECT_EQ(terminal.row_text(5), "");
        EXPECT_EQ(terminal.row_text(19), "") << "the question was answered";
        EXPECT_FALSE(terminal.process().exit_status());
        terminal.type("Y");
        ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
        EXPECT_TRUE(bar_on(terminal, 1, 0ms));
    }
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

// No terminal at all: the bytes of standard input are the keys, and standard output gets what
// the screens print, line by line.
TEST(Conversion, ListOfValuesThroughPipes) {
    const PipedRun run = run_without_terminal(program(), "x\r0\ry\r100\ry\r-40\rq");
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    const std::string_view prompt = shown::prompt(Scale::celsius);
    const std::string_view label = shown::label(Scale::kelvin);
    std::size_t at = 0;
    for (const auto& [typed, number] : {std::pair{"0", "273.16"}, {"100", "373.16"}, {"-40", "233.16"}}) {
        const std::string lines = cat({prompt, typed, "\r\n", label, " ", number, " \r\n", shown::again_question, "\r\n"});
        const std::size_t found = run.output.find(lines, at);
        EXPECT_NE(found, std::string::npos) << typed << " in\n" << run.output;
        if (found != std::string::npos) at = found + lines.size();
    }
    EXPECT_NE(run.output.find(cat({shown::rights, "\r\n"}), at), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace kx590::test
