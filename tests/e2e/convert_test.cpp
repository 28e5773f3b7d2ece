// kx590 --convert through pipes and files: results on standard output, one line per input line,
// refusals on standard error with their status, each result as soon as its line is read, whole
// lines at an end signal, and no terminal touched.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e.hpp"
#include "terminal/utf8.hpp"
#include "tests/support/temp_files.hpp"

namespace kx590::test {
namespace {

// Starts the built program as a child process and compares its output bytes, error lines and exit
// status with exact expected ones. Most tests go through convert(), which keeps standard input and
// both outputs in files; it shows what was written but not when. Tests about timing, signals or a
// terminal start the child themselves or through PipedProcess and PtyTerminal, and wait for a
// piece of output with read_until or wait_until before they take the next step. Expected numbers
// follow the program's own constants, such as 273.16 between Celsius and Kelvin.
struct Converted {
    // Empty when the child had not ended in time and was killed; it then equals no ExitStatus, so
    // a hang fails the status check.
    std::optional<ExitStatus> status;
    std::string out;
    std::string err;
};

// The program with standard input from `input` and its two outputs in files, with no
// controlling terminal. `stdout_path` replaces the output file (/dev/full, say).
Converted convert(std::vector<std::string> arguments, std::string_view input = "",
                  std::vector<std::string> environment = {"TERM=xterm", "KX590_AUDIO=none"},
                  const char* stdout_path = nullptr) {
    TempDir dir;
    const auto in_path = dir.path / "in", out_path = dir.path / "out", err_path = dir.path / "err";
    // The temporary stream is destroyed at the end of this statement, so the input is flushed and
    // closed before the child opens it; binary mode keeps CR, zero and BOM bytes as given.
    std::ofstream(in_path, std::ios::binary) << input;
    std::vector<std::string> args{KX590_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // execve takes arrays of pointers that end with a null one. They point into the strings of
    // args and environment, so neither vector may change from here on.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // These entries are the child's whole environment: a NO87 or KX590_LANG set where the tests
    // run does not reach it.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A forked child leads no process group, so setsid succeeds, and the new session has no
        // controlling terminal to open through /dev/tty.
        setsid();
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(stdout_path ? stdout_path : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    Converted c;
    int status = 0;
    // Polls about once a millisecond for some 30 seconds; with WNOHANG a child that hangs cannot
    // hang the test.
    for (int waited = 0; waited < 30000; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            c.status = ExitStatus::from_wait(status);
            break;
        }
        usleep(1000);
    }
    // SIGKILL cannot be caught, so the blocking waitpid returns and leaves no zombie. c.status
    // stays empty on purpose.
    if (!c.status) kill(child, SIGKILL), waitpid(child, &status, 0);
    c.out = slurp(out_path);
    c.err = slurp(err_path);
    return c;
}

TEST(Convert, ValuesFromTheCommandLineOneResultALine) {
    const Converted c = convert({"-c", "C", "F", "36.6", "-40", "100"});
    EXPECT_EQ(c.status, ExitStatus::exited(0));
    EXPECT_EQ(c.out, "97.88\n-40\n212\n");
    EXPECT_EQ(c.err, "");
    // Values starting with "-" are values, "--" before the scales ends the options.
    EXPECT_EQ(convert({"--convert", "--", "F", "C", "-40", "-459.67"}).out, "-40\n-273.15\n");
    // Scales may be named in words too: 373.16 - 273.16 = 100 degrees Celsius, and 100 * 0.8 = 80.
    EXPECT_EQ(convert({"-c", "kelvin", "Réaumur", "373.16"}).out, "80\n");
}

TEST(Convert, AFilterOverLfAndCrLfLines) {
    // Empty and blank lines are no errors: each gives an empty line and the status stays 0. The
    // last value has no line end, yet its result gets one.
    const Converted lf = convert({"-c", "C", "K"}, "0\n36.6\n\n  \n-273.16\n100");
    EXPECT_EQ(lf.status, ExitStatus::exited(0));
    EXPECT_EQ(lf.out, "273.16\n309.76\n\n\n0\n373.16\n");
    const Converted crlf = convert({"-c", "C", "K"}, "0\r\n36.6\r\n\r\n  \r\n-273.16\r\n");
    // The CR LF input lacks the final 100, so the LF run's output is cut before 373.16. Results
    // end in LF alone for both kinds of input.
    EXPECT_EQ(crlf.out, lf.out.substr(0, lf.out.rfind("373.16")));
    EXPECT_EQ(crlf.err, "");
    // Many lines, across the reads' chunks.
    std::string many, expected;
    // 150,000 bytes in lines of five. With reads of 4096 bytes, say, the boundary moves one byte
    // along the line each time (4096 = 5 * 819 + 1), so some fall between CR and LF; counting
    // those as two line ends would add empty lines.
    for (int i = 0; i < 30000; ++i) many += "212\r\n", expected += "100\n";
    const Converted big = convert({"-c", "F", "C"}, many);
    EXPECT_EQ(big.status, ExitStatus::exited(0));
    EXPECT_EQ(big.out, expected);
    EXPECT_EQ(convert({"-c", "F", "C"}, "").out, "");
}

TEST(Convert, EachWrongValueIsSaidWithItsLineAndTheRestConverted) {
    // 1e39 is itself beyond the single range, about 3.4e38; 2e38 is within it, but 2e38 * 1.8 =
    // 3.6e38 is not, hence the two different messages. The status is 1 even though other lines
    // were converted.
    const Converted c = convert({"-c", "C", "F"},
                                "36abc\n36.6\nabc\n1,2\n1e39\n2e38\n40000%\n\x1b[2J\n" + std::string(300, '7') + "\n-40\n");
    EXPECT_EQ(c.status, ExitStatus::exited(1));
    EXPECT_EQ(c.out, "\n97.88\n\n\n\n\n\n\n\n-40\n") << "one line for each input line";
    // Line numbers count the good lines as well. Control bytes in a quoted value are spelled out,
    // and the 300 digits are cut to 60 and three dots.
    EXPECT_EQ(c.err,
              "kx590: line 1: '36abc': characters after the number\n"
              "kx590: line 3: 'abc': not a number\n"
              "kx590: line 4: '1,2': more than one value (a comma)\n"
              "kx590: line 5: '1e39': beyond the range of a single-precision number\n"
              "kx590: line 6: '2e38': the result is beyond the range of a single-precision number\n"
              "kx590: line 7: '40000%': too large or not whole for its type character\n"
              "kx590: line 8: '\\x1B[2J': not a number\n"
              "kx590: line 9: '" + std::string(60, '7') + "...': longer than the 255 characters a value may have\n");
    // Unlike an empty input line, an empty argument is refused. Messages about arguments carry no
    // line number, and "36 6," is refused for its blank, which comes before the comma.
    const Converted args = convert({"-c", "C", "F", "36", "", "36 6,"});
    EXPECT_EQ(args.status, ExitStatus::exited(1));
    EXPECT_EQ(args.out, "96.8\n\n\n");
    EXPECT_EQ(args.err, "kx590: '': not a number\nkx590: '36 6,': more than one value (a blank between them)\n");
}

// The table of the filter's inputs through the real program: exact lines out, and the status.
TEST(Convert, InputsFromEveryPlatformGiveOneLineEach) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input, out;
        int status;
    };
    // The UTF-16 inputs need explicit lengths, 14 and 12 bytes, because a string built from a
    // literal alone ends at its first zero byte. The literals are split because a digit right
    // after "\0" or a hex escape would be read as part of it. A bare CR ends a line as well, and
    // with --tab a refused value keeps its own text and its tab.
    const Case cases[] = {
        {{"-c", "C", "K"}, "0\n\n36.6\n", "273.16\n\n309.76\n", 0},
        {{"-c", "C", "K"}, "0\nabc\n100\n", "273.16\n\n373.16\n", 1},
        {{"-c", "C", "K"}, "10 20\n", "\n", 1},
        {{"-c", "C", "K"}, "2024\t21.5\n", "\n", 1},
        {{"-c", "C", "K"}, "10\r20\r30\r", "283.16\n293.16\n303.16\n", 0},
        {{"-c", "C", "K"}, "10\r\n20\r\n", "283.16\n293.16\n", 0},
        {{"-c", "C", "K"}, "\xEF\xBB\xBF" "36.6\r\n", "309.76\n", 0},
        {{"-c", "C", "K"}, std::string("\xFF\xFE" "3\0" "6\0" ".\0" "6\0" "\r\0\n\0", 14), "309.76\n", 0},
        {{"-c", "C", "K"}, std::string("\xFE\xFF\0" "3\0" "6\0" ".\0" "6\0\n", 12), "309.76\n", 0},
        {{"-c", "RÉAUMUR", "C", "80"}, "", "100\n", 0},
        {{"-c", "C", "F", "--", "-40"}, "", "-40\n", 0},
        {{"-c", "--tab", "C", "F"}, "36.6\n\nx\n", "36.6\t97.88\n\t\nx\t\n", 1},
    };
    for (const Case& c : cases) {
        // Takes arguments[1], so a case needs at least two arguments.
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments.back() + " '" + printable(c.input) + "'");
        const Converted run = convert(c.arguments, c.input);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, ExitStatus::exited(c.status)) << run.err;
    }
}

// Takes what `fd` gives until `text` is among it; false when `deadline` passes first.
bool read_until(int fd, std::string& got, std::string_view text, std::chrono::milliseconds deadline = 10s) {
    // One deadline for the whole wait, not for each read. `got` keeps everything read so far, and
    // the search covers all of it, so a text that has already come is found at once.
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (got.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char bytes[4096];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        // At the end of the output or on an error the text can no longer come; `got` still holds
        // what did, for the failure message.
        if (n <= 0) return false;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(Convert, EachResultArrivesBeforeTheNextValueIsWritten) {
    // Through a pipe: the second value is written only once the first result has been read.
    ProgramOptions options = program();
    options.arguments = {"-c", "C", "K"};
    PipedProcess filter(options);
    std::string got;
    ASSERT_EQ(::write(filter.input(), "36.6\n", 5), 5);
    ASSERT_TRUE(read_until(filter.output(), got, "309.76\n")) << "the first result waited for more input: '" << got << "'";
    ASSERT_EQ(::write(filter.input(), "100\n", 4), 4);
    ASSERT_TRUE(read_until(filter.output(), got, "373.16\n")) << got;
    filter.close_input();
    EXPECT_EQ(filter.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(got, "309.76\n373.16\n");

    // Typed at a terminal: each value answered at its Enter, then Ctrl+D ends the input.
    ProgramOptions typed = program();
    typed.arguments = {"-c", "C", "K"};
    PtyTerminal terminal(typed);
    terminal.type("36.6");
    terminal.key(VTERM_KEY_ENTER);
    // The terminal turns the program's LF into CR LF. Typed keys are echoed into the same
    // transcript, so the wait looks for the result and its line end.
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("309.76\r\n") != std::string::npos; }))
        << terminal.transcript();
    terminal.type("100");
    terminal.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("373.16\r\n") != std::string::npos; }))
        << terminal.transcript();
    // Ctrl+D means end of input only at the start of a line, where the Enter before it has left
    // the terminal.
    terminal.send("\x04");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(terminal.transcript(), "36.6\r\n309.76\r\n100\r\n373.16\r\n");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
}

TEST(Convert, ABashCoprocessGetsEachAnswerBeforeItAsksAgain) {
    // `read -t` fails when the answer waits for more input; its deadline is generous, the
    // latency itself is a benchmark (bench/convert_mode.sh).
    const std::string script =
        "coproc K { \"$1\" -c C K; }\n"
        "for v in 36.6 -273.16 100; do\n"
        "  echo \"$v\" >&\"${K[1]}\"\n"
        "  read -r -t 10 r <&\"${K[0]}\" || { echo timeout; exit 3; }\n"
        "  echo \"$r\"\n"
        "done\n"
        "exec {K[1]}>&-\n"
        "wait \"$K_PID\"\n";
    ProgramOptions bash;
    bash.binary = "/bin/bash";
    // After -c and the script, bash takes the next word as $0, so the program's path is $1.
    bash.arguments = {"-c", script, "bash", KX590_BINARY};
    const PipedRun run = run_without_terminal(bash, "", 30s);
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    EXPECT_EQ(run.output, "309.76\n0\n373.16\n");
}

TEST(Convert, AnEndSignalIntoASlowPipeLeavesOnlyWholeRightLines) {
    TempDir dir;
    std::string values;
    // Over a megabyte of results, far more than a pipe holds by default, so the program is still
    // writing when the signal comes. Neighbouring values differ, from -1000.0 and -999.1 on, so a
    // skipped or repeated line shows.
    for (int i = 0; i < 200000; ++i) values += std::to_string(i % 2001 - 1000) + "." + std::to_string(i % 10) + "\n";
    std::ofstream(dir.path / "in", std::ios::binary) << values;
    const Converted all = convert({"-c", "C", "F"}, values);
    ASSERT_EQ(all.status, ExitStatus::exited(0));

    Pipe out;
    const pid_t child = fork();
    if (child == 0) {
        const int in = open((dir.path / "in").c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out.fds[1], 1);
        execl(KX590_BINARY, KX590_BINARY, "-c", "C", "F", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the test holds a writing end itself, reading would never come to the end of the
    // output.
    out.close_write();
    std::string got;
    // One line read first proves that the program has started and is writing; a signal before that
    // could leave nothing to check.
    ASSERT_TRUE(read_until(out.fds[0], got, "\n"));
    kill(child, SIGTERM);
    // The rest in small pieces, slower than the program writes them.
    for (;;) {
        pollfd p{out.fds[0], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0) << "no end of output after the signal";
        char bytes[512];
        const ssize_t n = ::read(out.fds[0], bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
        usleep(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(ExitStatus::from_wait(status), ExitStatus::killed_by(SIGTERM));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n') << "a line cut: '" << got.substr(got.rfind('\n') + 1) << "'";
    EXPECT_LT(got.size(), all.out.size()) << "the signal came after the end";
    // What came must be an exact beginning of the full run's output, so no line is wrong, missing
    // or doubled before the cut.
    EXPECT_EQ(all.out.compare(0, got.size(), got), 0) << "lines that are not the results of their input lines";
}

TEST(Convert, WrongScalesAreOneLineAndStatus2) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view says;
    };
    // What stands in a scale's place is read as a scale, even "-40". Names are compared by the
    // scale they mean, so "C" and "celsius" clash.
    const Case cases[] = {
        {{"-c"}, "--convert needs two scales"},
        {{"-c", "C"}, "--convert needs two scales"},
        {{"-c", "--", "C"}, "--convert needs two scales"},
        {{"-c", "X", "F", "1"}, "'X' is not a scale"},
        {{"-c", "C", "Rankine", "1"}, "'Rankine' is not a scale"},
        {{"-c", "C", "celsius", "1"}, "'C' and 'celsius' are the same scale"},
        {{"-c", "-40", "C"}, "'-40' is not a scale"},
        {{"-c", "\x1b]0;t\a", "C"}, "'\\x1B]0;t\\x07' is not a scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Converted run = convert(c.arguments, "1\n");
        EXPECT_EQ(run.status, ExitStatus::exited(2));
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The first line end must be the last byte. With an empty text both sides would be the
        // largest size_t and agree, so the check above is what demands a message.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(Convert, NO87ChoosesSoftwareWithTheSameResultsAndNoEcho) {
    // 3e38 * 1.8 = 5.4e38 is out of range, so the comparison covers a refusal as well as results.
    const std::string values = "36.6\n0.1\n-459.67\n1e-10\n3e38\n";
    const Converted hardware = convert({"-c", "C", "F"}, values);
    const Converted software = convert({"-c", "C", "F"}, values, {"NO87=yes", "KX590_AUDIO=none"});
    EXPECT_EQ(software.out, hardware.out);
    EXPECT_EQ(software.err, hardware.err);
    EXPECT_EQ(software.out.find("yes"), std::string::npos);
}

TEST(Convert, TheScreensLanguageDoesNotReachTheConversions) {
    // Not even a wrong one: only the arithmetic of the settings counts here.
    const std::string values = "36.6\nabc\n-40\n";
    const Converted russian = convert({"-c", "C", "F"}, values);
    for (const char* lang : {"KX590_LANG=en", "KX590_LANG=de"}) {
        SCOPED_TRACE(lang);
        const Converted run = convert({"-c", "C", "F"}, values, {"TERM=xterm", "KX590_AUDIO=none", lang});
        EXPECT_EQ(run.status, russian.status);
        EXPECT_EQ(run.out, russian.out);
        EXPECT_EQ(run.err, russian.err);
    }
    // The runs above are only compared with each other; this pins what they all must give.
    EXPECT_EQ(russian.out, "97.88\n\n-40\n");
}

TEST(Convert, AWriteThatFailsIsNoSuccess) {
    // /dev/full opens normally but fails each write with "no space", so the failure shows only
    // when the result is written out.
    const Converted full = convert({"-c", "C", "F", "36.6"}, "", {"KX590_AUDIO=none"}, "/dev/full");
    EXPECT_EQ(full.status, ExitStatus::exited(2));
    EXPECT_EQ(full.err, "kx590: cannot write to standard output: No space left on device\n");
}

TEST(Convert, ClosedPipeEndsTheRunAsAFilterShould) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Closed before the fork, so the child holds no reading end either and its write finds no
    // reader.
    close(fds[0]);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        execl(KX590_BINARY, KX590_BINARY, "-c", "C", "F", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by SIGPIPE and an error status both pass; only a success is wrong here.
    EXPECT_NE(ExitStatus::from_wait(status), ExitStatus::exited(0));
}

TEST(Convert, NoTerminalIsTouchedWhenOneIsThere) {
    // Standard output on an xterm: only the results, not one escape byte, modes as they were.
    ProgramOptions options = program();
    options.arguments = {"-c", "C", "K", "36.6", "x"};
    options.set("TERM", "xterm");
    PtyTerminal terminal(options);
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(1));
    // Both outputs meet in the terminal here, so their order shows: the empty line for 'x' comes
    // before its message.
    EXPECT_EQ(terminal.transcript(), "309.76\r\n\r\nkx590: 'x': not a number\r\n");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));

    // A filter between pipes, with the terminal as the controlling one: nothing reaches it.
    Pipe in, out;
    // Standard error stays on the terminal, so the empty transcript below also means that no
    // message was written.
    ProgramOptions filter = program();
    filter.arguments = {"-c", "F", "C"};
    filter.set("TERM", "xterm");
    filter.stdin_fd = in.fds[0];
    filter.stdout_fd = out.fds[1];
    PtyTerminal quiet(filter);
    // The test's copies are closed only once the child has its own. Left open, the writing end
    // would keep read_all from ever seeing the end.
    in.close_read();
    out.close_write();
    in.write_all("98.6\n212\n");
    in.close_write();
    // Waiting before reading works because the seven bytes of results fit in the pipe; an output
    // larger than the pipe would block the program.
    EXPECT_EQ(quiet.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(out.read_all(), "37\n100\n");
    EXPECT_EQ(quiet.transcript(), "");
}

}  // namespace
}  // namespace kx590::test
