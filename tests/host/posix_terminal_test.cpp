// The terminal's modes while the program runs, and the bytes that give it back.
#include "host/posix_terminal.hpp"

#include <gtest/gtest.h>

#include "tests/host/posix_test_pty.hpp"

namespace kx590::test {
namespace {

std::string restore_text(const RestoreState& state) {
    char bytes[128];
    return std::string(bytes, restore_bytes(state, bytes, sizeof bytes));
}

TEST(PosixTerminal, RestoreBytes) {
    struct Case {
        const char* why;
        RestoreState state;
        std::string_view bytes;
    };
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
        {"a past-the-end column is sent as it is", {true, true, false, 2, 25, 81},
         "\x1b[?2026l\x1b[0m\x1b[<u\x1b[?7h\x1b[2 q\x1b[25;81H\x1b[?25h"},
    };
    for (const Case& c : cases) EXPECT_EQ(restore_text(c.state), c.bytes) << c.why;
}

TEST(PosixTerminal, RestoreBytesNeverOverrunTheBuffer) {
    char bytes[10];
    EXPECT_EQ(restore_bytes({true, true, false, 6, 65535, 65535}, bytes, sizeof bytes), sizeof bytes);
}

TEST(PosixTerminal, RawModeWhileRunningAndTheModesBackAfter) {
    TestPty pty;
    {
        PosixTerminal terminal(pty.slave, pty.slave, false);
        EXPECT_TRUE(same_modes(pty.modes(), pty.initial)) << "nothing changes before enter";
        terminal.enter();
        const termios raw = pty.modes();
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        // Auto-wrap off, cursor hidden, then the queries with the device attributes last:
        // its answer tells that every other answer has come.
        EXPECT_EQ(pty.output(), "\x1b[?7l\x1b[?25l\x1b[?u\x1bP$q q\x1b\\\x1b[?2026$p\x1b[c");
        EXPECT_TRUE(terminal.replies_pending());

        terminal.set_final_cursor(3, 7);
        PosixTerminal::restore();
        EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
        EXPECT_EQ(pty.output(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[3;7H\x1b[?25h");
        PosixTerminal::restore();
        EXPECT_EQ(pty.output(), "") << "a second end writes nothing";
    }
    EXPECT_EQ(pty.output(), "") << "nor does the destructor after an end";
}

TEST(PosixTerminal, AnswersShapeWhatTheRestoreSends) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    KeyDecoder decoder;
    terminal.enter();
    pty.output();
    terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0}, decoder);
    EXPECT_EQ(pty.output(), "\x1b[>27u");
    terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0}, decoder);
    EXPECT_EQ(pty.output(), "") << "pushed once";
    terminal.on_reply({TerminalReply::Kind::cursor_style, 3, 0}, decoder);
    terminal.on_reply({TerminalReply::Kind::mode_report, 2026, 2}, decoder);
    EXPECT_TRUE(terminal.synchronized_output());
    terminal.on_reply({TerminalReply::Kind::device_attributes, 1, 0}, decoder);
    EXPECT_FALSE(terminal.replies_pending());
    PosixTerminal::restore();
    EXPECT_EQ(pty.output(), "\x1b[?2026l\x1b[0m\x1b[<u\x1b[?7h\x1b[3 q\x1b[?25h");
}

TEST(PosixTerminal, UnknownModeKeepsFramesUnwrapped) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    KeyDecoder decoder;
    terminal.enter();
    terminal.on_reply({TerminalReply::Kind::mode_report, 2026, 0}, decoder);
    terminal.on_reply({TerminalReply::Kind::mode_report, 25, 1}, decoder);
    EXPECT_FALSE(terminal.synchronized_output());
}

TEST(PosixTerminal, ResumeAfterAStopEntersAgainWithTheKeyboardFlags) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    KeyDecoder decoder;
    terminal.enter();
    terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0}, decoder);
    pty.output();
    terminal.resume();
    EXPECT_EQ(pty.output(), "") << "not given back: nothing to redo";
    PosixTerminal::restore();
    pty.output();
    terminal.resume();
    EXPECT_EQ(pty.modes().c_lflag & ICANON, 0u);
    EXPECT_EQ(pty.output(), "\x1b[?7l\x1b[?25l\x1b[>27u");
}

TEST(PosixTerminal, LinuxConsoleIsNotSentWhatItWouldPrint) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, true);
    terminal.enter();
    EXPECT_EQ(pty.output(), "\x1b[?7l\x1b[?25l\x1b[?u\x1b[c");
}

TEST(PosixTerminal, NoOutputTerminalOnlyChangesTheModes) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, -1, false);
    terminal.enter();
    EXPECT_EQ(pty.modes().c_lflag & ECHO, 0u);
    EXPECT_FALSE(terminal.replies_pending()) << "nobody was asked";
    PosixTerminal::restore();
    EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
    EXPECT_EQ(pty.output(), "");
}

}  // namespace
}  // namespace kx590::test
