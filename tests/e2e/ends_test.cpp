// Every way the program can be ended from outside leaves the terminal as the shell needs it.
#include <signal.h>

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

}  // namespace
}  // namespace kx590::test
