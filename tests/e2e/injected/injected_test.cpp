// Faults no outside action can place exactly, put into the real program by the shim in shim/:
// a stop at the moment the terminal's modes change or just before a read of the terminal, modes
// the terminal refuses, a thread the system refuses, a stack that overflows on the sound thread.
#include <signal.h>

#include <fstream>

#include "tests/e2e/e2e.hpp"
#include "tests/support/temp_files.hpp"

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

enum class Wait { menu, prompt, result };

// The stop comes between the poll that saw a key and the read of it, on a terminal with the
// keyboard protocol: the stop's restore flushes the key away, so the read finds nothing. The
// program must go back to its poll, which sees the return from the stop.
TEST(InjectedStop, AStopJustBeforeAReadComesBackRawRepaintedAndTakingKeys) {
    for (const Wait wait : {Wait::menu, Wait::prompt, Wait::result}) {
        SCOPED_TRACE(wait == Wait::menu ? "menu" : wait == Wait::prompt ? "prompt" : "result wait");
        TempDir dir;
        const std::string trigger = (dir.path / "stop").string();
        ProgramOptions options = shimmed();
        options.set("KX590_SHIM_TSTP_READ", trigger);
        PtyTerminal terminal(options);
        terminal.answer_keyboard_query(true);
        reach_menu(terminal);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("\x1b[>3u") != std::string::npos; }))
            << "keyboard protocol not switched on";
        if (wait != Wait::menu) start_conversion(terminal, 1, 1);
        if (wait == Wait::result) {
            enter_value(terminal, "0");
            ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("\x1b[=27;1u") != std::string::npos; }));
        }
        std::ofstream(trigger).put('!');
        // The key the stop's flush takes away.
        if (wait == Wait::menu) terminal.key(VTERM_KEY_DOWN);
        if (wait == Wait::prompt) terminal.type("5");
        if (wait == Wait::result) terminal.send("\x1b[120u");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.process().stopped(); })) << terminal.picture();
        terminal.settle(20ms);
        EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
        terminal.blank();
        terminal.process().signal(SIGCONT);

        // Raw again and repainted, then taking keys.
        ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); })) << "left cooked";
        if (wait == Wait::menu) {
            ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
            terminal.key(VTERM_KEY_DOWN);
            EXPECT_TRUE(bar_on(terminal, 2)) << terminal.picture();
        } else if (wait == Wait::prompt) {
            ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
            terminal.type("7");
            EXPECT_TRUE(terminal.wait_until([&] { return terminal.row_text(2).ends_with("7"); })) << terminal.picture();
        } else {
            ASSERT_TRUE(terminal.wait_for_text(5, 1, shown::label(Scale::kelvin))) << terminal.picture();
            terminal.send("\x1b[120u");
            EXPECT_TRUE(terminal.wait_for_text(2, 1, shown::again_question)) << terminal.picture();
        }
        EXPECT_TRUE(raw_mode(terminal.process()));
        EXPECT_EQ(terminal.transcript().find("^["), std::string::npos) << "keys echoed";
        terminal.process().signal(SIGTERM);
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGTERM));
        expect_terminal_restored(terminal);
    }
}

// The terminal refuses raw mode at the start: nothing is drawn on a cooked terminal, one line
// says why. Refused at the end, the restore is tried again; refused twice, it is said. Refused
// on the return from a stop, it is tried again; refused twice, the run ends there, said.
TEST(InjectedModes, ARefusedModeChangeIsSaid) {
    {
        SCOPED_TRACE("at the start");
        ProgramOptions options = shimmed();
        options.set("KX590_SHIM_REFUSE_TCSETATTR", "1");
        PtyTerminal terminal(options);
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
        EXPECT_EQ(terminal.transcript(), "kx590: the terminal cannot be put in raw mode: Input/output error\r\n");
        EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
    }
    for (const int refusals : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "the restore refused " << refusals << " times");
        ProgramOptions options = shimmed();
        options.set("KX590_SHIM_REFUSE_TCSETATTR", "2").set("KX590_SHIM_REFUSALS", std::to_string(refusals));
        PtyTerminal terminal(options);
        reach_menu(terminal);
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        const std::string& out = terminal.transcript();
        constexpr std::string_view said = "kx590: the terminal's modes could not be given back; 'stty sane' mends them";
        if (refusals == 1) {
            EXPECT_EQ(out.find(said), std::string::npos);
            expect_terminal_restored(terminal);
        } else {
            // After the bytes that give the terminal back, on a line of its own.
            EXPECT_GT(out.find(said), out.rfind("\x1b[?25h")) << out;
            EXPECT_TRUE(raw_mode(terminal.process()));
        }
    }
    // The third tcsetattr takes raw mode again after a stop (the second gave the modes back).
    for (const int refusals : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "raw mode after a stop refused " << refusals << " times");
        ProgramOptions options = shimmed();
        options.set("KX590_SHIM_REFUSE_TCSETATTR", "3").set("KX590_SHIM_REFUSALS", std::to_string(refusals));
        PtyTerminal terminal(options);
        reach_menu(terminal);
        terminal.process().signal(SIGTSTP);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.process().stopped(); }));
        // The stop's restore, written before the stop, ends with the cursor shown: all of it read.
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().ends_with("\x1b[?25h"); })) << terminal.picture();
        const std::size_t drawn = terminal.transcript().size();
        terminal.process().signal(SIGCONT);
        if (refusals == 1) {
            ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); })) << terminal.picture();
            terminal.key(VTERM_KEY_DOWN);
            EXPECT_TRUE(bar_on(terminal, 2)) << terminal.picture();
            terminal.type("q");
            EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
            expect_terminal_restored(terminal);
        } else {
            // Nothing more is drawn on the cooked terminal; one line says why.
            EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
            EXPECT_EQ(terminal.transcript().substr(drawn),
                      "kx590: the terminal cannot be put back in raw mode after the stop: Input/output error\r\n");
            EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
        }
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
