// Standard input and output redirected: the bytes of a pipe are the keys, and a redirected
// output gets the screen's text while the terminal is left undrawn.
#include <fcntl.h>
#include <unistd.h>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

TEST(Redirection, KeysFromAPipeRunTheFlowOnTheTerminal) {
    Pipe keys;
    ProgramOptions options = program();
    options.stdin_fd = keys.fds[0];
    PtyTerminal terminal(options);
    keys.close_read();
    keys.write_all("xq");
    keys.close_write();
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(5, 31, shown::rights, 0ms)) << terminal.picture();
    expect_terminal_restored(terminal);
}

TEST(Redirection, EndOfPipedKeysInTheMenuEndsQuietly) {
    Pipe keys;
    ProgramOptions options = program();
    options.stdin_fd = keys.fds[0];
    PtyTerminal terminal(options);
    keys.close_read();
    keys.write_all("x");
    keys.close_write();
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint, 0ms)) << terminal.picture();
    expect_terminal_restored(terminal);
}

TEST(Redirection, RedirectedOutputDrawsNothingOnTheTerminal) {
    Pipe output;
    ProgramOptions options = program();
    options.stdout_fd = output.fds[1];
    PtyTerminal terminal(options);
    output.close_write();
    // Keys typed before raw mode would be echoed by the terminal itself.
    ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); }));
    terminal.type("xq");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(terminal.transcript(), "");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));

    const std::string text = output.read_all();
    for (const auto expected : {shown::title, shown::about_1, shown::press_any_key, shown::menu_hint, shown::rights})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_NE(text.find(std::string(shown::greeting) + "\r\n"), std::string::npos) << "line ends are CR LF";
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no terminal sequences in the output";
}

TEST(Redirection, NoTerminalAtAll) {
    const PipedRun run = run_without_terminal(program(), "xq");
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    EXPECT_NE(run.output.find(std::string(shown::rights)), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

TEST(Redirection, Utf8LettersFromAPipeAreCodePage866Keys) {
    // A Cyrillic letter at the splash is any key; in the menu it is not q.
    const PipedRun run = run_without_terminal(program(), "йй\xd0");
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    EXPECT_NE(run.output.find(std::string(shown::menu_hint)), std::string::npos);
    EXPECT_EQ(run.output.find(std::string(shown::rights)), std::string::npos);
}

}  // namespace
}  // namespace kx590::test
