// Redirected standard output gathered and written in few calls: the same bytes as when every
// piece was written at once, and none lost when a signal ends the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

// What each conversion types after Enter in the menu picked entry 1.
constexpr std::string_view conversions[] = {
    "36.6\ry",        // a value, then yes
    "-40\rzy",        // a key the question does not take, asked again
    "1,2\r5\ry",      // two items: Redo from start, then one
    "12\b3\ry",       // a correction
    "  -273.16 \ry",  // blanks around
    "&H1F\ry",        // hexadecimal
    "1D3\ry",         // a D exponent
    "abc\ry",         // no number: 0
    "36abc\ry",       // characters left over
    "98.6\rY",        // yes in capitals
};

// Forty conversions, four times the buffer's size of output, then an overflow and its report.
std::string scripted_keys() {
    std::string keys = "x";
    for (int round = 0; round < 4; ++round)
        for (const auto conversion : conversions) keys += "\r" + std::string(conversion);
    return keys + "\r1e40\r";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where two outputs part, with the bytes around it, instead of seventy kilobytes.
std::string first_difference(std::string_view actual, std::string_view expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::ostringstream out;
    out << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at
        << "\n  actual:   " << testing::PrintToString(std::string(actual.substr(from, 80)))
        << "\n  expected: " << testing::PrintToString(std::string(expected.substr(from, 80)));
    return out.str();
}

// Recorded from the program as it was when every piece was written at once.
TEST(BufferedOutput, ALongScriptedRunWritesTheSameBytesAsEver) {
    const std::string expected = read_file(KX590_E2E_DATA "/scripted_run.out");
    ASSERT_GT(expected.size(), 60'000u);
    const PipedRun run = run_without_terminal(program(), scripted_keys(), 20s);
    EXPECT_EQ(run.status, ExitStatus::exited(255));
    EXPECT_TRUE(run.output == expected) << first_difference(run.output, expected);
}

// Keys that end at the menu with the input left open: the program waits there for more.
constexpr std::string_view keys_to_the_menu = "x\r36.6\ry\r-40\ry";

// Until the program sleeps and the pipe has held at least `bytes` for a while.
bool wait_until_asleep_with(PipedProcess& run, int bytes) {
    int asleep = 0;
    int last = -1;
    for (int tries = 0; tries < 3000 && asleep < 5; ++tries) {
        int held = 0;
        ioctl(run.output(), FIONREAD, &held);
        asleep = held >= bytes && held == last && run.state() == 'S' ? asleep + 1 : 0;
        last = held;
        std::this_thread::sleep_for(10ms);
    }
    return asleep == 5;
}

TEST(BufferedOutput, ASignalLosesNoByteAlreadyProduced) {
    const PipedRun whole = run_without_terminal(program(), keys_to_the_menu);
    ASSERT_EQ(whole.status, ExitStatus::exited(0));
    ASSERT_GT(whole.output.size(), 4096u + 512u);
    struct SignalCase {
        int sig;
        int pipe_size;  // 0: the system's
        const char* why;
    };
    const SignalCase cases[] = {
        {SIGTERM, 4096, "a reader that has not read: the rest still buffered while the program waits to write it"},
        {SIGINT, 4096, "SIGINT from another process, likewise"},
        {SIGHUP, 4096, "a hang-up, likewise"},
        {SIGTERM, 0, "everything written before the program sleeps in the menu: nothing more, nothing twice"},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.why);
        PipedProcess run(program());
        if (c.pipe_size) {
            ASSERT_EQ(fcntl(run.output(), F_SETPIPE_SZ, c.pipe_size), c.pipe_size);
        }
        ASSERT_EQ(::write(run.input(), keys_to_the_menu.data(), keys_to_the_menu.size()),
                  static_cast<ssize_t>(keys_to_the_menu.size()));
        // A full pipe may leave room for less than a piece.
        const int in_pipe = c.pipe_size ? c.pipe_size - 64 : static_cast<int>(whole.output.size());
        ASSERT_TRUE(wait_until_asleep_with(run, in_pipe));
        kill(run.pid(), c.sig);
        const std::string output = run.read_all();
        EXPECT_EQ(run.wait_exit(), ExitStatus::killed_by(c.sig));
        EXPECT_TRUE(output == whole.output) << first_difference(output, whole.output);
    }
}

}  // namespace
}  // namespace kx590::test
