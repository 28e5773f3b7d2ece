/*
 * Checks the way through the screens around a conversion: splash, menu, the question whether to go
 * on, and the exit screen, together with how keys, breaks and the end of redirected input move
 * between them. Keys are queued before go(), and the finished screen is read afterwards, by its
 * text or by the attributes that mark the lit menu entry. Where a test depends on keys arriving
 * after the program has dealt with earlier ones, a short delay separates them.
 */
#include <gtest/gtest.h>

#include "tests/support/program_run.hpp"

namespace kx590 {
namespace {

using namespace test;

// These are rows 1 to 15. Empty rows between the texts count, since the whole picture is compared,
// but those below the last text are left out.
const std::vector<std::string> splash_picture = {
    "",
    "                     Quorbelt (R) Temperature Converter 1.08",
    "",
    "",
    "                               Hello, boys & girls!",
    "",
    "   Temperature Converter - программа для перевода температуры из шкалы Цельсия",
    "             в шкалу Кельвина, Фаренгейта или Реомюра и наоборот :)",
    "", "", "", "", "", "",
    "                                                              Нажмите any key...",
};

// Finds the lit entry by its attributes, not its text. Rows 5 to 16 hold entries 1 to 12, and the
// first row with a mark is returned; the word none matches no entry number.
std::string highlighted_row(const ProgramRun& run) {
    for (int r = 5; r <= 16; ++r)
        if (attribute_marks(run.screen(), r).find('#') != std::string::npos) return run.row(r);
    return "none";
}

TEST(ProgramFlow, SplashScreenWaitsForAKey) {
    ProgramRun run;
    // With no key queued the run stops at its first wait, which leaves the splash on the screen.
    run.go();
    EXPECT_TRUE(run.waiting);
    EXPECT_EQ(picture(run.screen()), splash_picture);
    EXPECT_FALSE(run.screen().cursor_visible());
}

TEST(ProgramFlow, TheSplashKeyIsNotAMenuCommand) {
    ProgramRun run;
    // In the menu a q would quit, so seeing the menu afterwards proves that the splash consumed
    // the key.
    run.fp.type("q");
    run.go();
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(run.row(2), "                         Выберите то, что Вас интересует");
    EXPECT_EQ(run.row(3), "                         -------------------------------");
    EXPECT_EQ(run.row(5), "         1. Перевести температуру из шкалы Цельсия в шкалу Кельвина");
    // Numbers are aligned on their dots, so two-digit entries begin one column further left than
    // the others.
    EXPECT_EQ(run.row(14), "        10. Перевести температуру из шкалы Реомюра в шкалу Цельсия");
    EXPECT_EQ(run.row(16), "        12. Перевести температуру из шкалы Реомюра в шкалу Фаренгейта");
    EXPECT_EQ(run.row(19), "                          [стрелки - выбор, enter - запуск, q - выход]");
    // The bar covers the label's cells only: columns 10 to 67 of row 5.
    EXPECT_EQ(attribute_marks(run.screen(), 5), std::string(9, '.') + std::string(58, '#'));
}

TEST(ProgramFlow, ExtendedKeyOnTheSplashLeavesNothingForTheMenu) {
    ProgramRun run;
    // An arrow is an extended key, more than a plain character. If the splash left it, or part of
    // it, unread, the menu could act on it and light entry 2.
    run.fp.press(keys::down);
    run.go();
    EXPECT_EQ(highlighted_row(run).substr(9, 2), "1.");
}

TEST(ProgramFlow, ArrowsMoveTheBarWithoutWrapping) {
    struct Case {
        std::vector<KeyPress> keys;
        std::string entry;
        const char* why;
    };
    // Eleven presses of down reach entry 12, so thirteen push twice against the end. The last two
    // cases begin with one down, so that a key which wrongly reset or moved the bar would show as
    // something other than entry 2.
    const Case cases[] = {
        {{keys::up}, "1.", "up at the first entry stays"},
        {{keys::left}, "1.", "left at the first entry stays"},
        {{keys::down, keys::right}, "3.", "down and right move on"},
        {{keys::down, keys::down, keys::up}, "2.", "up moves back"},
        {std::vector<KeyPress>(13, keys::down), "12", "down at the last entry stays"},
        {{keys::down, keys::f1, keys::home, keys::del, keys::ctrl_c}, "2.", "other keys only redraw"},
        {{keys::down, keys::ch(0xA9)}, "2.", "a Cyrillic letter on the q key does not quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProgramRun run;
        run.fp.type("x");
        for (const auto& k : c.keys) run.fp.press(k);
        run.go();
        // Still waiting means that none of these keys, Ctrl+C included, ended the program.
        ASSERT_TRUE(run.waiting);
        const auto row = highlighted_row(run);
        // The number is looked for at the first character that is not blank, because entry 12
        // starts at index 8 and the one-digit entries at index 9.
        EXPECT_EQ(row.substr(row.find_first_not_of(' '), 2), c.entry);
    }
}

TEST(ProgramFlow, CtrlBreakInTheMenuLosesTheKeysBeforeItAndGoesOn) {
    ProgramRun run;
    // The first down has time to act and lights entry 2. The next two are still pending when
    // Ctrl+Break arrives and are dropped, and the one after it lights entry 3. Had the pending
    // keys survived, the bar would stand on entry 5.
    run.fp.type("x").press(keys::down).after(Microseconds(1000)).press(keys::down);
    run.fp.press(keys::down).press(keys::ctrl_break).after(Microseconds(1000)).press(keys::down);
    run.go();
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(highlighted_row(run).substr(9, 2), "3.");
}

TEST(ProgramFlow, QuitLeavesThroughTheExitScreen) {
    for (const char* quit : {"q", "Q"}) {
        ProgramRun run;
        run.fp.type("x").type(quit);
        run.go();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(picture(run.screen()),
                  (std::vector<std::string>{
                      "",
                      "   Quorbelt (R) Temperature Converter 1.08  (C) 1996 Quorbelt Software Group",
                      "",
                      "",
                      "                              All rights reserved.",
                  }));
        // The cursor is shown again below the rights notice.
        EXPECT_TRUE(run.screen().cursor_visible());
        // The notice is on row 5, so whatever is printed after the program ends starts on a fresh
        // line.
        EXPECT_EQ(run.screen().cursor_row(), 6);
        EXPECT_EQ(run.screen().cursor_column(), 1);
    }
}

TEST(ProgramFlow, AgainQuestionAnswers) {
    const std::string question = "Будем еще считать? [y - да, n - нет, q - выход]";
    struct Case {
        std::string answers;
        int status;  // -1: still running, waiting for keys
        const char* why;
    };
    const Case cases[] = {
        {"n", 0, "n ends like q"},
        {"q", 0, "q ends"},
        {"N", 0, "upper case too"},
        {"\r", -1, "Enter is no answer: the question again"},
        {"x\x03", -1, "other keys, Ctrl+C among them, show the question again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProgramRun run;
        // The first answer key is read while the result is still on the screen. The question
        // appears only when that key is not an answer.
        run.fp.type("x").press(keys::enter).type("1").press(keys::enter).after(Microseconds(1000)).type(c.answers);
        run.go();
        EXPECT_EQ(run.status, c.status);
        if (c.status < 0) {
            // The question stands alone on row 2 even after two refused keys, so the screen is
            // cleared before it is shown and repeats do not pile up.
            EXPECT_EQ(picture(run.screen()), (std::vector<std::string>{"", question}));
        }
    }
}

TEST(ProgramFlow, YesReturnsToTheMenuWithTheSameEntryLit) {
    ProgramRun run;
    // Two downs light entry 3 before the conversion; the menu must remember it instead of starting
    // again at entry 1.
    run.fp.type("x").press(keys::down).press(keys::down).press(keys::enter).type("1").press(keys::enter);
    run.fp.after(Microseconds(1000)).type("y");
    run.go();
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(highlighted_row(run).substr(9, 2), "3.");
    EXPECT_EQ(run.row(1), "");
}

TEST(ProgramFlow, RedirectedInputEndsQuietlyInTheMenu) {
    // No terminal at all: the result screen's wait goes straight on.
    ProgramRun run(HostFacts{{80, 25}, false, true, false});
    run.fp.stdin_bytes("x").stdin_bytes("\r").stdin_bytes("1\ryq").stdin_end();
    run.go();
    // Enter on the menu, a value, y at the question, then q in the menu quits.
    EXPECT_EQ(run.status, 0);
    // Three blanks precede the name on the exit screen but twenty-one on the splash, so the
    // position tells which of the two is showing.
    EXPECT_EQ(run.row(2).find("Quorbelt"), 3u);

    ProgramRun ended(HostFacts{{80, 25}, false, true, true});
    // The input ends after the splash key, so the menu finds nothing to read. That counts as a
    // normal end, with status 0 and the menu left in place.
    ended.fp.stdin_bytes("x").stdin_end();
    ended.go();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.row(2), "                         Выберите то, что Вас интересует");  // no exit screen
}

TEST(ProgramFlow, RedirectedInputRunningOutAtAKeyReadIsAnError) {
    ProgramRun run(HostFacts{{80, 25}, false, true, true});
    // Here the input is empty from the start, so it is the splash that finds no key. Unlike the
    // menu, it treats that as a run-time error.
    run.fp.stdin_end();
    run.go();
    EXPECT_EQ(run.status, 255);
    // The splash is not cleared: its text ends on row 15, and the report follows below it after an
    // empty row.
    EXPECT_EQ(run.row(17), "Input past end of file in module KX590    at address 0590:0028");
}

}  // namespace
}  // namespace kx590
