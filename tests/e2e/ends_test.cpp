// Every way the program can be ended from outside leaves the terminal as the shell needs it.
#include <signal.h>

#include <regex>
#include <vector>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

TEST(Ends, EachEndingSignalRestoresTheTerminalAndKillsWithThatSignal) {
    // SIGINT and SIGQUIT only come from another process: their keys are plain keys in raw mode.
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal terminal(program());
        reach_menu(terminal);
        terminal.process().signal(sig);
        const auto status = terminal.wait_exit();
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, ExitStatus::killed_by(sig));
        expect_terminal_restored(terminal);
        // The cursor comes back where the model left it: below the key hint.
        EXPECT_EQ(terminal.cursor().row, 20);
        EXPECT_EQ(terminal.cursor().column, 1);
    }
}

TEST(Ends, SignalKeysAreKeysInRawMode) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.type("c", VTERM_MOD_CTRL);
    terminal.type("z", VTERM_MOD_CTRL);
    terminal.type("\\", VTERM_MOD_CTRL);
    terminal.settle();
    EXPECT_FALSE(terminal.process().exit_status());
    EXPECT_FALSE(terminal.process().stopped());
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
}

TEST(Ends, StopGivesTheTerminalBackAndContinueRepaintsEverything) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.process().signal(SIGTSTP);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.process().stopped(); }));
    terminal.settle(20ms);
    expect_terminal_restored(terminal);

    // Whatever the shell drew meanwhile is painted over.
    terminal.blank();
    terminal.process().signal(SIGCONT);
    EXPECT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    EXPECT_TRUE(terminal.wait_for_text(5, 10, shown::entry_1));
    EXPECT_EQ(terminal.cell(5, 10).background, 7);
    EXPECT_TRUE(raw_mode(terminal.process()));
    EXPECT_FALSE(terminal.cursor().visible);

    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

TEST(Ends, ClosedTerminalEndsAsAHangup) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    terminal.process().close_terminal();
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGHUP));
}

TEST(Ends, ClosedStandardOutputEndsWithSigpipeAndRestoresTheTerminal) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    ProgramOptions options = program();
    options.stdout_fd = pipe_fds[1];
    PtyTerminal terminal(options);
    close(pipe_fds[1]);
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGPIPE));
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
    // Standard output is not the terminal: nothing was drawn on it.
    EXPECT_EQ(terminal.transcript(), "");
}

TEST(Ends, KeyboardProtocolIsPoppedAtEveryEnd) {
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGTERM" : "q");
        PtyTerminal terminal(program());
        terminal.answer_keyboard_query(true);
        reach_splash(terminal);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("\x1b[>") != std::string::npos; }));
        if (by_signal) {
            terminal.process().signal(SIGTERM);
        } else {
            // Keys now come as the protocol's codes: x, then q.
            terminal.send("\x1b[120u");
            ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
            terminal.send("\x1b[113u");
        }
        const auto status = terminal.wait_exit();
        EXPECT_EQ(status, by_signal ? ExitStatus::killed_by(SIGTERM) : ExitStatus::exited(0));
        const std::string& out = terminal.transcript();
        EXPECT_GT(out.rfind("\x1b[<u"), out.find("\x1b[>"));
        expect_terminal_restored(terminal);
    }
}

// The keyboard protocol's flags in force once the terminal has taken `bytes`: pushes, sets and
// pops replayed on its stack as a terminal keeps it.
int keyboard_flags(std::string_view bytes) {
    std::vector<int> stack{0};
    const std::regex sequence(R"(\x1b\[([<=>])(\d*)(?:;(\d+))?u)");
    const std::string text(bytes);
    for (std::sregex_iterator it(text.begin(), text.end(), sequence), end; it != end; ++it) {
        const char kind = (*it)[1].str()[0];
        const int n = (*it)[2].length() > 0 ? std::stoi((*it)[2].str()) : (kind == '<' ? 1 : 0);
        const int mode = (*it)[3].length() > 0 ? std::stoi((*it)[3].str()) : 1;
        if (kind == '>') stack.push_back(n);
        if (kind == '<')
            for (int i = 0; i < n && stack.size() > 1; ++i) stack.pop_back();
        if (kind == '=') stack.back() = mode == 1 ? n : mode == 2 ? stack.back() | n : stack.back() & ~n;
    }
    return stack.back();
}

constexpr int every_key_as_a_code = 8;

// Keys pressed alone need every key as an escape code, which would leave a shell after a kill
// unable to read even Enter: that level holds only while the program waits for any key.
TEST(Ends, EveryKeyAsACodeOnlyWhileWaitingForAnyKeySoAKillLeavesPlainKeys) {
    PtyTerminal terminal(program());
    terminal.answer_keyboard_query(true);
    const auto flags = [&] { return keyboard_flags(terminal.transcript()); };
    reach_splash(terminal);
    ASSERT_TRUE(terminal.wait_until([&] { return flags() != 0; })) << "keyboard protocol not switched on";
    EXPECT_EQ(flags(), 3);
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    // The result screen waits for any key: Shift alone ends the wait, and nothing else does.
    start_conversion(terminal, 1, 1);
    EXPECT_EQ(flags(), 3);
    enter_value(terminal, "0");
    ASSERT_TRUE(terminal.wait_until([&] { return flags() == 27; })) << flags();
    terminal.send("\x1b[57441;2u");
    ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::again_question)) << terminal.picture();
    ASSERT_TRUE(terminal.wait_until([&] { return flags() == 3; })) << flags();
    terminal.type("y");
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    terminal.settle(50ms);

    terminal.process().signal(SIGKILL);
    ASSERT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGKILL));
    EXPECT_EQ(flags() & every_key_as_a_code, 0) << "left after the kill: " << flags();
}

}  // namespace
}  // namespace kx590::test
