/*
 * Feeds scripted key presses to the line editor on a fake platform and checks the returned item,
 * the screen rows, the cursor and the number of bells. A script is queued before the entry starts,
 * because the entry consumes it within one call. A script that ends in Enter goes through enter(),
 * which returns the item; one that stops short goes through until_waiting(), which comes back when
 * the keys run out and leaves the editor's state open to inspection. Table cases build a new Rig
 * for every run, so no mode, text or bell count carries over between them.
 */
#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include "tests/console/line_entry_rig.hpp"

namespace kx590::test {
namespace {

using namespace std::chrono_literals;

// The prompt "t: " stands in columns 1-3 of row 2, so the text starts in column 4.
struct EditCase {
    // Goes into the failure trace together with the pace, since one row of the table is run at
    // both speeds.
    const char* why;
    Script script;     // without the closing Enter
    // Outer blanks are gone from the item even where the cursor shows that they were in the line.
    // Written in UTF-8 and converted to code page 866 for the comparison.
    const char* item;  // the text item once Enter follows
    // Trailing blanks are not part of the row text, so an empty entry reads "t:" without the blank
    // of the prompt.
    const char* row;   // row 2 as shown
    // For text that stays on row 2 this is 4 plus the cursor's index in the text, so it also
    // reveals blanks that the item and the row leave out.
    int column;        // the cursor column while the editor waits
    // The shape tells the mode: underline for overwrite, the lower half for insert. A case that
    // ends in insert mode must name it.
    CursorShape shape = CursorShape::underline;
};

// Many cases type a mark last, so that the item shows where the cursor was and whether it inserted
// or replaced. Right after "12" adds a blank: the column is 4 + 3 = 7, the item is still "12", and
// a 3 typed next gives "12 3". Tab fills up to the next multiple of 8, so at index 1 in overwrite
// mode it puts 7 blanks over b to h and leaves the cursor at index 8, column 12. Word moves count
// only ASCII letters and digits as parts of a word.
const EditCase edit_cases[] = {
    {"typed straight through", {"36.6"}, "36.6", "t: 36.6", 8},
    {"overwrite mode replaces", {"3", keys::home, "1"}, "1", "t: 1", 5},
    {"insert mode inserts", {"3", keys::home, keys::insert, "1"}, "13", "t: 13", 5, CursorShape::lower_half},
    {"Home switches insert off", {keys::insert, "3", keys::home, "1"}, "1", "t: 1", 5},
    {"Ctrl+R is Insert", {"3", keys::home, keys::ctrl('R'), "1"}, "13", "t: 13", 5, CursorShape::lower_half},
    {"Insert toggles", {"3", keys::home, keys::insert, keys::insert, "1"}, "1", "t: 1", 5},
    {"Ctrl+J only switches insert off", {"3", keys::home, keys::insert, keys::ctrl('J'), "1"}, "1", "t: 1", 5},
    {"insert shifts the rest right", {"abcd", keys::home, keys::right, keys::insert, "XY"}, "aXYbcd", "t: aXYbcd", 7,
     CursorShape::lower_half},
    {"overwrite runs on past the end", {"abc", keys::home, "wxyz"}, "wxyz", "t: wxyz", 8},

    {"Right at the end appends a blank", {"12", keys::right}, "12", "t: 12", 7},
    {"the appended blank stays inside", {"12", keys::right, "3"}, "12 3", "t: 12 3", 8},
    {"Ctrl+\\ is Right", {"12", keys::home, keys::ctrl('\\'), keys::insert, "x"}, "1x2", "t: 1x2", 6,
     CursorShape::lower_half},
    {"Left", {"abc", keys::left, keys::left, keys::insert, "x"}, "axbc", "t: axbc", 6, CursorShape::lower_half},
    {"Ctrl+] is Left", {"abc", keys::ctrl(']'), keys::ctrl(']'), "x"}, "axc", "t: axc", 6},
    {"Left at index 0 does nothing", {"ab", keys::home, keys::left, keys::insert, "x"}, "xab", "t: xab", 5,
     CursorShape::lower_half},
    {"End", {"abc", keys::home, keys::end, "d"}, "abcd", "t: abcd", 8},
    {"Ctrl+K and Ctrl+N are Home and End", {"abc", keys::ctrl('K'), "X", keys::ctrl('N'), "d"}, "Xbcd", "t: Xbcd", 8},

    {"Backspace at index 0 deletes under the cursor", {"12", keys::home, keys::backspace}, "2", "t: 2", 4},
    {"Backspace in the middle", {"abc", keys::left, keys::backspace}, "ac", "t: ac", 5},
    {"Backspace keeps insert mode", {"abc", keys::left, keys::insert, keys::backspace, "X"}, "aXc", "t: aXc", 6,
     CursorShape::lower_half},
    {"Backspace on an empty line", {keys::backspace}, "", "t:", 4},
    {"Ctrl+H is Backspace", {"abc", keys::ctrl('H')}, "ab", "t: ab", 6},
    {"Delete under the cursor", {"abc", keys::home, keys::del}, "bc", "t: bc", 4},
    {"Delete at the end does nothing", {"abc", keys::del}, "abc", "t: abc", 7},
    {"Delete keeps insert mode", {"abc", keys::home, keys::insert, keys::del, "X"}, "Xbc", "t: Xbc", 5,
     CursorShape::lower_half},
    {"Ctrl+End deletes to the end", {"abcdef", keys::home, keys::right, keys::right, keys::ctrl_end}, "ab", "t: ab", 6},
    {"Ctrl+E is Ctrl+End", {"abcdef", keys::left, keys::left, keys::ctrl('E')}, "abcd", "t: abcd", 8},
    {"Esc deletes everything", {"abc", keys::escape}, "", "t:", 4},
    {"Ctrl+U is Esc", {"abc", keys::ctrl('U'), "xy"}, "xy", "t: xy", 6},

    {"Tab at index 3 puts in 5 blanks", {"123", keys::tab}, "123", "t: 123", 12},
    {"Tab at index 0 puts in 8", {keys::tab, "x"}, "x", "t:         x", 13},
    {"Tab at index 7 puts in 1", {"1234567", keys::tab, "x"}, "1234567 x", "t: 1234567 x", 13},
    {"Tab at index 8 puts in 8", {"12345678", keys::tab, "x"}, "12345678        x", "t: 12345678        x", 21},
    {"Tab replaces in overwrite mode", {"abcdefghij", keys::home, keys::right, keys::tab}, "a       ij",
     "t: a       ij", 12},
    {"Tab inserts in insert mode", {"ab", keys::home, keys::insert, keys::tab}, "ab", "t:         ab", 12,
     CursorShape::lower_half},
    {"Ctrl+I is Tab", {"12", keys::ctrl('I'), "x"}, "12      x", "t: 12      x", 13},

    // Word moves, with a mark typed in insert mode where they stop.
    {"word back", {"ab cd", keys::ctrl_left, keys::insert, "|"}, "ab |cd", "t: ab |cd", 8, CursorShape::lower_half},
    {"word back twice", {"ab cd", keys::ctrl_left, keys::ctrl_left, keys::insert, "|"}, "|ab cd", "t: |ab cd", 5,
     CursorShape::lower_half},
    {"word back skips trailing blanks", {"ab cd  ", keys::ctrl_left, keys::insert, "|"}, "ab |cd", "t: ab |cd", 8,
     CursorShape::lower_half},
    {"Cyrillic letters separate words", {"abслово cd", keys::ctrl_left, keys::ctrl_left, keys::insert, "|"},
     "|abслово cd", "t: |abслово cd", 5, CursorShape::lower_half},
    {"no ASCII word at all", {"слово", keys::ctrl_left, keys::insert, "|"}, "|слово", "t: |слово", 5,
     CursorShape::lower_half},
    {"Ctrl+B is word back; punctuation separates", {"x1.y2", keys::ctrl('B'), keys::insert, "|"}, "x1.|y2",
     "t: x1.|y2", 8, CursorShape::lower_half},
    {"word forward", {"ab cd", keys::home, keys::ctrl_right, keys::insert, "|"}, "ab |cd", "t: ab |cd", 8,
     CursorShape::lower_half},
    {"word forward over punctuation and Cyrillic", {"ab-слово cd", keys::home, keys::ctrl_right, keys::insert, "|"},
     "ab-слово |cd", "t: ab-слово |cd", 14, CursorShape::lower_half},
    {"word forward stops at the end", {"ab cd", keys::home, keys::ctrl_right, keys::ctrl_right, keys::insert, "|"},
     "ab cd|", "t: ab cd|", 10, CursorShape::lower_half},
    {"Ctrl+F is word forward, from a separator", {".. ab", keys::home, keys::ctrl('F'), keys::insert, "|"},
     ".. |ab", "t: .. |ab", 8, CursorShape::lower_half},
    {"digits are word bytes", {"ab1 Zz9", keys::home, keys::ctrl_right, keys::insert, "|"}, "ab1 |Zz9",
     "t: ab1 |Zz9", 9, CursorShape::lower_half},
    {"word moves switch insert off", {"ab cd", keys::insert, keys::ctrl_left, "X"}, "ab Xd", "t: ab Xd", 8},

    {"control codes are text, shown as glyphs", {"a", keys::ctrl('A'), "b"}, "a\x01" "b", "t: a☺b", 7},
    {"the other control codes that are text",
     {keys::ctrl('D'), keys::ctrl('O'), keys::ctrl('P'), keys::ctrl('Q'), keys::ctrl('S'), keys::ctrl('V'),
      keys::ctrl('W'), keys::ctrl('X'), keys::ctrl('Y'), keys::ctrl('Z')},
     "\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", "t: ♦☼►◄‼▬↨↑↓→", 14},
    {"Cyrillic text", {"Слово"}, "Слово", "t: Слово", 9},
    {"F keys do nothing", {"1", keys::f1, keys::f10, keys::f11, keys::f12, "2"}, "12", "t: 12", 6},
    {"Ctrl+T keeps the cursor", {"12", keys::left, keys::ctrl('T')}, "12", "t: 12", 5},
};

// Both paces must give the same result, because grouping typed characters is only a matter of
// speed. The editor is looked at twice per pace: once while it still waits and once after Enter.
TEST(LineEntry, EditingKeys) {
    for (const auto& c : edit_cases)
        for (const Pace pace : {Pace::burst, Pace::slow}) {
            SCOPED_TRACE(std::string(c.why) + (pace == Pace::burst ? ", typed fast" : ", typed slowly"));
            {
                Rig rig;
                play(rig.fp, c.script, pace);
                // Without Enter the entry never finishes; it is abandoned at the first key the
                // script lacks, with the row, cursor and insert mode as the keys left them.
                rig.until_waiting();
                EXPECT_EQ(row_text(rig.screen(), 2), c.row);
                EXPECT_EQ(rig.screen().cursor_row(), 2);
                EXPECT_EQ(rig.screen().cursor_column(), c.column);
                EXPECT_TRUE(rig.screen().cursor_visible());
                EXPECT_EQ(rig.screen().cursor_shape(), c.shape);
            }
            {
                // The abandoned entry cannot be resumed, so the same keys are played from the
                // start on a new Rig.
                Rig rig;
                // The table is const, so Enter is added to a copy.
                Script script = c.script;
                script.emplace_back(keys::enter);
                play(rig.fp, script, pace);
                EXPECT_EQ(rig.enter(), cp866_of(c.item));
                EXPECT_EQ(row_text(rig.screen(), 2), c.row);
                // Enter leaves the cursor at the start of the next row and hides it, wherever in
                // the text it was pressed.
                EXPECT_EQ(rig.screen().cursor_row(), 3);
                EXPECT_EQ(rig.screen().cursor_column(), 1);
                EXPECT_FALSE(rig.screen().cursor_visible());
                // Keys that do nothing, such as Delete at the end, Left at index 0 or F1, must
                // stay silent; a bell is kept for keys that are refused.
                EXPECT_EQ(rig.fp.bells(), 0);
            }
        }
}

struct WorkedExample {
    const char* typed;
    const char* item;
};

// The item is text, not a number, so 2E308 and -1E-400 come back as typed and no range is checked
// here. Only outer blanks and enclosing quotes are removed, and a comma between quotes does not
// split the entry.
const WorkedExample worked_examples[] = {
    {"36.6", "36.6"}, {"-40", "-40"},     {"  12abc  ", "12abc"}, {"1 2 3", "1 2 3"},  {".5", ".5"},
    {"-.5", "-.5"},   {"+5", "+5"},       {"1.2.3", "1.2.3"},     {"1D2", "1D2"},      {"98.6F", "98.6F"},
    {"abc", "abc"},   {"", ""},           {"-0", "-0"},           {"&H1A", "&H1A"},    {"5%", "5%"},
    {"\"36,6\"", "36,6"}, {"5.5%", "5.5%"}, {"2E308", "2E308"},   {"1E39", "1E39"},    {"-1E-400", "-1E-400"},
};

TEST(LineEntry, WorkedExamples) {
    for (const auto& c : worked_examples) {
        SCOPED_TRACE(c.typed);
        Rig rig;
        play(rig.fp, {c.typed, keys::enter});
        EXPECT_EQ(rig.enter(), c.item);
        // The screen keeps what was typed, including the quotes and leading blanks that the item
        // loses. Trailing blanks are cut to match the picture: an empty entry gives "t:". The
        // search cannot fail, since the colon is always there.
        std::string shown = std::string("t: ") + c.typed;
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(picture(rig.screen()), (std::vector<std::string>{"", shown}));
        EXPECT_EQ(rig.screen().cursor_row(), 3);
        EXPECT_EQ(rig.screen().cursor_column(), 1);
    }
}

TEST(LineEntry, RedoFromStartAsksAgainBelow) {
    // The first answer has a comma outside quotes, the second has text after its closing quote.
    // Either one makes the whole line be asked for again.
    for (const char* typed : {"36,6", "\"36.6\" x"}) {
        SCOPED_TRACE(typed);
        Rig rig;
        // One call to enter() takes both answers, as the refusal is handled inside the entry and
        // the caller sees only the accepted item.
        play(rig.fp, {typed, keys::enter, "36.6", keys::enter});
        EXPECT_EQ(rig.enter(), "36.6");
        EXPECT_EQ(picture(rig.screen()),
                  (std::vector<std::string>{"", std::string("t: ") + typed, "", "Redo from start", "t: 36.6"}));
        EXPECT_EQ(rig.screen().cursor_row(), 6);
        EXPECT_EQ(rig.screen().cursor_column(), 1);
    }
}

TEST(LineEntry, RedoFromStartAfterAPromptInMidRow) {
    // The prompt comes again at the cursor, in column 1 of the row after the notice.
    Rig rig;
    rig.screen().locate(10, 30);
    play(rig.fp, {"1,2", keys::enter, "3", keys::enter});
    EXPECT_EQ(rig.enter("Value? "), "3");
    // The prompt starts in column 30, so 29 blanks stand before it.
    EXPECT_EQ(row_text(rig.screen(), 10), "                             Value? 1,2");
    EXPECT_EQ(row_text(rig.screen(), 11), "");
    EXPECT_EQ(row_text(rig.screen(), 12), "Redo from start");
    EXPECT_EQ(row_text(rig.screen(), 13), "Value? 3");
}

TEST(LineEntry, BellsForKeysWithoutAMeaning) {
    Rig rig;
    // Nine keys lie between the text and Enter, and they ring once apiece. Codes 30 and 31 are
    // Ctrl+^ and Ctrl+_.
    play(rig.fp, {"12", keys::up, keys::down, keys::ctrl_home, keys::ctrl_page_down, keys::page_up, keys::ctrl('G'),
                  keys::ctrl('L'), keys::ch(30), keys::ch(31), keys::enter});
    EXPECT_EQ(rig.enter(), "12");
    EXPECT_EQ(rig.fp.bells(), 9);
    // Ctrl+L rings instead of clearing, Ctrl+^ and Ctrl+_ do not move the cursor.
    EXPECT_EQ(picture(rig.screen()), (std::vector<std::string>{"", "t: 12"}));
}

TEST(LineEntry, BellKeepsInsertMode) {
    Rig rig;
    // If the refused key had switched insert off, x would replace the a and the item would be
    // "xb".
    play(rig.fp, {"ab", keys::home, keys::insert, keys::up, "x", keys::enter});
    EXPECT_EQ(rig.enter(), "xab");
    EXPECT_EQ(rig.fp.bells(), 1);
}

TEST(LineEntry, LettersE0AndF0WithAScanCodeAreExtendedKeys) {
    // The enhanced keyboard services report such a letter like a cursor-block key.
    Rig rig;
    // The two presses with scan code 0 are taken as letters: in code page 866, 0xE0 is р and 0xF0
    // is Ё. The remaining press accounts for the single bell.
    play(rig.fp, {keys::ch(0xE0), KeyPress{KeyKind::stored, 0xE0, 0}, KeyPress{KeyKind::stored, 0xF0, 0},
                  keys::enter});
    EXPECT_EQ(rig.enter(), cp866_of("рЁ"));
    EXPECT_EQ(rig.fp.bells(), 1);
}

// The alphabet repeats from index 0, so a shorter result is always the beginning of a longer one,
// and expected rows can be cut out of the text with substr. A shifted or lost byte shows up as a
// break in the sequence.
std::string letters(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(LineEntry, LengthLimit) {
    Rig rig;
    const std::string full = letters(255);
    play(rig.fp, {full.c_str()});
    // The pause keeps the ! out of the last group of letters. It is then refused alone and all 255
    // letters stay.
    rig.fp.after(1ms).press(keys::ch('!'));
    rig.until_waiting();
    EXPECT_EQ(rig.fp.bells(), 1);
    // 3 + 255 bytes from row 2: three full rows and 18 columns of row 5.
    EXPECT_EQ(row_text(rig.screen(), 2), "t: " + full.substr(0, 77));
    // Rows 2 to 4 hold 77 + 80 + 80 = 237 bytes, which leaves the last 18 for row 5.
    EXPECT_EQ(row_text(rig.screen(), 5), full.substr(237));
    EXPECT_EQ(rig.screen().cursor_row(), 5);
    EXPECT_EQ(rig.screen().cursor_column(), 19);

    Rig typed;
    // These are 256 characters, or 16 groups of 16. Fifteen groups make 240, and the sixteenth
    // would reach 256, one more than the limit.
    play(typed.fp, {full.c_str(), "!", keys::enter});
    // Typed in one rush, the last group of 16 would pass the limit and is refused whole.
    EXPECT_EQ(typed.enter(), full.substr(0, 240));
    // A refused group rings once, not once per character.
    EXPECT_EQ(typed.fp.bells(), 1);
}

TEST(LineEntry, LengthLimitForRightTabAndInsert) {
    struct LimitCase {
        const char* why;
        // Counts the opening quote that the test puts in front of the letters, so it must be at
        // least 1; at 0 the unsigned subtraction below would wrap.
        std::size_t typed;
        Script then;
        // Applies to the keys in `then` only; the text before them is always played in a burst.
        Pace pace;
        // The length of the edited line with its quote, not the length of the item.
        std::size_t length;
        int bells;
    };
    // A key or group is taken whole or not at all. At 248 a Tab needs 8 blanks and would reach
    // 256, so nothing is added; at 247 it needs 1 and fits. From length 254, Left goes back to
    // index 253, where x replaces a byte and y appends the 255th. A z typed separately is then
    // refused by itself, but as part of the group "xyz" it takes x and y down with it, and the
    // length stays 254.
    const LimitCase cases[] = {
        {"Right at 255", 255, {keys::right}, Pace::slow, 255, 1},
        {"Right at 254", 254, {keys::right}, Pace::slow, 255, 0},
        {"Tab of 8 at 248", 248, {keys::tab}, Pace::slow, 248, 1},
        {"Tab of 1 at 247", 247, {keys::tab}, Pace::slow, 248, 0},
        {"insert at 255", 255, {keys::home, keys::insert, "x"}, Pace::slow, 255, 1},
        {"overwrite at 255", 255, {keys::left, "x"}, Pace::slow, 255, 0},
        {"overwrite across the end", 254, {keys::left, "xy"}, Pace::burst, 255, 0},
        {"overwrite across the end, one key at a time", 254, {keys::left, "xyz"}, Pace::slow, 255, 1},
        {"overwrite across the end, as one group", 254, {keys::left, "xyz"}, Pace::burst, 254, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        // An opening quote without a closing one keeps the item exactly, trailing blanks included.
        play(rig.fp, {("\"" + letters(c.typed - 1)).c_str()});
        play(rig.fp, c.then, c.pace);
        rig.fp.press(keys::enter);
        // The opening quote is not part of the item, so 1 is added back to compare with the length
        // in the editor.
        EXPECT_EQ(rig.enter().size() + 1, c.length);
        EXPECT_EQ(rig.fp.bells(), c.bells);
    }
}

// A fresh entry that has taken `script` and now waits for the next key.
std::unique_ptr<Rig> waiting_after(const Script& script, int row = 2, int column = 1,
                                   HostFacts facts = HostFacts{}) {
    auto rig = std::make_unique<Rig>(facts);
    // Replaces the start position that Rig sets, and must come before the entry, which writes its
    // prompt at the cursor.
    rig->screen().locate(row, column);
    // Played as a burst, so a case that depends on a pause between keys cannot use this helper.
    play(rig->fp, script);
    rig->until_waiting();
    return rig;
}

TEST(LineEntry, TextAcrossRows) {
    const std::string text = letters(78);  // fills row 2 to column 80 and one cell of row 3
    // Index 0 stands in column 4, so 77 letters end row 2 and the letter at index 77, a z, opens
    // row 3.
    auto rig = waiting_after({text.c_str()});
    EXPECT_EQ(picture(rig->screen()), (std::vector<std::string>{"", "t: " + text.substr(0, 77), "z"}));
    EXPECT_EQ(rig->screen().cursor_row(), 3);
    EXPECT_EQ(rig->screen().cursor_column(), 2);

    // From column 1 the cursor goes back to column 80 of the row above.
    rig = waiting_after({text.c_str(), keys::left, keys::left});
    // The cursor went from index 78 to 77, column 1 of row 3, and then to 76, the last cell of row
    // 2.
    EXPECT_EQ(rig->screen().cursor_row(), 2);
    EXPECT_EQ(rig->screen().cursor_column(), 80);

    // Deleting there pulls the rest back and blanks the cells it left.
    rig = waiting_after({text.c_str(), keys::left, keys::left, keys::del, keys::del});
    // The two deletions take the letters at indexes 76 and 77. Row 3 must then be blank, and the
    // cursor is at the end of a text of 76 letters.
    EXPECT_EQ(picture(rig->screen()), (std::vector<std::string>{"", "t: " + text.substr(0, 76)}));
    EXPECT_EQ(rig->screen().cursor_row(), 2);
    EXPECT_EQ(rig->screen().cursor_column(), 80);
}

TEST(LineEntry, TextEndingInColumn80EndsTheLineOnce) {
    const std::string text = letters(77);
    // Past the end of row 2, not yet on row 3.
    auto rig = waiting_after({text.c_str()});
    EXPECT_EQ(rig->screen().cursor_row(), 2);
    // Column 81 stands for a full row whose wrap is still pending. The next character would go to
    // row 3, but nothing has moved there yet.
    EXPECT_EQ(rig->screen().cursor_column(), 81);

    // Enter uses up the pending wrap. If the wrap and the line end both counted, the cursor would
    // land on row 4 and leave an empty row between.
    Rig typed;
    play(typed.fp, {text.c_str(), keys::enter});
    EXPECT_EQ(typed.enter(), text);
    EXPECT_EQ(typed.screen().cursor_row(), 3);
    EXPECT_EQ(typed.screen().cursor_column(), 1);
}

TEST(LineEntry, EscBlanksEveryRowOfTheText) {
    Rig rig;
    // The text covers rows 2 to 4, as 77 + 80 + 13 letters. The temporary string lives until play
    // returns, and Step has copied its bytes by then.
    play(rig.fp, {letters(170).c_str(), keys::escape, "x"});
    rig.until_waiting();
    EXPECT_EQ(picture(rig.screen()), (std::vector<std::string>{"", "t: x"}));
    EXPECT_EQ(rig.screen().cursor_column(), 5);
}

TEST(LineEntry, LineEndFromTheRowOfTheCursorAtEnter) {
    Rig rig;
    // The text ends on row 3 with 23 letters. Home brings the cursor back to row 2 before Enter,
    // so the row of the cursor and the row of the text's end differ.
    play(rig.fp, {letters(100).c_str(), keys::home, keys::enter});
    EXPECT_EQ(rig.enter(), letters(100));
    // Enter on row 2: the line end goes to row 3, where the text's end still stands.
    EXPECT_EQ(rig.screen().cursor_row(), 3);
    EXPECT_EQ(rig.screen().cursor_column(), 1);
}

TEST(LineEntry, PromptIsWrittenWithoutTheFitRule) {
    Rig rig;
    rig.screen().locate(2, 75);
    play(rig.fp, {"12", keys::enter});
    EXPECT_EQ(rig.enter("abcdefghij"), "12");
    // Columns 75 to 80 take six letters of the prompt. The other four open row 3, and the typed
    // text follows in column 5.
    EXPECT_EQ(row_text(rig.screen(), 2), std::string(74, ' ') + "abcdef");
    EXPECT_EQ(row_text(rig.screen(), 3), "ghij12");
}

TEST(LineEntry, PromptEndingInColumn80) {
    // "t: " from column 78 ends in column 80: the text starts on the next row.
    auto rig = waiting_after({"ab", keys::home}, 2, 78);
    EXPECT_EQ(row_text(rig->screen(), 3), "ab");
    // Home goes to where the first letter stands, not to the pending position behind the prompt on
    // row 2.
    EXPECT_EQ(rig->screen().cursor_row(), 3);
    EXPECT_EQ(rig->screen().cursor_column(), 1);

    // With the text gone, the cursor waits just after the prompt.
    rig = waiting_after({"ab", keys::escape}, 2, 78);
    EXPECT_EQ(row_text(rig->screen(), 3), "");
    // An empty text has no cell on row 3, so the end of the text is the end of the prompt, again
    // with its wrap pending.
    EXPECT_EQ(rig->screen().cursor_row(), 2);
    EXPECT_EQ(rig->screen().cursor_column(), 81);
}

TEST(LineEntry, LongLineScrollsAndKeepsItsPlace) {
    const std::string text = letters(100);
    auto rig = waiting_after({text.c_str()}, 24);
    // The text passed the end of row 24 and scrolled the area up one row.
    EXPECT_EQ(row_text(rig->screen(), 23), "t: " + text.substr(0, 77));
    // The 23 letters beyond the first 77 are on the bottom row of the scrolling area, and the
    // cursor follows them in column 24.
    EXPECT_EQ(row_text(rig->screen(), 24), text.substr(77));
    EXPECT_EQ(rig->screen().cursor_row(), 24);
    EXPECT_EQ(rig->screen().cursor_column(), 24);

    // Editing the start of the text reaches row 23, where it now stands.
    const Script edited = {text.c_str(), keys::home, "XY", keys::end, keys::backspace};
    rig = waiting_after(edited, 24);
    EXPECT_EQ(row_text(rig->screen(), 23), "t: XY" + text.substr(2, 75));
    EXPECT_EQ(row_text(rig->screen(), 24), text.substr(77, 22));
    EXPECT_EQ(rig->screen().cursor_row(), 24);
    EXPECT_EQ(rig->screen().cursor_column(), 23);

    // Growing past row 24 again scrolls once more; the cursor follows its byte up.
    Script grown = edited;
    // Home has to come before Insert, because it switches insert mode off. The 60 dashes bring the
    // text to 159 bytes, or 77 + 80 + 2 over three rows.
    grown.insert(grown.end(), {keys::home, keys::insert, std::string(60, '-').c_str()});
    rig = waiting_after(grown, 24);
    EXPECT_EQ(row_text(rig->screen(), 22), "t: " + std::string(60, '-') + "XY" + text.substr(2, 15));
    EXPECT_EQ(row_text(rig->screen(), 23), text.substr(17, 80));
    EXPECT_EQ(row_text(rig->screen(), 24), text.substr(97, 2));
    EXPECT_EQ(rig->screen().cursor_row(), 22);
    // The cursor is at index 60, behind the last dash, which is column 4 + 60 on the top row of
    // the text.
    EXPECT_EQ(rig->screen().cursor_column(), 64);

    // Enter at the end: the line end scrolls from row 24 again.
    Rig done;
    done.screen().locate(24, 1);
    grown.insert(grown.end(), {keys::end, keys::enter});
    play(done.fp, grown);
    EXPECT_EQ(done.enter(), std::string(60, '-') + "XY" + text.substr(2, 97));
    // The two letters that stood on row 24 move up to make room for the empty line.
    EXPECT_EQ(row_text(done.screen(), 23), text.substr(97, 2));
    EXPECT_EQ(row_text(done.screen(), 24), "");
    EXPECT_EQ(done.screen().cursor_row(), 24);
    EXPECT_EQ(done.screen().cursor_column(), 1);
}

TEST(LineEntry, TextTakesTheCurrentColours) {
    Rig rig;
    // Set before the entry, so that the prompt, the text and the blanks written later all use
    // these colours.
    rig.screen().set_color(0, 7);
    // Ctrl+End removes c and d, yet the attributes still have seven marks: three for the prompt,
    // two for the letters left and two for the blanks.
    play(rig.fp, {"abcd", keys::left, keys::left, keys::ctrl_end});
    rig.until_waiting();
    rig.screen().set_color(7, 0);
    // The blanks over the shortened text take the colours too.
    EXPECT_EQ(attribute_marks(rig.screen(), 2), "#######");
    EXPECT_EQ(row_text(rig.screen(), 2), "t: ab");
}

TEST(LineEntry, FunctionKeyLine) {
    const std::string line = "1       2       3       4       5       6       7       8       9       10";
    Rig rig;
    // Ctrl+T comes between two characters to show that it neither enters the text nor moves the
    // cursor.
    play(rig.fp, {"1", keys::ctrl('T'), "2", keys::enter});
    EXPECT_EQ(rig.enter(), "12");
    EXPECT_EQ(row_text(rig.screen(), 25), line);

    // It stays across screens until Ctrl+T in a later entry.
    rig.screen().clear_screen();
    EXPECT_EQ(row_text(rig.screen(), 25), line);
    // The same Rig is used again on purpose, because the line belongs to the console and outlives
    // the entry that switched it on.
    play(rig.fp, {keys::ctrl('T'), "3", keys::enter});
    EXPECT_EQ(rig.enter(), "3");
    EXPECT_EQ(row_text(rig.screen(), 25), "");
    // Clearing the screen must not bring the line back once it is off.
    rig.screen().clear_screen();
    EXPECT_EQ(row_text(rig.screen(), 25), "");
    EXPECT_EQ(rig.fp.bells(), 0);
}

TEST(LineEntry, BreakKeysEndTheProgramWithTheCursorAfterTheText) {
    struct BreakCase {
        const char* why;
        Script script;
    };
    // All three scripts come to the text 12345 but leave the cursor at a different place or in a
    // different mode, so one set of expectations serves them. In the last, two Lefts put the
    // cursor between 2 and 4, where the 3 is inserted.
    const BreakCase cases[] = {
        {"Ctrl+C in the middle", {"12345", keys::home, keys::right, keys::ctrl_c}},
        {"Ctrl+C right after quick typing", {"12345", keys::ctrl_c}},
        {"Ctrl+C in insert mode", {"1245", keys::left, keys::left, keys::insert, "3", keys::ctrl_c}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        play(rig.fp, c.script);
        try {
            rig.enter();
            // Reached only if the entry returns; without it, a missed break would pass through the
            // try block unnoticed.
            ADD_FAILURE() << "no break";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.how, ProgramEnd::How::break_keys);
        }
        EXPECT_EQ(row_text(rig.screen(), 2), "t: 12345");
        EXPECT_EQ(rig.screen().cursor_row(), 2);
        // Five characters from column 4 end before column 9. The cursor is brought there from
        // wherever it was, so that later output does not overwrite the text.
        EXPECT_EQ(rig.screen().cursor_column(), 9);
    }
}

TEST(LineEntry, CtrlBreakEndsTheEntry) {
    Rig rig;
    // The pause lets the editor take both characters before the break arrives.
    rig.fp.type("12").after(1ms).press(keys::ctrl_break);
    try {
        rig.enter();
        ADD_FAILURE() << "no break";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.how, ProgramEnd::How::break_keys);
    }
    EXPECT_EQ(row_text(rig.screen(), 2), "t: 12");
    EXPECT_EQ(rig.screen().cursor_column(), 6);
}

TEST(LineEntry, PauseHoldsUntilAKeyThatIsNotTyped) {
    // Requested in the menu, before the entry.
    Rig rig;
    rig.fp.press(keys::ctrl_num_lock);
    // The poll notes the request but returns no key, so the pause is still outstanding when the
    // entry begins.
    EXPECT_TRUE(rig.console.poll_key().empty());
    ASSERT_TRUE(rig.console.keyboard().pause_requested());
    // Shift does not end the pause. The x does, and it is used up by that, so only the 5 reaches
    // the line.
    rig.fp.after(1s).press(keys::shift).type("x").after(1s).type("5").press(keys::enter);
    EXPECT_EQ(rig.enter(), "5");
    EXPECT_EQ(row_text(rig.screen(), 2), "t: 5");

    // Requested while the editor waits: the typed text is on the screen during the pause, and
    // the lock key pressed during it neither ends it nor reaches the line.
    Rig waiting;
    waiting.fp.type("12").after(1s).press(keys::ctrl_num_lock).after(1s).press(keys::caps_lock);
    waiting.until_waiting();
    EXPECT_TRUE(waiting.console.keyboard().paused());
    // Read from the platform's screen and not through the console, so text that had not yet been
    // sent there before the pause would be missed.
    EXPECT_EQ(row_text(waiting.fp.screen(), 2), "t: 12");

    Rig resumed;
    // Caps Lock leaves the pause standing and x ends it without being typed. The 3 then continues
    // the line where it was left, behind "12".
    resumed.fp.type("12").after(1s).press(keys::ctrl_num_lock).after(1s).press(keys::caps_lock).type("x");
    resumed.fp.after(1s).type("3").press(keys::enter);
    EXPECT_EQ(resumed.enter(), "123");
}

TEST(LineEntry, PrinterEchoRequestActsWhileWaiting) {
    Rig rig;
    // The pauses make the key arrive while the editor waits in the middle of a line, and the 2
    // after it shows that the entry goes on.
    rig.fp.type("1").after(1ms).press(keys::ctrl_print_screen).after(1ms).type("2").press(keys::enter);
    EXPECT_EQ(rig.enter(), "12");
    EXPECT_TRUE(rig.console.keyboard().printer_echo());
    // The key itself reaches the editor as an extended key without a meaning.
    EXPECT_EQ(rig.fp.bells(), 1);
}

TEST(LineEntry, FortyColumnScreen) {
    Rig rig(HostFacts{{40, 25}, true, true, true});
    play(rig.fp, {letters(40).c_str(), keys::left, keys::left, keys::left, keys::left});
    rig.until_waiting();
    // With 40 columns, row 2 has room for 37 letters behind the prompt, and the last three go to
    // row 3.
    EXPECT_EQ(row_text(rig.screen(), 2), "t: " + letters(37));
    EXPECT_EQ(row_text(rig.screen(), 3), letters(40).substr(37));
    EXPECT_EQ(rig.screen().cursor_row(), 2);
    // Four Lefts from index 40 reach index 36, column 4 + 36 = 40. The step back over the row end
    // depends on the real screen width, not on 80.
    EXPECT_EQ(rig.screen().cursor_column(), 40);
}

}  // namespace
}  // namespace kx590::test
