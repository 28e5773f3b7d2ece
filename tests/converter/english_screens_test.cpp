// The screens in English: every one cell for cell against the table the terminal tests share,
// and nothing else of a run moved by the language.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/english_screens.hpp"
#include "tests/support/program_run.hpp"
#include "tools/number_samples.hpp"

namespace kx590 {
namespace {

using namespace test;
using std::chrono::milliseconds;

struct EnglishRun : ProgramRun {
    explicit EnglishRun(HostFacts facts = {}) : ProgramRun(facts) { environment.language = Language::english; }
};

// Splash key, the bar down to `entry`, Enter, then the value and Enter.
void script_conversion(FakePlatform& fp, int entry, std::string_view value) {
    fp.type("x");
    for (int i = 1; i < entry; ++i) fp.press(keys::down);
    fp.press(keys::enter).type(cp866_of(value)).press(keys::enter);
}

// The label's cells in reverse, nothing else on the row.
std::string bar_marks(const english::Entry& e) {
    return std::string(static_cast<std::size_t>(e.column - 1), '.') + std::string(e.label.size(), '#');
}

TEST(EnglishScreens, Splash) {
    EnglishRun run;
    run.go();
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(picture(run.screen()), english::splash);
    // The last text ends in the last column.
    EXPECT_EQ(run.screen().cell(15, 80).character, '.');
}

TEST(EnglishScreens, MenuWithTheBarOnEntriesOneFiveAndTwelve) {
    for (const int selected : {1, 5, 12}) {
        SCOPED_TRACE(selected);
        EnglishRun run;
        run.fp.type("x");
        for (int i = 1; i < selected; ++i) run.fp.press(keys::down);
        run.go();
        ASSERT_TRUE(run.waiting);
        EXPECT_EQ(picture(run.screen()), english::menu());
        for (int n = 1; n <= 12; ++n) {
            const english::Entry& e = english::entry(n);
            EXPECT_EQ(attribute_marks(run.screen(), e.row), n == selected ? bar_marks(e) : "") << n;
        }
    }
}

TEST(EnglishScreens, PromptAndResultForEachTargetScale) {
    for (const auto& c : english::conversions) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + std::string(c.value));
        EnglishRun run;
        script_conversion(run.fp, c.entry, c.value);
        run.go();
        ASSERT_TRUE(run.waiting);  // on the result screen
        EXPECT_EQ(picture(run.screen()), (std::vector<std::string>{"", std::string(c.prompt_row), "", "", std::string(c.result_row)}));
        EXPECT_EQ(run.screen().cursor_row(), 6);
    }
}

TEST(EnglishScreens, TheAgainQuestionKeepsItsLetters) {
    // Enter is no answer: the question again; then y back to the menu, the bar where it was.
    EnglishRun run;
    script_conversion(run.fp, 3, "100");
    run.fp.after(milliseconds(10)).press(keys::enter);
    run.go();
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(picture(run.screen()), (std::vector<std::string>{"", std::string(english::again_question)}));

    EnglishRun again;
    script_conversion(again.fp, 3, "100");
    again.fp.after(milliseconds(10)).type("y");
    again.go();
    ASSERT_TRUE(again.waiting);
    EXPECT_EQ(picture(again.screen()), english::menu());
    EXPECT_EQ(attribute_marks(again.screen(), 7), bar_marks(english::entry(3)));

    // n and q leave, Y counts as y; the Russian letters of the answers are no answer in English either.
    for (const char* stop : {"n", "q", "N", "Q"}) {
        EnglishRun leave;
        script_conversion(leave.fp, 1, "100");
        leave.fp.after(milliseconds(10)).type(stop);
        leave.go();
        EXPECT_EQ(leave.status, 0) << stop;
        EXPECT_EQ(picture(leave.screen()), english::exit_screen) << stop;
    }
}

TEST(EnglishScreens, ExitScreenFromTheMenu) {
    EnglishRun run;
    run.fp.type("xq");
    run.go();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(picture(run.screen()), english::exit_screen);
}

TEST(EnglishScreens, FortyColumnsEndAsInRussian) {
    // The last splash text's column is beyond 40 in either language: the same report of the
    // same statement, then the end prompt.
    const std::vector<std::string> report = {"Illegal function call in module KX590", " at address 0590:0020", "",
                                             "Hit any key to return to system"};
    ProgramRun russian(HostFacts{{40, 25}, true, true, true});
    EnglishRun english(HostFacts{{40, 25}, true, true, true});
    for (ProgramRun* run : {&russian, static_cast<ProgramRun*>(&english)}) {
        run->go();
        ASSERT_TRUE(run->waiting);  // at the end prompt's key
        const auto rows = picture(run->screen());
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()), report);
    }
    // The English splash breaks at column 40 as the Russian one does.
    EXPECT_EQ(picture(english.screen()),
              (std::vector<std::string>{"", "", "Quorbelt (R) Temperature Converter 1.08", "", "", "Hello, boys & girls!", "",
                                        "Temperature Converter - a program for co", "to the Kelvin, Fahrenheit or Reaumur sca",
                                        "le and back :)", "", report[0], report[1], report[2], report[3]}));
}

// What a run left of its number: the word after the label on row 5, or the run-time error it
// ended with, or that it waits at the prompt still (Redo from start).
std::string outcome(ProgramRun& run, std::string_view label) {
    if (run.status >= 0) {
        for (const std::string& row : picture(run.screen()))
            if (row.find(" in module KX590") != std::string::npos) return "status " + std::to_string(run.status) + ": " + row;
        return "status " + std::to_string(run.status);
    }
    std::string row;
    for (int c = 1; c <= run.screen().width(); ++c) row += static_cast<char>(run.screen().cell(5, c).character);
    if (!row.starts_with(label)) return "no result";
    const std::size_t first = row.find_first_not_of(' ', label.size());
    return row.substr(first, row.find(' ', first) - first);
}

TEST(EnglishScreens, TheSameNumbersInBothLanguages) {
    constexpr std::uint32_t values = 1000;
    int shown = 0;
    for (int number = 1; number <= 12; ++number) {
        const Scale target = target_scale(number);
        for (std::uint32_t i = 0; i < values; ++i) {
            const std::string text = sample_text(i);
            ProgramRun russian;
            EnglishRun english;
            for (ProgramRun* run : {&russian, static_cast<ProgramRun*>(&english)}) {
                run->fp.type("x");
                for (int k = 1; k < number; ++k) run->fp.press(keys::down);
                run->fp.press(keys::enter).type(text).press(keys::enter);
                run->go();
            }
            const std::string ru = outcome(russian, texts::result_label(texts::russian, target));
            const std::string en = outcome(english, texts::result_label(texts::english, target));
            ASSERT_EQ(en, ru) << "entry " << number << ", sample " << i;
            shown += ru != "no result" && !ru.starts_with("status");
        }
    }
    // Most samples come through to a result line.
    EXPECT_GT(shown, 12 * 500) << shown;
}

}  // namespace
}  // namespace kx590
