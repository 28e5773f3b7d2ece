// The ends that a typed value can bring: run-time error reports and the break keys, each with
// the end prompt on the terminal, its status, and the terminal given back.
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) out += part;
    return out;
}

// "Overflow in module KX590    at address 0001:0070": the place is the failing statement's.
std::regex report_line(std::string_view message) {
    return std::regex(cat({"^", message, " in module KX590    at address [0-9A-F]{4}:[0-9A-F]{4}$"}));
}

TEST(ErrorEnds, ReportThenTheEndPromptThenOneKey) {
    struct Case {
        int entry;
        std::string_view typed;
        std::string_view message;
    };
    constexpr Case cases[] = {
        {1, "1e39", "Overflow"},       // too large for a single when stored
        {3, "1e400", "Overflow"},      // beyond the double range: the parser's own test
        {7, "1.5%", "Type mismatch"},  // % cannot hold 1.5
        {2, "3e38", "Overflow"},       // the value fits, its Fahrenheit result does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PtyTerminal terminal(program());
        reach_menu(terminal);
        start_conversion(terminal, 1, c.entry);
        // A key typed ahead of the end prompt is discarded.
        enter_value(terminal, c.typed);
        terminal.type("z");
        ASSERT_TRUE(terminal.wait_for_text(6, 1, shown::end_prompt)) << terminal.picture();
        const auto prompt_seen = Clock::now();
        // A key during the prompt's short pause (about 100 ms) is discarded too; only a key sent
        // well inside it shows that.
        terminal.type("w");
        const bool inside_pause = Clock::now() - prompt_seen < 40ms;

        // The line of the typed value stays; the report starts with a line end of its own, so
        // it stands one row lower, in the colours already there; no result line.
        EXPECT_EQ(terminal.row_text(2), cat({shown::prompt(menu_entry(c.entry).from), c.typed}));
        EXPECT_EQ(terminal.row_text(3), "");
        EXPECT_TRUE(std::regex_match(terminal.row_text(4), report_line(c.message))) << terminal.row_text(4);
        EXPECT_EQ(terminal.cell(4, 1).foreground, 7);
        EXPECT_EQ(terminal.cell(4, 1).background, 0);
        EXPECT_EQ(terminal.row_text(5), "");
        EXPECT_EQ(terminal.row_text(6), shown::end_prompt);

        if (inside_pause) {
            EXPECT_FALSE(terminal.wait_exit(300ms)) << "a key from before the end of the pause counted";
        }
        // One key ends the run; a key of two codes counts as one.
        terminal.key(VTERM_KEY_UP);
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(255));
        expect_terminal_restored(terminal);
        // The end prompt's line end leaves the shell's prompt below it.
        EXPECT_EQ(terminal.cursor().row, 7);
        EXPECT_EQ(terminal.cursor().column, 1);
        EXPECT_EQ(terminal.row_text(7), "");
    }
}

TEST(ErrorEnds, BreakKeysAfterTypingTwelve) {
    const struct {
        const char* key;
        bool keyboard_protocol;
        std::string_view bytes;
    } cases[] = {
        {"Ctrl+C", false, "\x03"},
        // Ctrl+Pause, as a terminal with the keyboard protocol reports it.
        {"Ctrl+Break", true, "\x1b[57362;5u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PtyTerminal terminal(program());
        terminal.answer_keyboard_query(c.keyboard_protocol);
        reach_menu(terminal);
        start_conversion(terminal, 1, 1);
        const std::string_view prompt = shown::prompt(Scale::celsius);
        terminal.type("12");
        // The break moves the cursor to the end of the text first.
        terminal.key(VTERM_KEY_HOME);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().column == columns(prompt) + 1 &&
                                                      terminal.text(2, columns(prompt) + 1, 2) == "12"; }))
            << terminal.picture();
        terminal.send(c.bytes);
        ASSERT_TRUE(terminal.wait_for_text(3, 1, shown::end_prompt)) << terminal.picture();
        EXPECT_EQ(terminal.row_text(2), cat({prompt, "12", shown::break_notice}));
        EXPECT_EQ(terminal.row_text(3), shown::end_prompt);

        terminal.settle(150ms);
        terminal.type("x");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        expect_terminal_restored(terminal);
        EXPECT_EQ(terminal.cursor().row, 4);
        EXPECT_EQ(terminal.cursor().column, 1);
    }
}

// Standard output into a file, keys from the terminal: the report goes into the file, the end
// prompt is left out (it needs both ends on the terminal), and the terminal is never drawn on.
TEST(ErrorEnds, ReportIntoRedirectedOutputWithoutEndPrompt) {
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    ProgramOptions options = program();
    options.stdout_fd = output[1];
    PtyTerminal terminal(options);
    close(output[1]);
    ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); }));
    // The splash key, Enter on entry 1, the value: all typed ahead.
    terminal.type("x\r1e39\r");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(255));
    std::string text;
    char bytes[4096];
    for (ssize_t n; (n = read(output[0], bytes, sizeof bytes)) > 0;) text.append(bytes, static_cast<std::size_t>(n));
    close(output[0]);

    const std::string entry_line = cat({shown::prompt(Scale::celsius), "1e39\r\n"});
    const auto at = text.find(entry_line);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string after = text.substr(at + entry_line.size());
    EXPECT_TRUE(std::regex_match(after, std::regex("\r\nOverflow in module KX590    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << after;
    EXPECT_EQ(terminal.transcript(), "");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
}

// No terminal at all: the ends of a line entry fed from a pipe, none with the end prompt.
TEST(ErrorEnds, PipedInputEndsInTheEntry) {
    const std::string prompt(shown::prompt(Scale::celsius));
    const struct {
        std::string_view input;
        std::string tail;  // what follows the prompt and the typed text, as a pattern
        ExitStatus status;
    } cases[] = {
        // The input runs out in the middle of the line.
        {"x\r12", "12\r\nInput past end of file in module KX590    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n",
         ExitStatus::exited(255)},
        // Byte 3 breaks as Ctrl+C does.
        {"x\r12\x03", "12\\*Break\\*", ExitStatus::exited(0)},
        {"x\r1.5%\r", "1\\.5%\r\n\r\nType mismatch in module KX590    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n",
         ExitStatus::exited(255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        const PipedRun run = run_without_terminal(program(), c.input);
        EXPECT_EQ(run.status, c.status);
        const auto at = run.output.find(prompt);
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_TRUE(std::regex_match(run.output.substr(at + prompt.size()), std::regex(c.tail)))
            << testing::PrintToString(run.output.substr(at));
    }
}

}  // namespace
}  // namespace kx590::test
