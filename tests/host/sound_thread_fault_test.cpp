// A fault on the sound thread (in the sound library or one of its plugins) still gives the
// terminal back before the process dies of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/alsa_library.hpp"
#include "host/audio_output.hpp"
#include "host/posix_terminal.hpp"
#include "host/process_ends.hpp"
#include "host/shared_player.hpp"
#include "tests/host/posix_test_pty.hpp"

namespace kx590::test {
namespace {

int fault_to_raise = 0;

// Loads no library: it faults, on the sound thread, where the library would be loaded.
const AlsaLibrary* faulting_loader() {
    ::raise(fault_to_raise);
    return nullptr;
}

TEST(SoundThread, AFaultOnItGivesTheTerminalBackAndKillsTheProcess) {
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGABRT, SIGTRAP}) {
        SCOPED_TRACE(::strsignal(fault));
        TestPty pty;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ProcessEnds ends;
            PosixTerminal terminal(pty.slave, pty.slave, false);
            terminal.enter();
            fault_to_raise = fault;
            SharedPlayer player;
            const auto audio = AudioOutput::open(player, AudioChoice{}, faulting_loader);
            ::sleep(5);
            ::_exit(3);  // the fault never reached a handler
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == fault) << "status " << status;
        const termios modes = pty.modes();
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_TRUE(same_modes(modes, pty.initial));
        EXPECT_NE(pty.output().find("\x1b[?25h"), std::string::npos) << "the cursor shown again";
    }
}

}  // namespace
}  // namespace kx590::test
