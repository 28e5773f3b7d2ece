// The host platform on a pseudo-terminal made by the test: facts, keys, redirected streams, frames.
#include "host/posix_platform.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <csignal>

#include "tests/host/posix_test_pty.hpp"

namespace kx590::test {
namespace {

struct RecordingSink final : KeySink {
    void key_pressed(KeyPress key) override { keys.push_back(key.character); }
    void input_byte(std::uint8_t byte) override { bytes += static_cast<char>(byte); }
    void input_ended() override { ++ends; }
    bool has_room() const override { return room; }

    std::string keys;  // the characters of the key presses
    std::string bytes;
    int ends = 0;
    bool room = true;
};

struct Pipe {
    Pipe() { [[maybe_unused]] int r = pipe2(fds, O_CLOEXEC); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void close_write() { close(fds[1]), fds[1] = -1; }
    std::string read_some() const {
        char bytes[4096];
        const ssize_t n = ::read(fds[0], bytes, sizeof bytes);
        return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : "";
    }
    int fds[2]{-1, -1};
};

PosixStreams on(const TestPty& pty) { return {pty.slave, pty.slave, nullptr, "xterm-256color", nullptr}; }

Deadline in(PosixPlatform& platform, Microseconds delay) { return Deadline::at_time(platform.now() + delay); }

void wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 1000);
}

TEST(PosixPlatform, DisplayModeFromTheTerminalWidth) {
    struct Case {
        int columns;
        int width;
    };
    for (const Case c : {Case{80, 80}, Case{79, 40}, Case{132, 80}, Case{40, 40}}) {
        TestPty pty(c.columns, 30);
        PosixPlatform platform(on(pty));
        EXPECT_EQ(platform.facts().display.width, c.width) << c.columns;
        EXPECT_EQ(platform.facts().display.height, 25) << "always 25 rows";
    }
}

TEST(PosixPlatform, ConsoleFacts) {
    TestPty pty;
    Pipe pipe;
    {
        PosixPlatform platform(on(pty));
        EXPECT_TRUE(platform.facts().stdin_is_console);
        EXPECT_TRUE(platform.facts().stdout_is_console);
        EXPECT_TRUE(platform.facts().key_presses_seen);
    }
    {
        PosixPlatform platform({pipe.fds[0], pty.slave, pty.name, "xterm", nullptr});
        EXPECT_FALSE(platform.facts().stdin_is_console);
        EXPECT_TRUE(platform.facts().stdout_is_console);
        EXPECT_TRUE(platform.facts().key_presses_seen) << "keys still come from the terminal";
    }
    {
        PosixPlatform platform({pipe.fds[0], pipe.fds[1], nullptr, "xterm", nullptr});
        EXPECT_FALSE(platform.facts().stdin_is_console);
        EXPECT_FALSE(platform.facts().stdout_is_console);
        EXPECT_FALSE(platform.facts().key_presses_seen) << "no terminal at all: no key can come";
    }
    {
        TestPty other;
        PosixPlatform platform({other.slave, pty.slave, nullptr, "xterm", nullptr});
        EXPECT_FALSE(platform.facts().stdin_is_console) << "a terminal, but not the one drawn on";
    }
}

TEST(PosixPlatform, KeysFromTheTerminalReachTheSink) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    RecordingSink sink;
    pty.type("ab");
    while (sink.keys.size() < 2) platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "ab");
}

TEST(PosixPlatform, LoneEscapeIsAKeyOnceItsWaitIsOver) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    RecordingSink sink;
    pty.type("\x1b");
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "\x1b");
}

TEST(PosixPlatform, DeadlineEndsTheWait) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    RecordingSink sink;
    const Deadline until = in(platform, Microseconds{20'000});
    platform.pump_keys(sink, until);
    EXPECT_TRUE(until.passed(platform.now()));
    EXPECT_EQ(sink.keys, "");

    // A deadline already passed still collects what has arrived.
    pty.type("z");
    wait_readable(pty.slave);
    platform.pump_keys(sink, Deadline::at_time(Microseconds{0}));
    EXPECT_EQ(sink.keys, "z");
}

TEST(PosixPlatform, InputStaysUnreadWhileTheSinkIsFull) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    RecordingSink sink;
    sink.room = false;
    pty.type("k");
    platform.pump_keys(sink, in(platform, Microseconds{20'000}));
    EXPECT_EQ(sink.keys, "");
    sink.room = true;
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "k");
}

TEST(PosixPlatform, RedirectedInputGivesCodePage866BytesThenItsEnd) {
    TestPty pty;
    Pipe input;
    PosixPlatform platform({input.fds[0], pty.slave, pty.name, "xterm", nullptr});
    RecordingSink sink;
    // A UTF-8 letter becomes its code page 866 byte; a byte that is not UTF-8 passes unchanged.
    ASSERT_EQ(::write(input.fds[1], "\xd0\xb9\x81x", 4), 4);
    input.close_write();
    while (sink.ends == 0) platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.bytes, "\xa9\x81x");
    EXPECT_EQ(sink.ends, 1);

    // The terminal still reports key presses.
    pty.type("m");
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "m");
    EXPECT_EQ(sink.ends, 1) << "the end is told once";
}

TEST(PosixPlatform, RedirectedInputWaitsForRoom) {
    TestPty pty;
    Pipe input;
    PosixPlatform platform({input.fds[0], pty.slave, pty.name, "xterm", nullptr});
    RecordingSink sink;
    sink.room = false;
    ASSERT_EQ(::write(input.fds[1], "ab", 2), 2);
    platform.pump_keys(sink, in(platform, Microseconds{10'000}));
    EXPECT_EQ(sink.bytes, "");
    sink.room = true;
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.bytes, "ab");
}

TEST(PosixPlatform, StandardOutputIsUtf8) {
    TestPty pty;
    Pipe output;
    PosixPlatform platform({pty.slave, output.fds[1], nullptr, "xterm", nullptr});
    platform.write_stdout("\x8f\xe0\xa8\xa2\xa5\xe2\r\n");
    EXPECT_EQ(output.read_some(), "Привет\r\n");
}

TEST(PosixPlatform, FramesOnlyWhenStandardOutputIsTheTerminal) {
    {
        TestPty pty;
        PosixPlatform platform(on(pty));
        TextScreen screen(platform.facts().display);
        screen.print_text("\xe2\xa5\xe1\xe2");  // "тест"
        pty.output();
        platform.present(screen);
        EXPECT_NE(pty.output().find("тест"), std::string::npos);
    }
    {
        TestPty pty;
        Pipe output;
        PosixPlatform platform({pty.slave, output.fds[1], nullptr, "xterm", nullptr});
        TextScreen screen(platform.facts().display);
        platform.present(screen);
        EXPECT_EQ(pty.output(), "") << "not even the start-up queries";
    }
}

TEST(PosixPlatform, ResizeRepaintsAtTheNewSize) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    TextScreen screen(platform.facts().display);
    screen.locate(1, 70);
    screen.print_text("edge");
    platform.present(screen);
    pty.output();

    winsize narrow{};
    narrow.ws_row = 25;
    narrow.ws_col = 60;
    ioctl(pty.master, TIOCSWINSZ, &narrow);
    raise(SIGWINCH);
    RecordingSink sink;
    platform.pump_keys(sink, in(platform, Microseconds{10'000}));
    const std::string repaint = pty.output();
    EXPECT_NE(repaint, "") << "everything is painted again";
    EXPECT_EQ(repaint.find("edge"), std::string::npos) << "column 70 is off a 60-column terminal";
    EXPECT_EQ(platform.facts().display.width, 80) << "the model keeps its size";
}

TEST(PosixPlatform, FinishTakesTheAnswersAndGivesTheModesBack) {
    TestPty pty;
    PosixPlatform platform(on(pty));
    EXPECT_EQ(pty.modes().c_lflag & ICANON, 0u);
    pty.type("\x1b[?62;22c");
    platform.finish();
    EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
    // Nothing is left for the shell to read.
    pollfd fd{pty.slave, POLLIN, 0};
    EXPECT_EQ(poll(&fd, 1, 20), 0);
}

}  // namespace
}  // namespace kx590::test
