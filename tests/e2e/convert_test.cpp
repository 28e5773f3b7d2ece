// kx590 --convert through pipes and files: results on standard output, refusals on standard
// error with their status, the filter over LF and CR LF lines, and no terminal touched.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e.hpp"
#include "tests/support/temp_files.hpp"

namespace kx590::test {
namespace {

struct Converted {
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
    std::ofstream(in_path, std::ios::binary) << input;
    std::vector<std::string> args{KX590_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(stdout_path ? stdout_path : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Converted c;
    int status = 0;
    for (int waited = 0; waited < 5000; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            c.status = ExitStatus::from_wait(status);
            break;
        }
        usleep(1000);
    }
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
    EXPECT_EQ(convert({"-c", "kelvin", "Réaumur", "373.16"}).out, "80\n");
}

TEST(Convert, AFilterOverLfAndCrLfLines) {
    const Converted lf = convert({"-c", "C", "K"}, "0\n36.6\n\n  \n-273.16\n100");
    EXPECT_EQ(lf.status, ExitStatus::exited(0));
    EXPECT_EQ(lf.out, "273.16\n309.76\n0\n373.16\n");
    const Converted crlf = convert({"-c", "C", "K"}, "0\r\n36.6\r\n\r\n-273.16\r\n");
    EXPECT_EQ(crlf.out, lf.out.substr(0, lf.out.rfind("373.16")));
    EXPECT_EQ(crlf.err, "");
    // Many lines, across the reads' chunks.
    std::string many, expected;
    for (int i = 0; i < 30000; ++i) many += "212\r\n", expected += "100\n";
    const Converted big = convert({"-c", "F", "C"}, many);
    EXPECT_EQ(big.status, ExitStatus::exited(0));
    EXPECT_EQ(big.out, expected);
    EXPECT_EQ(convert({"-c", "F", "C"}, "").out, "");
}

TEST(Convert, EachWrongValueIsSaidWithItsLineAndTheRestConverted) {
    const Converted c = convert({"-c", "C", "F"},
                                "36abc\n36.6\nabc\n1,2\n1e39\n2e38\n40000%\n\x1b[2J\n" + std::string(300, '7') + "\n-40\n");
    EXPECT_EQ(c.status, ExitStatus::exited(1));
    EXPECT_EQ(c.out, "97.88\n-40\n");
    EXPECT_EQ(c.err,
              "kx590: line 1: '36abc': characters after the number\n"
              "kx590: line 3: 'abc': not a number\n"
              "kx590: line 4: '1,2': more than one value (a comma)\n"
              "kx590: line 5: '1e39': beyond the range of a single-precision number\n"
              "kx590: line 6: '2e38': the result is beyond the range of a single-precision number\n"
              "kx590: line 7: '40000%': too large or not whole for its type character\n"
              "kx590: line 8: '\\x1B[2J': not a number\n"
              "kx590: line 9: '" + std::string(60, '7') + "...': longer than the 255 characters a value may have\n");
    const Converted args = convert({"-c", "C", "F", "36", "", "36 6,"});
    EXPECT_EQ(args.status, ExitStatus::exited(1));
    EXPECT_EQ(args.out, "96.8\n");
    EXPECT_EQ(args.err, "kx590: '': not a number\nkx590: '36 6,': more than one value (a comma)\n");
}

TEST(Convert, WrongScalesAreOneLineAndStatus2) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view says;
    };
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
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(Convert, NO87ChoosesSoftwareWithTheSameResultsAndNoEcho) {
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
    EXPECT_EQ(russian.out, "97.88\n-40\n");
}

TEST(Convert, AWriteThatFailsIsNoSuccess) {
    const Converted full = convert({"-c", "C", "F", "36.6"}, "", {"KX590_AUDIO=none"}, "/dev/full");
    EXPECT_EQ(full.status, ExitStatus::exited(2));
    EXPECT_EQ(full.err, "kx590: cannot write to standard output: No space left on device\n");
}

TEST(Convert, ClosedPipeEndsTheRunAsAFilterShould) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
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
    EXPECT_NE(ExitStatus::from_wait(status), ExitStatus::exited(0));
}

TEST(Convert, NoTerminalIsTouchedWhenOneIsThere) {
    // Standard output on an xterm: only the results, not one escape byte, modes as they were.
    ProgramOptions options = program();
    options.arguments = {"-c", "C", "K", "36.6", "x"};
    options.set("TERM", "xterm");
    PtyTerminal terminal(options);
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(1));
    EXPECT_EQ(terminal.transcript(), "309.76\r\nkx590: 'x': not a number\r\n");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));

    // A filter between pipes, with the terminal as the controlling one: nothing reaches it.
    Pipe in, out;
    ProgramOptions filter = program();
    filter.arguments = {"-c", "F", "C"};
    filter.set("TERM", "xterm");
    filter.stdin_fd = in.fds[0];
    filter.stdout_fd = out.fds[1];
    PtyTerminal quiet(filter);
    in.close_read();
    out.close_write();
    in.write_all("98.6\n212\n");
    in.close_write();
    EXPECT_EQ(quiet.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(out.read_all(), "37\n100\n");
    EXPECT_EQ(quiet.transcript(), "");
}

}  // namespace
}  // namespace kx590::test
