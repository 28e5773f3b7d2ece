// The terminal's modes while the program runs, the restore on a real terminal, and the ends
// that come while it is slow to take them. The restore's bytes themselves: tests/terminal.
#include "host/posix_terminal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/process_ends.hpp"
#include "tests/host/posix_test_pty.hpp"
#include "tests/host/thread_state.hpp"
#include "tests/support/wait_until.hpp"

namespace kx590::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view start_bytes = "\x1b[?7l\x1b[?25l\x1b[?u\x1bP$q q\x1b\\\x1b[?2026$p\x1b[c";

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
        EXPECT_EQ(pty.output(), "") << "the bytes wait for the first frame";
        EXPECT_FALSE(terminal.replies_pending());
        // Auto-wrap off, cursor hidden, then the queries with the device attributes last (its
        // answer tells that every other answer has come), and the frame, in one write.
        EXPECT_TRUE(terminal.write("frame"));
        EXPECT_EQ(pty.output(), std::string(start_bytes) + "frame");
        EXPECT_TRUE(terminal.replies_pending());
        EXPECT_GT(terminal.queries_sent_ns(), 0);
        EXPECT_TRUE(terminal.write("next"));
        EXPECT_EQ(pty.output(), "next") << "sent once";

        terminal.set_final_cursor(3, 7);
        PosixTerminal::restore();
        EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
        EXPECT_EQ(pty.output(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[3;7H\r\n\x1b[?25h");
        PosixTerminal::restore();
        EXPECT_EQ(pty.output(), "") << "a second end writes nothing";
    }
    EXPECT_EQ(pty.output(), "") << "nor does the destructor after an end";
}

TEST(PosixTerminal, AnswersShapeWhatTheRestoreSends) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    terminal.enter();
    pty.output();
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0}), (ReplyChange{true, false}));
    EXPECT_EQ(pty.output(), "\x1b[>3u") << "plain keys stay plain";
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0}), ReplyChange{});
    EXPECT_EQ(pty.output(), "") << "pushed once";
    // Every key as a code only while wait_for_key waits: set in place, so one pop still ends it.
    terminal.set_key_press_wait(true);
    EXPECT_EQ(pty.output(), "\x1b[=27;1u");
    terminal.set_key_press_wait(true);
    EXPECT_EQ(pty.output(), "");
    terminal.set_key_press_wait(false);
    EXPECT_EQ(pty.output(), "\x1b[=3;1u");
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::cursor_style, 3, 0}), ReplyChange{});
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::mode_report, 2026, 2}), (ReplyChange{false, true}));
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::device_attributes, 1, 0}), ReplyChange{});
    EXPECT_FALSE(terminal.replies_pending());
    PosixTerminal::restore();
    EXPECT_EQ(pty.output(), "\x1b[?2026l\x1b[0m\x1b[<u\x1b[?7h\x1b[3 q\x1b[?25h");
}

TEST(PosixTerminal, UnknownModeKeepsFramesUnwrapped) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    terminal.enter();
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::mode_report, 2026, 0}), ReplyChange{});
    EXPECT_EQ(terminal.on_reply({TerminalReply::Kind::mode_report, 25, 1}), ReplyChange{});
}

TEST(PosixTerminal, ResumeAfterAStopEntersAgainWithTheKeyboardFlags) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, false);
    terminal.enter();
    // The first frame takes the queries out; the answer comes after them.
    terminal.write("");
    terminal.on_reply({TerminalReply::Kind::keyboard_flags, 0, 0});
    pty.output();
    terminal.resume();
    EXPECT_EQ(pty.output(), "") << "not given back: nothing to redo";
    PosixTerminal::restore();
    pty.output();
    // Stopped while waiting for any key: the level pushed again is the wait's.
    terminal.set_key_press_wait(true);
    EXPECT_EQ(pty.output(), "") << "nothing is written while the terminal is given back";
    terminal.resume();
    EXPECT_EQ(pty.modes().c_lflag & ICANON, 0u);
    EXPECT_EQ(pty.output(), "\x1b[?7l\x1b[?25l\x1b[>27u");
}

TEST(PosixTerminal, LinuxConsoleIsNotSentWhatItWouldPrint) {
    TestPty pty;
    PosixTerminal terminal(pty.slave, pty.slave, true);
    terminal.enter();
    terminal.write("");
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

struct ChildPipe {
    ChildPipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~ChildPipe() {
        for (const int fd : fds)
            if (fd >= 0) close(fd);
    }
    void tell() const { [[maybe_unused]] auto n = ::write(fds[1], "!", 1); }
    bool heard() const {
        char c;
        pollfd fd{fds[0], POLLIN, 0};
        return poll(&fd, 1, 5000) > 0 && ::read(fds[0], &c, 1) == 1;
    }
    int fds[2];
};

// The child's wait status once it has ended.
std::optional<int> ended(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    return std::nullopt;
}

// The child's wait status, or nothing when it did not end in time (it is killed then).
std::optional<int> wait_for(pid_t child, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(2ms);
    }
    return status;
}

bool killed_by(const std::optional<int>& status, int sig) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == sig;
}

// A terminal that stops reading (a paused pane, a stalled link): a frame far larger than the
// terminal's buffer blocks part way through, and SIGTERM comes. The program ends without waiting
// for the terminal; when the terminal reads again in time, the sequence the frame was cut in is
// finished and the restore follows; when it does not, the restore is given up and the modes come
// back all the same.
TEST(PosixTerminal, AnEndDuringAStalledFrameDoesNotWaitForTheTerminal) {
    // Sequences and characters of every length, with the places between them.
    std::string frame;
    std::vector<std::size_t> between{0};
    constexpr std::string_view units[] = {"\x1b[12;34H", "x", "\x1b[38;5;123m", "\xd0\x96", "\xe2\x82\xac", "\x1b[?25l"};
    while (frame.size() < 256 * 1024)
        for (const std::string_view unit : units) frame += unit, between.push_back(frame.size());

    for (const bool reads_again : {true, false}) {
        SCOPED_TRACE(reads_again ? "the terminal reads again" : "the terminal never reads again");
        TestPty pty;
        ChildPipe started;
        const pid_t child = fork();
        if (child == 0) {
            ProcessEnds ends;
            PosixTerminal terminal(pty.slave, pty.slave, false);
            terminal.enter();
            started.tell();
            terminal.write(frame);
            _exit(0);
        }
        ASSERT_TRUE(started.heard());
        // The frame is stuck: the child waits for the terminal to take more.
        ASSERT_TRUE(wait_until([&] { return blocked_call(child) == SYS_poll; }, 10s));
        // A terminal that never reads again takes nothing more at all, however long one waits.
        if (!reads_again) {
            ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
        }
        kill(child, SIGTERM);
        std::string out;
        std::optional<int> status;
        if (reads_again) {
            const auto give_up = std::chrono::steady_clock::now() + 5s;
            while (!(status = ended(child)) && std::chrono::steady_clock::now() < give_up) out += pty.output();
            if (!status) status = wait_for(child, 0ms);
        } else {
            status = wait_for(child, 5000ms);
            tcflow(pty.slave, TCOON);
        }
        out += pty.output();
        ASSERT_TRUE(killed_by(status, SIGTERM)) << "the end signal was held while the terminal did not read";
        EXPECT_TRUE(same_modes(pty.modes(), pty.initial));

        ASSERT_EQ(out.substr(0, start_bytes.size()), start_bytes);
        std::string_view rest = std::string_view(out).substr(start_bytes.size());
        if (reads_again) {
            constexpr std::string_view restore = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
            ASSERT_TRUE(rest.ends_with(restore)) << "ends in " << testing::PrintToString(std::string(rest.substr(rest.size() - 40)));
            rest.remove_suffix(restore.size());
            EXPECT_NE(std::find(between.begin(), between.end(), rest.size()), between.end())
                << "the restore began inside a sequence, after " << rest.size() << " bytes";
        }
        EXPECT_LT(rest.size(), frame.size()) << "the frame was not cut";
        EXPECT_TRUE(std::string_view(frame).starts_with(rest)) << "not the frame's first " << rest.size() << " bytes";
    }
}

// The normal end's restore waits for a terminal that does not read; SIGTERM comes meanwhile. The
// restore is finished, modes included, whichever end reached it first.
TEST(PosixTerminal, ASignalDuringTheNormalRestoreStillGivesTheModesBack) {
    TestPty pty;
    ChildPipe started;
    ChildPipe go;
    const pid_t child = fork();
    if (child == 0) {
        ProcessEnds ends;
        PosixTerminal terminal(pty.slave, pty.slave, false);
        terminal.enter();
        started.tell();
        go.heard();
        run_restore_steps();
        _exit(0);
    }
    ASSERT_TRUE(started.heard());
    pty.output();
    ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
    go.tell();
    // The restore waits for the stopped terminal.
    ASSERT_TRUE(wait_until([&] { return blocked_call(child) == SYS_poll; }, 10s));
    kill(child, SIGTERM);
    const auto status = wait_for(child, 5000ms);
    tcflow(pty.slave, TCOON);
    EXPECT_TRUE(killed_by(status, SIGTERM));
    EXPECT_TRUE(same_modes(pty.modes(), pty.initial)) << "left in raw mode";
}

}  // namespace
}  // namespace kx590::test
