/*
 * Plays scripted conversions through the whole program, from the splash key to the result screen,
 * and checks the text left behind. A test first queues its keys, with script_conversion or by
 * hand, then calls go(). The run comes back either waiting for more keys or ended with an exit
 * status, and only then are the rows read. The last test feeds redirected input instead and
 * searches the bytes written to standard output.
 */
#include <gtest/gtest.h>

#include "tests/support/program_run.hpp"

namespace kx590 {
namespace {

using namespace test;
using std::chrono::milliseconds;

// Splash key, the bar down to `entry`, Enter, the value and Enter; then, a moment later, `answer`.
void script_conversion(FakePlatform& fp, int entry, std::string_view value, std::string_view answer = "") {
    // The splash uses up this first key. The bar starts on entry 1, so entry 3 takes two presses
    // of down.
    fp.type("x");
    for (int i = 1; i < entry; ++i) fp.press(keys::down);
    fp.press(keys::enter).type(cp866_of(value)).press(keys::enter);
    // With an empty answer nothing more is queued, and the run stops waiting on the result screen.
    if (!answer.empty()) fp.after(milliseconds(10)).type(answer);
}

// The trailing blank is part of the prompt, so a test can append the typed text directly. It fits
// entries 1 to 3 only, the ones that start from Celsius.
const std::string prompt_c = "Введите значение температуры по шкале Цельсия ";

TEST(Dialogue, TheRoadOfOneConversion) {
    ProgramRun run;
    script_conversion(run.fp, 2, "36.6");
    run.go();
    ASSERT_TRUE(run.waiting);  // on the result screen
    // The picture stops at the last row with text, and blanks at the end of a row do not appear in
    // it.
    EXPECT_EQ(picture(run.screen()),
              (std::vector<std::string>{"", prompt_c + "36.6", "", "", "Температура по шкале Фаренгейта равна 97.88"}));
    // The result is on row 5, so the cursor on row 6 shows that a line end followed it.
    EXPECT_EQ(run.screen().cursor_row(), 6);
    EXPECT_EQ(run.screen().cell(5, 45).character, ' ');  // the number's trailing blank
}

TEST(Dialogue, EveryEntryWithItsPromptLabelAndResult) {
    struct Case {
        int entry;
        const char* value;
        const char* prompt_scale;
        const char* result_line;
    };
    // Results show at most seven digits, which hides most of the single-precision error: entry 2
    // turns 100 into 211.99998474121094, shown as 212. Entry 9 keeps a trace of it, because 212
    // first becomes a stored Celsius value slightly above 100, and the quotient by 1.25 prints as
    // 80.00001. Text without a number, such as abc, counts as 0. At 3e38 the added 273.16 is lost
    // in rounding.
    const Case cases[] = {
        {1, "0", "Цельсия", "Температура по шкале Кельвина равна 273.16"},
        {1, "-273.16", "Цельсия", "Температура по шкале Кельвина равна 0"},
        {2, "100", "Цельсия", "Температура по шкале Фаренгейта равна 212"},
        {2, "-40", "Цельсия", "Температура по шкале Фаренгейта равна -40"},
        {3, "100", "Цельсия", "Температура по шкале Реомюра равна 80"},
        {4, "0", "Кельвина", "Температура по шкале Цельсия равна -273.16"},
        {4, "abc", "Кельвина", "Температура по шкале Цельсия равна -273.16"},
        {5, "0", "Кельвина", "Температура по шкале Фаренгейта равна -459.688"},
        {6, "373.16", "Кельвина", "Температура по шкале Реомюра равна 80"},
        {7, "98.6", "Фаренгейта", "Температура по шкале Цельсия равна 37"},
        {7, "-40", "Фаренгейта", "Температура по шкале Цельсия равна -40"},
        {8, "212", "Фаренгейта", "Температура по шкале Кельвина равна 373.16"},
        {9, "212", "Фаренгейта", "Температура по шкале Реомюра равна 80.00001"},
        {10, "80", "Реомюра", "Температура по шкале Цельсия равна 100"},
        {11, "0", "Реомюра", "Температура по шкале Кельвина равна 273.16"},
        {12, "80", "Реомюра", "Температура по шкале Фаренгейта равна 212"},
        {1, "3e38", "Цельсия", "Температура по шкале Кельвина равна 3E+38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + c.value);
        ProgramRun run;
        script_conversion(run.fp, c.entry, c.value);
        run.go();
        ASSERT_TRUE(run.waiting);
        EXPECT_EQ(run.row(2), std::string("Введите значение температуры по шкале ") + c.prompt_scale + " " + c.value);
        EXPECT_EQ(run.row(5), c.result_line);
    }
}

// A result that is not negative brings a blank of its own where the sign would be, so a label that
// always ended in a blank would leave two before it.
TEST(Dialogue, NegativeResultsTakeTheLabelWithItsTrailingBlank) {
    ProgramRun run;
    script_conversion(run.fp, 7, "-40");
    run.go();
    // One blank between "равна" and the number either way: the label's for a negative result.
    const std::string row = run.row(5);
    EXPECT_EQ(row, "Температура по шкале Цельсия равна -40");
    // The label's words fill columns 1 to 34 and its blank is column 35, which puts the minus sign
    // in column 36.
    EXPECT_EQ(run.screen().cell(5, 36).character, '-');
}

TEST(Dialogue, RedoFromStartThenTheResultOverTheSecondPrompt) {
    ProgramRun run;
    // The comma splits 36,6 into two items where the prompt takes one, so the entry is refused and
    // asked for again.
    run.fp.type("x").press(keys::down).press(keys::enter).type("36,6").press(keys::enter);
    run.fp.after(milliseconds(10)).type("36.6").press(keys::enter);
    run.go();
    ASSERT_TRUE(run.waiting);
    // The new line covers columns 1 to 44, its last cell being the blank after 97.88. The second
    // prompt shows through from column 45: the final letter of its scale name, a blank and the
    // typed 36.6.
    EXPECT_EQ(picture(run.screen()),
              (std::vector<std::string>{
                  "", prompt_c + "36,6", "", "Redo from start",
                  // The result line is printed from column 1 of row 5 over the second prompt.
                  "Температура по шкале Фаренгейта равна 97.88 я 36.6"}));
}

TEST(Dialogue, TheResultKeyAnswersTheAgainQuestion) {
    ProgramRun again;
    // The single y both leaves the result screen and answers the question, so the menu comes back
    // without the question needing a second key.
    script_conversion(again.fp, 3, "100", "y");
    again.go();
    ASSERT_TRUE(again.waiting);
    EXPECT_EQ(again.row(2), "                         Выберите то, что Вас интересует");
    // Entry n stands on row n + 4, so entry 3 is on row 7. Index 9 is column 10, where the bar
    // begins.
    EXPECT_EQ(attribute_marks(again.screen(), 7).find('#'), 9u);  // entry 3 still lit

    for (const char* stop : {"n", "q"}) {
        ProgramRun run;
        script_conversion(run.fp, 1, "100", stop);
        run.go();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.row(5), "                              All rights reserved.");
    }
}

TEST(Dialogue, ErrorEndsShowNoResultLine) {
    struct Case {
        int entry;
        const char* value;
        const char* message;
    };
    // The address tells the two overflows apart: 0078 when the value was accepted and its
    // conversion overflows, 0070 when reading the value itself fails. The % suffix asks for an
    // integer, which 1.5 is not.
    const Case cases[] = {
        {2, "3e38", "Overflow in module KX590    at address 0590:0078"},       // the result is too large
        {1, "1e39", "Overflow in module KX590    at address 0590:0070"},       // the typed value is
        {1, "1e400", "Overflow in module KX590    at address 0590:0070"},      // beyond the parser's range
        {1, "1.5%", "Type mismatch in module KX590    at address 0590:0070"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ProgramRun run;
        script_conversion(run.fp, c.entry, c.value);
        run.fp.after(milliseconds(500)).type("k");  // after the end prompt's pause
        run.go();
        // An error ends with 255, while a break during entry ends with 0.
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(picture(run.screen()),
                  (std::vector<std::string>{"", prompt_c + c.value, "", c.message, "",
                                            "Hit any key to return to system"}));
    }
}

TEST(Dialogue, CtrlCDuringEntryWritesBreakAfterTheText) {
    ProgramRun run;
    // Home takes the cursor back to the start of the typed text before the break, so a mark
    // written at the cursor would overwrite the 12.
    run.fp.type("x").press(keys::enter).type("12").press(keys::home).press(keys::ctrl_c);
    run.fp.after(milliseconds(500)).type("k");
    run.go();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(picture(run.screen()),
              (std::vector<std::string>{"", prompt_c + "12*Break*", "Hit any key to return to system"}));
}

TEST(Dialogue, RedirectedRunConvertsAListOfValues) {
    ProgramRun run(HostFacts{{80, 25}, false, false, false});
    // Three conversions with entry 1: x passes the splash, then a carriage return picks the entry
    // before 0, 100 and -40. The line feed inside -4\n0 must vanish, or the last result would not
    // be 233.16. The final q ends the run.
    run.fp.stdin_bytes("x\r0\ry\r100\ry\r-4\n0\rq").stdin_end();  // line feeds are ignored
    run.go();
    EXPECT_EQ(run.status, 0);
    const std::string out = run.fp.stdout_bytes();
    SCOPED_TRACE(out);
    const auto utf8 = [](std::string_view s) { return cp866_of(s); };
    // Unlike the screen pictures, the byte stream keeps the blank after the number, and its lines
    // end in carriage return and line feed.
    EXPECT_NE(out.find(utf8(prompt_c) + "0\r\n" + utf8("Температура по шкале Кельвина равна") + " 273.16 \r\n"),
              std::string::npos);
    EXPECT_NE(out.find(utf8(prompt_c) + "100\r\n"), std::string::npos);
    EXPECT_NE(out.find(utf8("Температура по шкале Кельвина равна") + " 233.16 \r\n"), std::string::npos);
    EXPECT_NE(out.find("All rights reserved.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kx590
