// The built program in a pseudo-terminal of its own, started the way a shell starts a job:
// a session with the pty as its controlling terminal and the program in the foreground group.
// Every wait has a deadline, so a program that hangs fails the test instead of stalling it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace kx590::test {

using namespace std::chrono_literals;

struct ExitStatus {
    int code = -1;    // the exit status, when the program returned
    int signal = 0;   // the signal it died of, when it did

    static ExitStatus exited(int code) { return {code, 0}; }
    static ExitStatus killed_by(int signal) { return {-1, signal}; }
    static ExitStatus from_wait(int status);
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::string to_string(const ExitStatus& status);
void PrintTo(const ExitStatus& status, std::ostream* os);

struct ProgramOptions {
    std::string binary;
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    ScreenSize size{80, 25};
    // The program's whole environment; set() replaces a variable or adds it.
    std::vector<std::string> environment{"TERM=xterm-256color", "KX590_AUDIO=none"};
    // When given, the program's standard input or output instead of the terminal.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;

    ProgramOptions& set(std::string_view name, std::string_view value);
    ProgramOptions& unset(std::string_view name);
};

class PtyProcess {
public:
    explicit PtyProcess(const ProgramOptions& options);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // The program itself (not the session leader that waits for it).
    pid_t pid() const { return program_; }

    // What the program wrote, waiting at most `timeout` for the first bytes; empty when
    // nothing came or the terminal is closed.
    std::string read(std::chrono::milliseconds timeout);
    void write(std::string_view bytes);
    void signal(int sig);
    void resize(ScreenSize size);
    // Closes the terminal under the program, as a terminal window being closed does.
    void close_terminal();

    // The exit status once the program has ended; never waits.
    std::optional<ExitStatus> exit_status();
    bool stopped() const;

    // The terminal's modes as the program left them, and as they were before it started.
    termios modes() const;
    const termios& initial_modes() const { return initial_; }

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t leader_ = -1;
    pid_t program_ = -1;
    termios initial_{};
    std::optional<ExitStatus> status_;
};

// The settings of `stty -a` for these modes, so two of them compare as readable text.
std::string stty_settings(const termios& modes);

struct PipedRun {
    std::string output;
    std::optional<ExitStatus> status;  // empty when it did not end in time
};

// Runs the program with no terminal at all: standard input from `input`, output into a pipe.
PipedRun run_without_terminal(const ProgramOptions& options, std::string_view input,
                              std::chrono::milliseconds timeout = 5s);

// The program with no terminal at all, its standard input and output pipes held by the test,
// for what happens while it runs.
class PipedProcess {
public:
    explicit PipedProcess(const ProgramOptions& options);
    // Kills a program still running.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    pid_t pid() const { return child_; }
    int input() const { return input_; }    // the write end of its standard input
    int output() const { return output_; }  // the read end of its standard output and error
    void close_input();
    // The state letter of /proc/PID/stat: S while it sleeps.
    char state() const;
    // Everything it writes until its end of output, waiting at most `timeout` for each piece.
    std::string read_all(std::chrono::milliseconds timeout = 5s);
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = 5s);

private:
    pid_t child_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<ExitStatus> status_;
};

}  // namespace kx590::test
