// Faults no outside action can place exactly, put into the real program by the shim in shim/:
// a stop at the moment the terminal's modes change, a thread the system refuses, a stack that
// overflows on the sound thread.
#include <signal.h>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

ProgramOptions shimmed() {
    ProgramOptions options = program();
    options.set("LD_PRELOAD", KX590_FAULT_SHIM);
    return options;
}

bool shows(const PtyTerminal& terminal, std::string_view text) { return terminal.picture().find(text) != std::string::npos; }

// Entering raw mode at start (the first tcsetattr) and again after a stop (the third: the
// second gives the modes back for the stop).
TEST(InjectedStop, AStopJustBeforeOrAfterAModeChangeLeavesNothingUnrecorded) {
    for (const int at : {1, 3})
        for (const char* when : {"before", "after"}) {
            SCOPED_TRACE(testing::Message() << "tcsetattr " << at << ", " << when);
            ProgramOptions options = shimmed();
            options.set("KX590_SHIM_TSTP_AT", std::to_string(at)).set("KX590_SHIM_TSTP_WHEN", when);
            PtyTerminal terminal(options);
            if (at == 3) {
                reach_menu(terminal);
                terminal.process().signal(SIGTSTP);
                ASSERT_TRUE(terminal.wait_until([&] { return terminal.process().stopped(); }));
                terminal.process().signal(SIGCONT);
            }
            // The shim's stop: the terminal is the shell's meanwhile.
            ASSERT_TRUE(terminal.wait_until([&] { return terminal.process().stopped(); })) << terminal.picture();
            terminal.settle(20ms);
            EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
            terminal.process().signal(SIGCONT);

            // Keys work: the terminal is raw again.
            if (at == 1) {
                reach_menu(terminal);
            } else {
                ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
                terminal.key(VTERM_KEY_DOWN);
                EXPECT_TRUE(bar_on(terminal, 2)) << terminal.picture();
            }
            EXPECT_TRUE(raw_mode(terminal.process()));
            terminal.type("q");
            EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
            expect_terminal_restored(terminal);
        }
}

TEST(InjectedNoThread, WithoutASoundThreadTheTuneAndTheBellGoOnAsWithoutADevice) {
    for (const char* audio : {"default"}) {
        SCOPED_TRACE(audio);
        ProgramOptions options = shimmed();
        options.set("KX590_SHIM_NO_THREADS", "1").set("KX590_AUDIO", audio);
        PtyTerminal terminal(options);
        reach_menu(terminal);
        terminal.key(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
        // The 256th digit does not fit: the bell, once the start-up tune has ended.
        for (int i = 0; i < 16; ++i) {
            terminal.type(std::string(16, '0'));
            terminal.settle(5ms);
        }
        terminal.key(VTERM_KEY_ENTER);
        EXPECT_TRUE(terminal.wait_until([&] { return shows(terminal, "273.16"); }, 15s)) << terminal.picture();
        EXPECT_NE(terminal.transcript().find('\a'), std::string::npos) << "the bell rang";
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        expect_terminal_restored(terminal);
    }
}

TEST(InjectedOverflow, AStackOverflowOnTheSoundThreadGivesTheTerminalBack) {
    ProgramOptions options = shimmed();
    // The sound library is loaded on the sound thread: its load overflows the stack there.
    options.set("KX590_SHIM_OVERFLOW", "libasound").set("KX590_AUDIO", "default");
    PtyTerminal terminal(options);
    const auto status = terminal.wait_exit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, ExitStatus::killed_by(SIGSEGV));
    expect_terminal_restored(terminal);
}

}  // namespace
}  // namespace kx590::test
