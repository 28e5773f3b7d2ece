// The bytes that give a terminal back as the program found it, and where a write cut short ends
// the sequence it was in, so that the restore after it is read as meant.
#include "terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kx590 {
namespace {

// The string is built from the count restore_bytes returns, so the buffer needs no terminator; the
// longest sequence expected below is 42 bytes, well within 128.
std::string restore_text(const RestoreState& state) {
    char bytes[128];
    return std::string(bytes, restore_bytes(state, bytes, sizeof bytes));
}

TEST(TerminalModes, RestoreBytes) {
    struct Case {
        const char* why;
        RestoreState state;
        std::string_view bytes;
    };
    // The state's fields go by position: frame open, keyboard flags pushed, Linux console, cursor
    // shape, row, column. Shape -1 gives the default "0 q", and row and column 0 send no move. On
    // the Linux console shape 2 is not sent; "?0c" stands in its place. A line end follows the
    // move for columns 50 and 81, but not for column 1.
    const Case cases[] = {
        {"nothing known: default shape, no cursor move", {}, "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h"},
        {"a frame may be open: closed first", {true, false, false, -1, 0, 0},
         "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h"},
        {"pushed keyboard flags are popped", {false, true, false, -1, 0, 0},
         "\x1b[0m\x1b[<u\x1b[?7h\x1b[0 q\x1b[?25h"},
        {"the shape reported at start comes back", {false, false, false, 4, 0, 0},
         "\x1b[0m\x1b[?7h\x1b[4 q\x1b[?25h"},
        {"the Linux console's own cursor size", {false, false, true, 2, 0, 0}, "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h"},
        {"the cursor goes where the model left it", {false, false, false, 1, 6, 1},
         "\x1b[0m\x1b[?7h\x1b[1 q\x1b[6;1H\x1b[?25h"},
        {"a past-the-end column is sent as it is, then a line end", {true, true, false, 2, 25, 81},
         "\x1b[?2026l\x1b[0m\x1b[<u\x1b[?7h\x1b[2 q\x1b[25;81H\r\n\x1b[?25h"},
        {"mid-line: the shell's prompt starts on a fresh line", {false, false, false, 1, 2, 50},
         "\x1b[0m\x1b[?7h\x1b[1 q\x1b[2;50H\r\n\x1b[?25h"},
    };
    for (const Case& c : cases) EXPECT_EQ(restore_text(c.state), c.bytes) << c.why;
}

TEST(TerminalModes, RestoreBytesNeverOverrunTheBuffer) {
    // Closing the frame alone takes 8 bytes, so ten cannot hold the whole restore; the count
    // returned must then be the buffer's size, not the length wanted.
    char bytes[10];
    EXPECT_EQ(restore_bytes({true, true, false, 6, 65535, 65535}, bytes, sizeof bytes), sizeof bytes);
}

TEST(TerminalModes, SequenceEndFinishesWhatACutWriteWasIn) {
    struct Case {
        const char* why;
        std::string_view bytes;
        std::size_t written, end;
    };
    // Both numbers are offsets from the start: in "\x1b[12;34Hx" three bytes are out, and the
    // final H is the eighth, so the end is 8. The literal "a\xd0\x96" "b" is split because b would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"cut between two: nothing to finish", "ab\x1b[1mc", 2, 2},
        {"inside a control sequence: to its final byte", "\x1b[12;34Hx", 3, 8},
        {"right after the escape", "\x1b[0m", 1, 4},
        {"inside a two-byte letter", "a\xd0\x96" "b", 2, 3},
        {"inside a three-byte character", "\xe2\x82\xacx", 1, 3},
        {"an escape with an intermediate byte", "\x1b(Bx", 2, 3},
        {"inside a string: to its terminator", "\x1bP$q q\x1b\\x", 3, 8},
        {"a string ended by BEL", "\x1b]0;t\ax", 4, 6},
        {"all written", "abc", 3, 3},
        {"a sequence the bytes never end", "\x1b[12", 2, 4},
        {"a letter broken off: the next byte starts afresh", "\xd0x", 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(sequence_end(c.bytes, c.written), c.end) << c.why;
}

}  // namespace
}  // namespace kx590
