// A hostile user: output pipes that close under the program, terminals too small or resized
// mid-run, no TERM, a locale that is not UTF-8, a huge paste, random bytes from a pipe and from
// the keyboard, and every signal that ends a process while a line is being typed. Whatever
// comes, the program ends as it should and leaves the terminal as it found it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

// The whole screen as one text, to find what a conversion printed wherever the layout put it.
bool shows(const PtyTerminal& terminal, std::string_view text) { return terminal.picture().find(text) != std::string::npos; }

std::string random_bytes(std::mt19937& random, std::size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(Hostile, OutputPipeClosedMidRunEndsWithSigpipeAndRestoresTheTerminal) {
    Pipe output;
    ProgramOptions options = program();
    options.stdout_fd = output.fds[1];
    PtyTerminal terminal(options);
    output.close_write();
    ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); }));
    // The splash screen has gone out; then the reader goes away and the menu has nowhere to go.
    char bytes[256];
    ASSERT_GT(::read(output.fds[0], bytes, sizeof bytes), 0);
    output.close_read();
    terminal.type("x");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGPIPE));
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
}

// Started in a window of a few cells: the program lives and ends as it should once the window
// is 80 x 25. Whether it then runs (the model at 80 x 25, shown top left) or reports the
// 40-column mode's out-of-range text (a narrow terminal gives that mode) depends on how the
// display mode is chosen; both end in order, with the terminal as it was.
TEST(Hostile, TinyTerminalFromTheStartEndsInOrder) {
    for (const ScreenSize tiny : {ScreenSize{1, 1}, ScreenSize{12, 3}}) {
        SCOPED_TRACE(std::to_string(tiny.width) + " x " + std::to_string(tiny.height));
        ProgramOptions options = program();
        options.size = tiny;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); }));
        terminal.settle(50ms);
        EXPECT_FALSE(terminal.process().exit_status()) << "ended on a tiny terminal without a key";
        terminal.resize({80, 25});
        terminal.settle(50ms);
        // A key leaves the splash screen, or the end prompt once its short pause is over; q quits.
        std::optional<ExitStatus> status;
        // (Tries for up to 30 s: the pause ends late on a loaded machine.)
        for (int tries = 0; tries < 150 && !status; ++tries) {
            terminal.type("x");
            terminal.settle(20ms);
            terminal.type("q");
            status = terminal.wait_exit(200ms);
        }
        // The display mode is the PC's 80 x 25 whatever the window's size at start.
        EXPECT_EQ(status, ExitStatus::exited(0)) << terminal.picture();
        expect_terminal_restored(terminal);
    }
}

// Begun at 80 x 25, the display mode is the same whichever way it is chosen: the program is
// usable again once the window has grown back.
TEST(Hostile, ShrinkingToAFewCellsMidRunAndGrowingBackRepaintsAll) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.resize({12, 3});
    terminal.settle(30ms);
    terminal.key(VTERM_KEY_DOWN);
    terminal.resize({1, 1});
    terminal.settle(30ms);
    terminal.resize({80, 25});
    terminal.blank();
    EXPECT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    EXPECT_TRUE(terminal.wait_for_text(6, 10, shown::entry_2)) << terminal.picture();
    EXPECT_TRUE(bar_on(terminal, 2)) << terminal.picture();
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

TEST(Hostile, NoTermVariableStillRunsAndRestores) {
    ProgramOptions options = program();
    options.unset("TERM");
    PtyTerminal terminal(options);
    reach_menu(terminal);
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(5, 31, shown::rights, 0ms)) << terminal.picture();
    expect_terminal_restored(terminal);
}

TEST(Hostile, LocaleThatIsNotUtf8ChangesNothing) {
    // The terminal speaks UTF-8 whatever the locale says; the program does not ask it.
    ProgramOptions options = program();
    options.set("LANG", "ru_RU.KOI8-R").set("LC_ALL", "C").set("LC_CTYPE", "POSIX");
    PtyTerminal terminal(options);
    reach_menu(terminal);
    EXPECT_TRUE(terminal.wait_for_text(5, 10, shown::entry_1, 0ms)) << terminal.picture();
    terminal.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
    // A Cyrillic letter typed in UTF-8 is one key and one cell.
    terminal.type("ж");
    EXPECT_TRUE(terminal.wait_for_text(2, 47, "ж")) << terminal.picture();
    terminal.key(VTERM_KEY_BACKSPACE);
    terminal.type("0");
    terminal.key(VTERM_KEY_ENTER);
    EXPECT_TRUE(terminal.wait_until([&] { return shows(terminal, "273.16"); })) << terminal.picture();
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

TEST(Hostile, TenThousandPastedKeysFillTheLineAndNoMore) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
    // Sent in pieces, the screen taken in between, so neither side of the terminal fills up.
    terminal.send("\x1b[200~");
    for (int i = 0; i < 20; ++i) {
        terminal.send(std::string(500, '0'));
        terminal.settle(2ms);
    }
    terminal.send("\x1b[201~");
    // Keys that come together go in by groups of 16, and a group that would pass 255 bytes is
    // refused whole with a bell; a bell waits for the start-up tune to end.
    const int prompt = columns(shown::prompt(Scale::celsius));
    // The cells after the prompt: the line, then blanks.
    const auto after_prompt = [&] {
        std::string cells = terminal.text(2, prompt + 1, 80 - prompt);
        for (int row = 3; row <= 7; ++row) cells += terminal.text(row, 1, 80);
        return cells;
    };
    const auto zeros = [&] { return after_prompt().find_first_not_of('0'); };
    ASSERT_TRUE(terminal.wait_until([&] { return zeros() >= 240; }, 15s)) << terminal.picture();
    terminal.settle(100ms);
    const std::string cells = after_prompt();
    EXPECT_LE(zeros(), 255u) << "the line holds 255 bytes at most";
    EXPECT_EQ(cells.find_first_not_of(' ', zeros()), std::string::npos) << terminal.picture();
    terminal.key(VTERM_KEY_ENTER);
    EXPECT_TRUE(terminal.wait_until([&] { return shows(terminal, "273.16"); }, 15s)) << terminal.picture();
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(15s), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

TEST(Hostile, RandomBytesFromAPipeEndTheRunCleanly) {
    // Keys at the terminal answer every wait for a key press; the pipe's end ends the run.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Pipe keys;
        ProgramOptions options = program();
        options.stdin_fd = keys.fds[0];
        PtyTerminal terminal(options);
        keys.close_read();
        const std::string bytes = random_bytes(random, 4096);
        ASSERT_EQ(::write(keys.fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        keys.close_write();
        ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()) || terminal.process().exit_status(); }));
        std::optional<ExitStatus> status;
        for (int i = 0; i < 200 && !(status = terminal.process().exit_status()); ++i) {
            terminal.type("x");
            terminal.settle(10ms);
        }
        ASSERT_TRUE(status) << "still running: " << terminal.picture();
        terminal.settle(10ms);
        EXPECT_TRUE(*status == ExitStatus::exited(0) || *status == ExitStatus::exited(255)) << to_string(*status);
        expect_terminal_restored(terminal);
    }
}

TEST(Hostile, RandomBytesTypedAtTheTerminal) {
    // Whatever arrives, the program runs on or ends normally; a signal then ends it cleanly.
    // Typing stops once the program has given the terminal back: there the signal keys would
    // reach the test's own session (in raw mode they are keys, as Ends.SignalKeysAreKeysInRawMode
    // shows, so the random bytes leave them out).
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        PtyTerminal terminal(program());
        reach_splash(terminal);
        for (int i = 0; i < 64 && raw_mode(terminal.process()); ++i) {
            std::string bytes = random_bytes(random, 64);
            for (char& c : bytes)
                if (c == '\x03' || c == '\x1a' || c == '\x1c') c = '\x7f';
            terminal.send(bytes);
            terminal.settle(2ms);
        }
        terminal.settle(50ms);
        if (!terminal.process().exit_status()) terminal.process().signal(SIGTERM);
        const auto status = terminal.wait_exit();
        ASSERT_TRUE(status) << "still running: " << terminal.picture();
        EXPECT_TRUE(*status == ExitStatus::killed_by(SIGTERM) || *status == ExitStatus::exited(0) ||
                    *status == ExitStatus::exited(255))
            << to_string(*status);
        EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
        EXPECT_TRUE(terminal.cursor().visible);
    }
}

TEST(Hostile, EverySignalThatEndsAProcessDuringLineEntry) {
    // In insert mode, with a text typed: the cursor is shown in the block shape when it comes.
    std::vector<int> signals{SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                             SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                             SIGIO, SIGPWR, SIGSYS};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal terminal(program());
        reach_menu(terminal);
        terminal.key(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
        terminal.type("12");
        terminal.key(VTERM_KEY_INS);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().visible && terminal.cursor().column == 49; }));
        terminal.process().signal(sig);
        const auto status = terminal.wait_exit();
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, ExitStatus::killed_by(sig));
        expect_terminal_restored(terminal);
        EXPECT_EQ(terminal.cell(2, 47).text, "1") << "the text stays on the screen";
    }
}

// A storm of stops with the terminal answering the keyboard protocol's query, so that each
// stop's restore flushes the keys waiting: the program comes back raw every time, taking keys.
// A run is frozen when it is not raw and taking q within the deadline after the storm.
TEST(Hostile, AStormOfStopsWithTheKeyboardProtocolNeverFreezesTheProgram) {
    constexpr int runs = 20;
    int frozen = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        PtyTerminal terminal(program());
        terminal.answer_keyboard_query(true);
        reach_menu(terminal);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("\x1b[>3u") != std::string::npos; }));
        for (int i = 0; i < 1000; ++i) {
            terminal.process().signal(SIGTSTP);
            std::this_thread::sleep_for(500us);
            terminal.process().signal(SIGCONT);
            std::this_thread::sleep_for(500us);
            if (i % 10 == 0) terminal.key(VTERM_KEY_DOWN);
            // What it draws is taken as it comes, as a terminal does.
            if (i % 10 == 5) terminal.settle(0ms);
        }
        // A stop whose SIGCONT came while its handler was still giving the terminal back stays
        // stopped: continued as a shell's fg would.
        const bool back = terminal.wait_until(
            [&] {
                if (terminal.process().stopped()) terminal.process().signal(SIGCONT);
                return raw_mode(terminal.process());
            },
            20s);
        terminal.type("q");
        const auto status = terminal.wait_exit(20s);
        const bool ended = status == ExitStatus::exited(0);
        if (!back || !ended) {
            ++frozen;
            ADD_FAILURE() << "frozen: " << (back ? "raw" : "cooked") << ", " << (status ? to_string(*status) : "running")
                          << "\n" << terminal.picture();
            terminal.process().signal(SIGKILL);
            terminal.wait_exit();
            continue;
        }
        expect_terminal_restored(terminal);
    }
    EXPECT_EQ(frozen, 0) << "of " << runs << " runs";
}

}  // namespace
}  // namespace kx590::test
