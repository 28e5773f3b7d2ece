// Terminals that misbehave under the program: one that goes away, one that stops reading, and
// descriptors that reach one terminal twice.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e.hpp"
#include "tests/support/temp_files.hpp"

namespace kx590::test {
namespace {

// The program's terminal, opened beside it: its standard error is always the pty.
int open_program_terminal(PtyProcess& process) {
    const std::string link = "/proc/" + std::to_string(process.pid()) + "/fd/2";
    return open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Closing the window ends the run wherever it waits, as a hang-up, and the terminal goes
// unwritten: the run unwinds and ends through its destructors.
TEST(TerminalFaults, ClosedTerminalEndsEveryWaitAsAHangup) {
    for (const bool at_end_prompt : {false, true}) {
        SCOPED_TRACE(at_end_prompt ? "at the end prompt" : "in line entry");
        PtyTerminal terminal(program());
        reach_menu(terminal);
        start_conversion(terminal, 1, 1);
        if (at_end_prompt) {
            enter_value(terminal, "1e39");
            ASSERT_TRUE(terminal.wait_for_text(6, 1, shown::end_prompt)) << terminal.picture();
        }
        terminal.process().close_terminal();
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGHUP));
    }
}

// A terminal that stops reading (a paused pane, a stalled link) while a frame is on its way:
// SIGTERM still ends the program at once and the modes come back. A terminal that reads again
// soon after gets the restore too; one that never does, does not keep the program waiting.
TEST(TerminalFaults, StalledTerminalDoesNotHoldTheEndSignals) {
    for (const bool reads_again : {true, false}) {
        SCOPED_TRACE(reads_again ? "reads again" : "never reads again");
        PtyTerminal terminal(program());
        reach_menu(terminal);
        const int tty = open_program_terminal(terminal.process());
        ASSERT_GE(tty, 0);
        ASSERT_EQ(tcflow(tty, TCOOFF), 0);
        // The bar's frame cannot be written now.
        terminal.key(VTERM_KEY_DOWN);
        std::this_thread::sleep_for(100ms);
        terminal.process().signal(SIGTERM);
        if (reads_again) {
            std::this_thread::sleep_for(200ms);
            tcflow(tty, TCOON);
        }
        const auto status = terminal.wait_exit();
        tcflow(tty, TCOON);
        close(tty);
        ASSERT_TRUE(status) << "still running: the signal waits for the terminal";
        EXPECT_EQ(*status, ExitStatus::killed_by(SIGTERM));
        EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
        if (reads_again) {
            terminal.settle(20ms);
            expect_terminal_restored(terminal);
            EXPECT_EQ(terminal.cursor().row, 20);
        }
    }
}

// `kx590 <&-`, and as the reference `kx590 </dev/null`: opening the controlling terminal must
// not take the closed descriptor's place as redirected input. An empty input ends the run at
// the splash key with its error.
TEST(TerminalFaults, ClosedStandardInputIsAnEmptyOne) {
    TempDir dir;
    for (const std::string_view redirection : {"<&-", "</dev/null"}) {
        SCOPED_TRACE(redirection);
        const std::filesystem::path script = dir.path / "run";
        std::ofstream(script) << "#!/bin/sh\nexec '" << KX590_BINARY << "' " << redirection << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ProgramOptions options = program();
        options.binary = script.string();
        PtyTerminal terminal(options);
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(255)) << terminal.picture();
        EXPECT_NE(terminal.picture().find("Input past end of file"), std::string::npos) << terminal.picture();
        expect_terminal_restored(terminal);
    }
}

// Standard input is the controlling terminal, standard output another terminal: typed keys are
// the redirected input and key presses at once, read by one reader; the screen is drawn on the
// other terminal, which is asked nothing.
TEST(TerminalFaults, StandardInputThatIsTheKeyTerminalHasOneReader) {
    int screen_master = -1;
    int screen_slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&screen_master, &screen_slave, nullptr, nullptr, &size), 0);
    ProgramOptions options = program();
    options.stdout_fd = screen_slave;
    PtyTerminal terminal(options);
    close(screen_slave);

    std::string screen;
    const auto take_screen = [&] {
        char bytes[65536];
        for (pollfd fd{screen_master, POLLIN, 0}; poll(&fd, 1, 0) > 0;) {
            const ssize_t n = read(screen_master, bytes, sizeof bytes);
            if (n <= 0) break;
            screen.append(bytes, static_cast<std::size_t>(n));
        }
    };
    ASSERT_TRUE(terminal.wait_until([&] { return take_screen(), raw_mode(terminal.process()); }));
    // The splash key, then q in the menu.
    terminal.type("xq");
    EXPECT_TRUE(terminal.wait_until([&] { return take_screen(), terminal.process().exit_status().has_value(); }))
        << "still running: a key went to the other reader";
    take_screen();
    close(screen_master);
    EXPECT_EQ(terminal.process().exit_status(), ExitStatus::exited(0));
    // A text without blanks: the renderer may skip blank cells that are blank already.
    EXPECT_NE(screen.find("reserved."), std::string::npos) << "the exit screen was not drawn";
    EXPECT_EQ(screen.find("\x1b[c"), std::string::npos) << "its answers would come where nobody reads";
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
}

// The program's sound thread is inside a write system call, waiting.
bool sound_thread_in_write(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != "kx590-sound") continue;
        long call = -1;
        std::ifstream(task.path() / "syscall") >> call;
        return call == SYS_write;
    }
    return false;
}

// A sound device that stops taking samples (an ALSA file device writing into a FIFO that nobody
// reads, as a stuck sound server or a headset gone) holds the sound thread inside its write:
// the end waits for it a short while, then ends the process anyway, the terminal given back.
TEST(TerminalFaults, AStalledSoundDeviceDoesNotHoldTheEnd) {
    TempDir dir;
    const auto fifo = dir.path / "samples";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open and never read: the device's writes go in until the FIFO is full, then wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::ofstream(dir.path / "asound.conf")
        << "pcm.stall { type file slave.pcm { type null } file \"" << fifo.string() << "\" format \"raw\" }\n";
    ProgramOptions options = program();
    options.set("KX590_AUDIO", "alsa:stall").set("ALSA_CONFIG_PATH", (dir.path / "asound.conf").string());
    PtyTerminal terminal(options);
    reach_menu(terminal);
    ASSERT_TRUE(terminal.wait_until([&] { return sound_thread_in_write(terminal.process().pid()); }))
        << "the sound thread never waited in the device's write";
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0)) << terminal.picture();
    expect_terminal_restored(terminal);
    close(reader);
}

// Redirected standard output that takes nothing (a full disk) is said once the terminal is given
// back, and the status says it, as the conversions on the command line do.
TEST(TerminalFaults, RedirectedOutputToAFullDiskIsSaidWithStatus2) {
    ProgramOptions options = program();
    options.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(options.stdout_fd, 0);
    PtyTerminal terminal(options);
    close(options.stdout_fd);
    // Nothing is drawn on the terminal; keys come from it.
    ASSERT_TRUE(terminal.wait_until([&] { return raw_mode(terminal.process()); }));
    terminal.type("x");
    terminal.settle(50ms);
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
    EXPECT_EQ(terminal.transcript(), "kx590: cannot write to standard output: No space left on device\r\n");
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
}

// A WAV target that is no regular file: a FIFO with no reader would hold the open forever, one
// with a reader cannot take the header written last. Refused at once, before anything is drawn.
TEST(TerminalFaults, AWavTargetThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    const auto fifo = dir.path / "target.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool with_reader : {false, true}) {
        SCOPED_TRACE(with_reader ? "a reader" : "no reader");
        const int reader = with_reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        PtyTerminal terminal(program().set("KX590_AUDIO", "wav:" + fifo.string()));
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
        EXPECT_EQ(terminal.transcript(), "kx590: KX590_AUDIO=wav:" + fifo.string() + ": not a regular file\r\n");
        if (reader >= 0) close(reader);
    }
}

}  // namespace
}  // namespace kx590::test
