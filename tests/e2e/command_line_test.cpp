// The command line: --help and --version answer on standard output and touch nothing else, no
// terminal set-up, no sound; any other argument is one line on standard error and status 2.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_files.hpp"
#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

// A pipe for one of the program's streams, read whole once the program has ended.
class Capture {
public:
    Capture() {
        if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Capture() {
        for (const int fd : fds_)
            if (fd >= 0) close(fd);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    int writing_end() const { return fds_[1]; }
    std::string take() {
        close(fds_[1]);
        fds_[1] = -1;
        std::string out;
        char bytes[4096];
        for (ssize_t n; (n = ::read(fds_[0], bytes, sizeof bytes)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
        return out;
    }

private:
    int fds_[2];
};

struct Answer {
    std::optional<ExitStatus> status;
    std::string out;       // standard output
    std::string err;       // standard error
    std::string terminal;  // what reached the terminal the program was started in
    bool modes_kept = false;
    bool tune_written = false;
};

// The program started from a terminal with these arguments, the tune going to a WAV file, and
// standard output and error into pipes unless `on_terminal`.
Answer run_with(std::vector<std::string> arguments, bool on_terminal = false) {
    TempDir dir;
    const auto wav = dir.path / "tune.wav";
    Capture out, err;
    ProgramOptions options = program();
    options.arguments = std::move(arguments);
    options.set("KX590_AUDIO", "wav:" + wav.string());
    if (!on_terminal) {
        options.stdout_fd = out.writing_end();
        options.stderr_fd = err.writing_end();
    }
    PtyTerminal terminal(options);
    Answer answer;
    answer.status = terminal.wait_exit();
    answer.out = out.take();
    answer.err = err.take();
    answer.terminal = terminal.transcript();
    answer.modes_kept = stty_settings(terminal.process().modes()) == stty_settings(terminal.process().initial_modes());
    answer.tune_written = std::filesystem::exists(wav);
    return answer;
}

// Nothing of a run: no byte to the terminal, its modes as they were, no sound.
void expect_nothing_else(const Answer& answer) {
    EXPECT_EQ(answer.terminal, "");
    EXPECT_TRUE(answer.modes_kept);
    EXPECT_FALSE(answer.tune_written) << "the sound was started";
}

TEST(CommandLine, VersionIsTheProjectsVersion) {
    const Answer answer = run_with({"--version"});
    EXPECT_EQ(answer.status, ExitStatus::exited(0));
    EXPECT_EQ(answer.out, "kx590 " KX590_VERSION "\n");
    EXPECT_EQ(answer.err, "");
    expect_nothing_else(answer);
}

TEST(CommandLine, HelpIsAShortUsageThatNamesTheSettingsAndTheManual) {
    const Answer answer = run_with({"--help"});
    EXPECT_EQ(answer.status, ExitStatus::exited(0));
    EXPECT_EQ(answer.err, "");
    expect_nothing_else(answer);
    EXPECT_EQ(answer.out.rfind("Usage: kx590 [-h | --help | -V | --version]\n", 0), 0u) << answer.out;
    for (const std::string_view part : {"--convert FROM TO", "KX590_AUDIO", "KX590_COLUMNS", "KX590_LANG=en", "NO_COLOR", "ESCDELAY", "NO87", "man kx590"})
        EXPECT_NE(answer.out.find(part), std::string::npos) << part;
    EXPECT_EQ(answer.out.find('\x1b'), std::string::npos);
    // Short: no line wraps in an 80-column window (79 columns, the last one never written),
    // counted in bytes too, as awk's length does in the C locale.
    std::size_t lines = 0;
    for (std::size_t at = 0, end; (end = answer.out.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
        const std::string_view line = std::string_view(answer.out).substr(at, end - at);
        EXPECT_LE(line.size(), 79u) << line;
    }
    // The filter's syntax, its limit and its arithmetic are said too: 33 lines (29 before).
    EXPECT_LE(lines, 33u);
    for (const std::string_view part : {"single precision", "273.16", "255 characters", "! # % & @", "--tab", "\"--\""})
        EXPECT_NE(answer.out.find(part), std::string::npos) << part;
}

TEST(CommandLine, ShortOptionsAndTheEndOfOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view starts;
    };
    const Case cases[] = {
        {{"-h"}, "Usage: kx590"},
        {{"-V"}, "kx590 " KX590_VERSION "\n"},
        {{"--", "--help"}, ""},      // after "--" it is no option
        {{"-h", "--"}, "Usage: kx590"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const Answer answer = run_with(c.arguments);
        if (c.starts.empty()) {
            EXPECT_EQ(answer.status, ExitStatus::exited(2));
            EXPECT_NE(answer.err.find("unknown argument '--help'"), std::string::npos) << answer.err;
        } else {
            EXPECT_EQ(answer.status, ExitStatus::exited(0));
            EXPECT_EQ(answer.out.rfind(c.starts, 0), 0u) << answer.out;
        }
        expect_nothing_else(answer);
    }
}

TEST(CommandLine, HelpOnTheTerminalIsPlainText) {
    const Answer answer = run_with({"--help"}, true);
    EXPECT_EQ(answer.status, ExitStatus::exited(0));
    EXPECT_NE(answer.terminal.find("Usage: kx590"), std::string::npos) << answer.terminal;
    EXPECT_EQ(answer.terminal.find('\x1b'), std::string::npos) << "something was drawn";
    EXPECT_TRUE(answer.modes_kept);
    EXPECT_FALSE(answer.tune_written);
}

TEST(CommandLine, AnyOtherArgumentIsOneLineOnStandardErrorAndStatus2) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view says;
    };
    const Case cases[] = {
        {{"-x"}, "unknown argument '-x'"},
        {{"-hV"}, "unknown argument '-hV'"},
        {{"--Help"}, "unknown argument '--Help'"},     // exact spelling only
        {{"--version=1"}, "unknown argument '--version=1'"},
        {{""}, "unknown argument ''"},
        {{"--help", "extra"}, "unknown argument 'extra'"},
        {{"--help", "--version"}, "--help and --version come alone"},
        {{"-h", "-V"}, "--help and --version come alone"},
        {{"--help", "-c", "C", "F"}, "--convert comes first"},
        // An argument is echoed: a terminal command in it must not reach the terminal.
        {{"\x1b]0;title\a"}, "unknown argument '\\x1B]0;title\\x07'"},
        {{"\xc2\x9b" "2J"}, "unknown argument '\\xC2\\x9B2J'"},   // CSI as a C1 character
        {{"\x9b" "2J"}, "unknown argument '\\x9B2J'"},           // CSI as an 8-bit terminal reads it
        {{"градусы"}, "unknown argument 'градусы'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Answer answer = run_with(c.arguments);
        EXPECT_EQ(answer.status, ExitStatus::exited(2));
        EXPECT_EQ(answer.out, "");
        EXPECT_NE(answer.err.find(c.says), std::string::npos) << answer.err;
        EXPECT_EQ(answer.err.find('\n'), answer.err.size() - 1) << "one line: " << answer.err;
        EXPECT_NE(answer.err.find("kx590 --help"), std::string::npos) << "names the way to the usage";
        EXPECT_EQ(answer.err.find_first_of("\x1b\a"), std::string::npos);
        expect_nothing_else(answer);
    }
}

}  // namespace
}  // namespace kx590::test
