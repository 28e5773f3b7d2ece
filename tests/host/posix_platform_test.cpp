// The host platform on a pseudo-terminal made by the test: facts, keys, redirected streams, frames.
#include "host/posix_platform.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <set>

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

PosixStreams on(const TestPty& pty) { return {pty.slave, pty.slave, nullptr}; }

Settings terminal(const char* term) {
    SettingValues values;
    values.term = term;
    return read_settings(values);
}

Deadline in(PosixPlatform& platform, Microseconds delay) { return Deadline::at_time(platform.now() + delay); }

void wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 1000);
}

// The PC's 80 x 25 whatever the terminal's size; 40 columns only when asked for.
TEST(PosixPlatform, DisplayModeIsWhatWasAskedFor) {
    struct Case {
        int terminal_columns;
        int asked;
    };
    for (const Case c : {Case{80, 80}, Case{79, 80}, Case{132, 80}, Case{40, 80}, Case{80, 40}, Case{30, 40}}) {
        TestPty pty(c.terminal_columns, 30);
        Settings settings = terminal("xterm-256color");
        settings.columns = c.asked;
        PosixPlatform platform(on(pty), settings);
        EXPECT_EQ(platform.facts().display.width, c.asked) << c.terminal_columns;
        EXPECT_EQ(platform.facts().display.height, 25) << "always 25 rows";
    }
}

TEST(PosixPlatform, ConsoleFacts) {
    TestPty pty;
    Pipe pipe;
    {
        PosixPlatform platform(on(pty), terminal("xterm-256color"));
        EXPECT_TRUE(platform.facts().stdin_is_console);
        EXPECT_TRUE(platform.facts().stdout_is_console);
        EXPECT_TRUE(platform.facts().key_presses_seen);
    }
    {
        PosixPlatform platform({pipe.fds[0], pty.slave, pty.name}, terminal("xterm"));
        EXPECT_FALSE(platform.facts().stdin_is_console);
        EXPECT_TRUE(platform.facts().stdout_is_console);
        EXPECT_TRUE(platform.facts().key_presses_seen) << "keys still come from the terminal";
    }
    {
        PosixPlatform platform({pipe.fds[0], pipe.fds[1], nullptr}, terminal("xterm"));
        EXPECT_FALSE(platform.facts().stdin_is_console);
        EXPECT_FALSE(platform.facts().stdout_is_console);
        EXPECT_FALSE(platform.facts().key_presses_seen) << "no terminal at all: no key can come";
    }
    {
        TestPty other;
        PosixPlatform platform({other.slave, pty.slave, nullptr}, terminal("xterm"));
        EXPECT_FALSE(platform.facts().stdin_is_console) << "a terminal, but not the one drawn on";
    }
}

TEST(PosixPlatform, KeysFromTheTerminalReachTheSink) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
    RecordingSink sink;
    pty.type("ab");
    while (sink.keys.size() < 2) platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "ab");
}

TEST(PosixPlatform, LoneEscapeIsAKeyOnceItsWaitIsOver) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
    RecordingSink sink;
    pty.type("\x1b");
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "\x1b");
}

TEST(PosixPlatform, DeadlineEndsTheWait) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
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
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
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
    PosixPlatform platform({input.fds[0], pty.slave, pty.name}, terminal("xterm"));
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
    PosixPlatform platform({input.fds[0], pty.slave, pty.name}, terminal("xterm"));
    RecordingSink sink;
    sink.room = false;
    ASSERT_EQ(::write(input.fds[1], "ab", 2), 2);
    platform.pump_keys(sink, in(platform, Microseconds{10'000}));
    EXPECT_EQ(sink.bytes, "");
    sink.room = true;
    platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.bytes, "ab");
}

TEST(PosixPlatform, RedirectedOutputIsUtf8WrittenBeforeTheWait) {
    TestPty pty;
    Pipe output;
    PosixPlatform platform({pty.slave, output.fds[1], nullptr}, terminal("xterm"));
    platform.write_stdout("\x8f\xe0\xa8\xa2\xa5\xe2\r\n");
    pollfd readable{output.fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&readable, 1, 0), 0) << "written piece by piece";
    RecordingSink sink;
    platform.pump_keys(sink, in(platform, Microseconds{1'000}));
    EXPECT_EQ(output.read_some(), "Привет\r\n");
}

TEST(PosixPlatform, RedirectedOutputGoesOutAtTheNormalEnd) {
    TestPty pty;
    Pipe output;
    PosixPlatform platform({pty.slave, output.fds[1], nullptr}, terminal("xterm"));
    platform.write_stdout("36.6\r\n");
    platform.finish();
    EXPECT_EQ(output.read_some(), "36.6\r\n");
}

TEST(PosixPlatform, FramesOnlyWhenStandardOutputIsTheTerminal) {
    {
        TestPty pty;
        PosixPlatform platform(on(pty), terminal("xterm-256color"));
        TextScreen screen(platform.facts().display);
        screen.print_text("\xe2\xa5\xe1\xe2");  // "тест"
        pty.output();
        platform.present(screen);
        EXPECT_NE(pty.output().find("тест"), std::string::npos);
    }
    {
        TestPty pty;
        Pipe output;
        PosixPlatform platform({pty.slave, output.fds[1], nullptr}, terminal("xterm"));
        TextScreen screen(platform.facts().display);
        platform.present(screen);
        EXPECT_EQ(pty.output(), "") << "not even the start-up queries";
    }
}

TEST(PosixPlatform, ResizeRepaintsAtTheNewSize) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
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

TEST(PosixPlatform, AnEndBeforeTheFirstFrameAsksTheTerminalNothing) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
    platform.finish();
    const std::string sent = pty.output();
    EXPECT_EQ(sent.find("\x1b[c"), std::string::npos) << "an answer would reach the shell";
    EXPECT_EQ(sent.find("\x1b[?u"), std::string::npos);
    EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
}

TEST(PosixPlatform, FinishTakesTheAnswersAndGivesTheModesBack) {
    TestPty pty;
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
    EXPECT_EQ(pty.modes().c_lflag & ICANON, 0u);
    // The first frame's write asks the terminal.
    TextScreen screen(platform.facts().display);
    platform.present(screen);
    EXPECT_NE(pty.output().find("\x1b[c"), std::string::npos);
    pty.type("\x1b[?62;22c");
    // The answer is in the kernel before the end looks (a slow build may take longer than the
    // answers' grace to get here): the end takes it even when it is overdue.
    pollfd fd{pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 1000), 1);
    platform.finish();
    EXPECT_TRUE(same_modes(pty.modes(), pty.initial));
    // Nothing is left for the shell to read.
    EXPECT_EQ(poll(&fd, 1, 20), 0);
}

// The pipes the process has open, by descriptor.
std::set<int> open_pipes() {
    std::set<int> pipes;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        char target[64]{};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string_view(target).starts_with("pipe:"))
            pipes.insert(std::atoi(entry->d_name));
    }
    if (dir) closedir(dir);
    return pipes;
}

std::chrono::nanoseconds thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// What a resize or a return from a stop leaves when its handler runs between the loop emptying the
// wake pipe and taking the events: a byte in the pipe and no event. The waits must still sleep.
TEST(PosixPlatform, AWakeByteWithoutAnEventDoesNotKeepTheWaitsAwake) {
    TestPty pty;
    const std::set<int> before = open_pipes();
    PosixPlatform platform(on(pty), terminal("xterm-256color"));
    int wake_write = -1;
    for (const int fd : open_pipes())
        if (!before.contains(fd) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) wake_write = fd;
    ASSERT_GE(wake_write, 0) << "no wake pipe found";
    ASSERT_EQ(::write(wake_write, "!", 1), 1);

    RecordingSink sink;
    platform.pump_keys(sink, in(platform, Microseconds{20'000}));
    const auto cpu_before = thread_cpu();
    platform.pump_keys(sink, in(platform, Microseconds{200'000}));
    EXPECT_LT(thread_cpu() - cpu_before, std::chrono::milliseconds(50)) << "the wait spun instead of sleeping";
    EXPECT_EQ(sink.keys, "");
}

// With standard input closed, opening the terminal takes its number: the terminal must not be
// read as redirected input too. A closed standard input is an empty one.
TEST(PosixPlatform, ClosedStandardInputIsEmptyAndTheTerminalOnlyGivesKeys) {
    TestPty pty;
    const int closed = dup(pty.slave);
    close(closed);
    PosixPlatform platform({closed, pty.slave, pty.name}, terminal("xterm"));
    EXPECT_FALSE(platform.facts().stdin_is_console);
    EXPECT_TRUE(platform.facts().key_presses_seen);
    RecordingSink sink;
    pty.type("k");
    while (sink.ends == 0 || sink.keys.empty()) platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "k");
    EXPECT_EQ(sink.bytes, "") << "the terminal's keys were read as redirected input";
}

// Standard input is the controlling terminal, standard output another terminal: one reader takes
// every byte both as a key press and as redirected input, and nobody is asked anything on the
// terminal drawn on, whose answers would come back where nobody reads.
TEST(PosixPlatform, StandardInputOnTheKeyTerminalHasOneReader) {
    TestPty keys;
    TestPty screen;
    PosixPlatform platform({keys.slave, screen.slave, keys.name}, terminal("xterm"));
    EXPECT_FALSE(platform.facts().stdin_is_console);
    EXPECT_EQ(keys.modes().c_lflag & ICANON, 0u) << "the keys' terminal is in raw mode";
    RecordingSink sink;
    keys.type("xq");
    while (sink.keys.size() < 2 || sink.bytes.size() < 2) platform.pump_keys(sink, Deadline::never());
    EXPECT_EQ(sink.keys, "xq");
    EXPECT_EQ(sink.bytes, "xq");
    EXPECT_EQ(screen.output().find("\x1b[c"), std::string::npos);
}

}  // namespace
}  // namespace kx590::test
