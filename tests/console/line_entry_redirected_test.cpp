// Line entry with standard input or standard output redirected to a file.
#include <gtest/gtest.h>

#include "tests/console/line_entry_rig.hpp"

namespace kx590::test {
namespace {

// A carriage return closes a line by itself, and a line feed is dropped wherever it stands:
// between 1 and 2 it vanishes and the item becomes "12". The last carriage return directly follows
// another one and so gives an empty item.
TEST(LineEntryRedirectedInput, CarriageReturnEndsLineFeedIsIgnored) {
    Rig rig(redirected_input());
    rig.fp.stdin_bytes("36.6\r\n1\n2\r\r").stdin_end();
    EXPECT_EQ(rig.enter(), "36.6");
    EXPECT_EQ(rig.enter(), "12");
    EXPECT_EQ(rig.enter(), "");
    // The keys show on the screen as if typed.
    EXPECT_EQ(picture(rig.screen()), (std::vector<std::string>{"", "t: 36.6", "t: 12", "t:"}));
}

TEST(LineEntryRedirectedInput, BytesAreKeys) {
    struct ByteCase {
        std::string_view bytes;
        const char* item;
        int bells;
    };
    // Literals are split after a hex escape so that a following hex digit is not read as part of
    // it. The row with the zero byte states its length, 4, because a length found by searching for
    // the terminator would stop at that zero.
    const ByteCase cases[] = {
        {"ab\bc\r", "ac", 0},             // Backspace
        {"abc\x1b" "d\r", "d", 0},        // Esc
        {"1\t2\r", "1       2", 0},       // Tab
        {std::string_view("1\0" "2\r", 4), "12", 1},  // a byte 0 is no break code
        {"1\x07" "2\r", "12", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Rig rig(redirected_input());
        rig.fp.stdin_bytes(c.bytes).stdin_end();
        EXPECT_EQ(rig.enter(), c.item);
        EXPECT_EQ(rig.fp.bells(), c.bells);
    }
}

TEST(LineEntryRedirectedInput, Byte3Breaks) {
    Rig rig(redirected_input());
    rig.fp.stdin_bytes("12345\x0b\x03" "6\r").stdin_end();
    try {
        rig.enter();
        ADD_FAILURE() << "no break";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.how, ProgramEnd::How::break_keys);
    }
    // Byte 0x0B acts as Home, so the cursor stood in column 4 when the break came. Column 9 shows
    // that it was moved past the five characters first.
    EXPECT_EQ(rig.screen().cursor_column(), 9);
}

TEST(LineEntryRedirectedInput, EndOfInputIsError62) {
    struct EndCase {
        std::string_view bytes;
        int row, column;  // where the report will follow the unfinished line
    };
    // In the last case the first entry returns "1", and the second prompt on row 3 plus the 2
    // leave the cursor in column 3 + 1 + 1 = 5.
    const EndCase cases[] = {{"", 2, 4}, {"12", 2, 6}, {"1\r\n2", 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        Rig rig(redirected_input());
        rig.fp.stdin_bytes(c.bytes).stdin_end();
        try {
            while (true) rig.enter();
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number, error::input_past_end);
        }
        EXPECT_EQ(rig.screen().cursor_row(), c.row);
        EXPECT_EQ(rig.screen().cursor_column(), c.column);
    }
}

TEST(LineEntryRedirectedOutput, PromptAndAcceptedLineOnly) {
    Rig rig(redirected_output());
    // Left and Backspace turn "12" into "2" with the cursor at index 0, and x is then inserted
    // before it. Up has no meaning here and gives the one bell.
    play(rig.fp, {"12", keys::left, keys::backspace, keys::insert, "x", keys::up, keys::enter});
    EXPECT_EQ(rig.enter(), "x2");
    // The edits are not replayed, and the bell sounds without going into the file.
    EXPECT_EQ(rig.fp.stdout_bytes(), "t: x2\r\n");
    EXPECT_EQ(rig.fp.bells(), 1);
    EXPECT_EQ(picture(rig.screen()), std::vector<std::string>{});
}

TEST(LineEntryRedirectedOutput, RedoFromStart) {
    Rig rig(redirected_output());
    play(rig.fp, {"36,6", keys::enter, "36.6", keys::enter});
    EXPECT_EQ(rig.enter(), "36.6");
    EXPECT_EQ(rig.fp.stdout_bytes(), "t: 36,6\r\n\r\nRedo from start\r\nt: 36.6\r\n");
}

TEST(LineEntryRedirectedOutput, BreakLeavesTheTextBeforeTheNotice) {
    Rig rig(redirected_output());
    play(rig.fp, {"123", keys::home, keys::ctrl_c});
    EXPECT_THROW(rig.enter(), ProgramEnd);
    EXPECT_EQ(rig.fp.stdout_bytes(), "t: 123");
}

TEST(LineEntryRedirectedBoth, ListOfLines) {
    Rig rig(HostFacts{{80, 25}, false, false, false});
    rig.fp.stdin_bytes("36,6\r\n36.6\r\n-40\r\n").stdin_end();
    EXPECT_EQ(rig.enter(), "36.6");
    EXPECT_EQ(rig.enter(), "-40");
    EXPECT_EQ(rig.fp.stdout_bytes(), "t: 36,6\r\n\r\nRedo from start\r\nt: 36.6\r\nt: -40\r\n");
    // The prompt goes out before the end of input is noticed, so the file gains a last "t: "
    // although the entry fails.
    EXPECT_THROW(rig.enter(), RunTimeError);
    EXPECT_EQ(rig.fp.stdout_bytes(), "t: 36,6\r\n\r\nRedo from start\r\nt: 36.6\r\nt: -40\r\nt: ");
}

}  // namespace
}  // namespace kx590::test
