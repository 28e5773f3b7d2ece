/*
 * Starts a program for a test, either on a pseudo-terminal of its own or on plain pipes with no
 * terminal, and lets the test type, read, signal and learn how it ended. On a terminal there are
 * two processes: the test forks a leader, which forks the program, reports its pid back through a
 * pipe and later ends the same way the program did. The test therefore signals the program but
 * waits for the leader. On pipes the program is the test's direct child. In both cases the exit
 * status is collected once and kept, because a reaped pid must not be waited for or killed again.
 */
#include "tests/support/pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace kx590::test {
namespace {

using Clock = std::chrono::steady_clock;

// Call it directly after the failed call: the message takes errno as it stands.
[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// What execve needs, prepared before fork so the child only makes system calls.
struct ExecArgs {
    // The pointers in env and argv lead into this object's own strings, so it is passed by
    // reference; a copy would still point into the first one. Both lists end with the null pointer
    // execve requires.
    explicit ExecArgs(const ProgramOptions& options)
        : strings(options.environment), binary(options.binary), arguments(options.arguments) {
        for (auto& s : strings) env.push_back(s.data());
        env.push_back(nullptr);
        argv.push_back(binary.data());
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> env;
    std::string binary;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
};

// Run in the child before execve, so that descriptors the test holds without close-on-exec do not
// reach the program.
void close_other_descriptors(int keep_from) {
    for (int fd = keep_from; fd < 1024; ++fd) close(fd);
}

// Ignored signals and the blocked mask survive execve, so without this the program would start
// with the leader's ignored SIGINT and SIGTSTP. The calls for SIGKILL and SIGSTOP fail, which does
// no harm.
void reset_signals() {
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Carries on after a partial write or an interrupted call. Any other error ends it silently, so a
// reader that has gone away is not reported to the caller.
void write_whole(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n, size -= static_cast<std::size_t>(n);
    }
}

// The session leader: plays the shell. It puts the program in a foreground process group of its
// own (so job control stops it as it would stop any job), waits, and ends as the program ended.
[[noreturn]] void run_leader(int slave, const ExecArgs& exec, const ProgramOptions& options, int report) {
    // The order matters: a terminal can become the controlling one only for a session leader that
    // has none yet, and setsid makes this process exactly that.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    // The leader has to outlive what the terminal sends, above all the SIGHUP of a hang-up, or
    // nobody would be left to collect the program's status.
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) signal(s, SIG_IGN);
    // The limit is inherited by the program, so neither its crash nor the leader's repeat of the
    // signal below leaves a core file.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    // This pipe holds the program back until its group is in the foreground. If it ran earlier,
    // reading the terminal as a background job could stop it with SIGTTIN.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) _exit(121);
    const pid_t program = fork();
    if (program < 0) _exit(122);
    if (program == 0) {
        setpgid(0, 0);
        char ready;
        while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
        }
        // A negative descriptor in the options means the terminal. The copies made by dup2 do not
        // carry close-on-exec, so they stay open in the program, and they must be made before the
        // originals are closed below.
        dup2(options.stdin_fd >= 0 ? options.stdin_fd : slave, 0);
        dup2(options.stdout_fd >= 0 ? options.stdout_fd : slave, 1);
        dup2(options.stderr_fd >= 0 ? options.stderr_fd : slave, 2);
        close_other_descriptors(3);
        reset_signals();
        execve(exec.argv[0], exec.argv.data(), exec.env.data());
        // Reached only when execve failed; 127 is what a shell gives for a command it cannot find.
        // _exit skips the exit handlers and buffered output copied from the test process.
        _exit(127);
    }
    // Holding the test's pipes open here would keep the program from ever seeing their end.
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != slave && fd != report && fd != go[1]) close(fd);
    setpgid(program, program);
    tcsetpgrp(slave, program);
    // Sent after the foreground change, so that the terminal has been handed over by the time the
    // constructor gets the pid.
    write_whole(report, &program, sizeof program);
    close(report);
    write_whole(go[1], "g", 1);
    close(go[1]);

    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    // The leader dies of the same signal, so the test's wait on it sees a killed process and not
    // an exit code. The default action has to be restored and the signal unblocked first, or the
    // kill would have no effect.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        kill(getpid(), sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 120);
}

}  // namespace

// For example, a program that returned 3 gives exited(3) and one ended by SIGKILL gives
// killed_by(9). The code -1 stands for a status that is neither.
ExitStatus ExitStatus::from_wait(int status) {
    if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
    return exited(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string to_string(const ExitStatus& status) {
    if (status.signal != 0) return "killed by signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
    return "exit status " + std::to_string(status.code);
}

void PrintTo(const ExitStatus& status, std::ostream* os) { *os << to_string(status); }

// Removes the old entry first, so that a name does not appear twice in the environment.
ProgramOptions& ProgramOptions::set(std::string_view name, std::string_view value) {
    unset(name);
    environment.push_back(std::string(name) + "=" + std::string(value));
    return *this;
}

ProgramOptions& ProgramOptions::unset(std::string_view name) {
    // The '=' must come right after the name: unsetting TERM drops "TERM=xterm" but keeps
    // "TERMINFO=/x". The length test comes first, so the index is within the string.
    std::erase_if(environment, [&](const std::string& s) {
        return s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=';
    });
    return *this;
}

PtyProcess::PtyProcess(const ProgramOptions& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.size.height);
    size.ws_col = static_cast<unsigned short>(options.size.width);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Read before the fork, so these are the modes from before the program could change any.
    tcgetattr(slave_, &initial_);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) fail("pipe");
    const ExecArgs exec(options);
    leader_ = fork();
    if (leader_ < 0) fail("fork");
    if (leader_ == 0) {
        close(report[0]);
        close(master_);
        run_leader(slave_, exec, options, report[1]);
    }
    // With the test's copy of the write end closed, a leader that dies early ends the pipe: the
    // read then gives 0 bytes and the start fails at once, not after the 5 seconds.
    close(report[1]);
    pollfd fd{report[0], POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0 || ::read(report[0], &program_, sizeof program_) != sizeof program_) {
        close(report[0]);
        throw std::runtime_error("the program did not start");
    }
    close(report[0]);
}

PtyProcess::~PtyProcess() {
    // A known status means the leader was already reaped and its pid may belong to another
    // process. Otherwise both are killed, but only the leader is waited for, since the program is
    // the leader's child and not the test's.
    if (!status_ && leader_ > 0) {
        kill(program_, SIGKILL);
        kill(leader_, SIGKILL);
        waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
}

// Returns what a single read gives, at most 65536 bytes, so long output takes several calls. An
// empty string may mean a timeout, a hang-up or an error; exit_status() tells whether the program
// has ended.
std::string PtyProcess::read(std::chrono::milliseconds timeout) {
    pollfd fd{master_, POLLIN, 0};
    if (master_ < 0) {
        // Nothing can come: just let the time pass.
        poll(nullptr, 0, static_cast<int>(timeout.count()));
        return {};
    }
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return {};
    char bytes[65536];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    // EIO once nobody holds the terminal open any more.
    if (n <= 0) return {};
    return std::string(bytes, static_cast<std::size_t>(n));
}

void PtyProcess::write(std::string_view bytes) {
    if (master_ >= 0) write_whole(master_, bytes.data(), bytes.size());
}

// Reaches the program's process alone, not its whole group as a key such as Ctrl-C would.
void PtyProcess::signal(int sig) { kill(program_, sig); }

void PtyProcess::resize(ScreenSize size) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.height);
    ws.ws_col = static_cast<unsigned short>(size.width);
    // When the size really changes, the kernel sends SIGWINCH to the foreground group, so no
    // separate signal is needed.
    ioctl(master_, TIOCSWINSZ, &ws);
}

// Closing the master hangs the terminal up. The -1 then makes read() a plain wait and write() do
// nothing, and keeps the destructor from closing the descriptor again.
void PtyProcess::close_terminal() {
    // The slave held here would keep the terminal alive; a closed window leaves nobody holding it.
    if (master_ >= 0) close(master_), master_ = -1;
}

// Does not block: the result is empty while the leader still runs. The status is kept because a
// child can be reaped only once.
std::optional<ExitStatus> PtyProcess::exit_status() {
    if (status_) return status_;
    int status = 0;
    if (waitpid(leader_, &status, WNOHANG) == leader_) status_ = ExitStatus::from_wait(status);
    return status_;
}

bool PtyProcess::stopped() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // spaces or parentheses, so the last ')' is the one to look for: in "12 (a) b) T 1" the letter
    // two places on is T, stopped. Without a stat entry the text is empty and the answer is false.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

// Asked through the slave end the test keeps open, so it also works after the program has ended.
termios PtyProcess::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

// Turns the modes into text, so that two states can be compared as strings and a difference read
// by name. A flag that is off gets a minus, as in "-echo", and control characters are printed as
// numbers.
std::string stty_settings(const termios& t) {
    struct Flag {
        tcflag_t bit;
        const char* name;
    };
    static constexpr Flag input[] = {{IGNBRK, "ignbrk"}, {BRKINT, "brkint"}, {IGNPAR, "ignpar"}, {PARMRK, "parmrk"},
                                     {INPCK, "inpck"},   {ISTRIP, "istrip"}, {INLCR, "inlcr"},   {IGNCR, "igncr"},
                                     {ICRNL, "icrnl"},   {IXON, "ixon"},     {IXOFF, "ixoff"},   {IUCLC, "iuclc"},
                                     {IXANY, "ixany"},   {IMAXBEL, "imaxbel"}, {IUTF8, "iutf8"}};
    static constexpr Flag output[] = {{OPOST, "opost"}, {OLCUC, "olcuc"}, {OCRNL, "ocrnl"}, {ONLCR, "onlcr"},
                                      {ONOCR, "onocr"}, {ONLRET, "onlret"}, {OFILL, "ofill"}, {OFDEL, "ofdel"}};
    static constexpr Flag control[] = {{CSTOPB, "cstopb"}, {CREAD, "cread"},   {PARENB, "parenb"},
                                       {PARODD, "parodd"}, {HUPCL, "hupcl"},   {CLOCAL, "clocal"},
                                       {CRTSCTS, "crtscts"}};
    static constexpr Flag local[] = {{ISIG, "isig"},       {ICANON, "icanon"}, {IEXTEN, "iexten"}, {ECHO, "echo"},
                                     {ECHOE, "echoe"},     {ECHOK, "echok"},   {ECHONL, "echonl"}, {NOFLSH, "noflsh"},
                                     {XCASE, "xcase"},     {TOSTOP, "tostop"}, {ECHOPRT, "echoprt"},
                                     {ECHOCTL, "echoctl"}, {ECHOKE, "echoke"}, {FLUSHO, "flusho"}, {EXTPROC, "extproc"}};
    static constexpr std::pair<int, const char*> chars[] = {
        {VINTR, "intr"},   {VQUIT, "quit"},       {VERASE, "erase"},     {VKILL, "kill"},   {VEOF, "eof"},
        {VEOL, "eol"},     {VEOL2, "eol2"},       {VSWTC, "swtch"},      {VSTART, "start"}, {VSTOP, "stop"},
        {VSUSP, "susp"},   {VREPRINT, "rprnt"},   {VWERASE, "werase"},   {VLNEXT, "lnext"}, {VDISCARD, "discard"},
        {VMIN, "min"},     {VTIME, "time"}};
    std::ostringstream out;
    out << "speed " << cfgetospeed(&t) << "/" << cfgetispeed(&t) << ";";
    for (const auto& [index, name] : chars) out << " " << name << " = " << static_cast<int>(t.c_cc[index]) << ";";
    const auto flags = [&](tcflag_t value, const auto& table) {
        out << "\n";
        for (const Flag& f : table) out << ((value & f.bit) ? "" : "-") << f.name << " ";
    };
    flags(t.c_iflag, input);
    flags(t.c_oflag, output);
    // The character size is a two-bit field, not a flag: on Linux CS8 has the bits of CS6 and CS7
    // together and CS5 has none, so the masked value is compared whole.
    out << "cs" << ((t.c_cflag & CSIZE) == CS8 ? 8 : (t.c_cflag & CSIZE) == CS7 ? 7 : (t.c_cflag & CSIZE) == CS6 ? 6 : 5);
    flags(t.c_cflag, control);
    flags(t.c_lflag, local);
    return out.str();
}

// The program with standard input and output (and error) on pipes, in a session of its own and
// with no controlling terminal: no /dev/tty to fall back on. Gives the child, the write end of
// its input and the read end of its output.
static pid_t spawn_piped(const ProgramOptions& options, int& input, int& output) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    const ExecArgs exec(options);
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close_other_descriptors(3);
        reset_signals();
        execve(exec.argv[0], exec.argv.data(), exec.env.data());
        _exit(127);
    }
    // The child's ends must be closed here: while the test held out[1] itself, reading the output
    // would never reach its end.
    close(in[0]);
    close(out[1]);
    // Holds for the whole test process from here on. Writing to a child that has already ended
    // then fails with an error, at which write_whole returns, and does not kill the test.
    signal(SIGPIPE, SIG_IGN);
    input = in[1];
    output = out[0];
    return child;
}

PipedRun run_without_terminal(const ProgramOptions& options, std::string_view input, std::chrono::milliseconds timeout) {
    int in = -1;
    int out = -1;
    const pid_t child = spawn_piped(options, in, out);
    write_whole(in, input.data(), input.size());
    close(in);

    PipedRun run;
    // One fixed deadline covers both reading the output and waiting for the exit, so a child that
    // keeps writing cannot extend it.
    const auto give_up = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
        pollfd fd{out, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char bytes[65536];
        const ssize_t n = ::read(out, bytes, sizeof bytes);
        if (n <= 0) break;
        run.output.append(bytes, static_cast<std::size_t>(n));
    }
    close(out);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < give_up) usleep(1000);
    // If the time runs out first, the child is killed and reaped, and run.status stays as it was
    // constructed, while the output read so far is still returned.
    if (done == child) {
        run.status = ExitStatus::from_wait(status);
    } else {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return run;
}

PipedProcess::PipedProcess(const ProgramOptions& options) { child_ = spawn_piped(options, input_, output_); }

PipedProcess::~PipedProcess() {
    close_input();
    if (output_ >= 0) close(output_);
    // With a status at hand the child has been reaped, and its pid must not be signalled any more.
    if (!status_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
}

// This is how the child sees the end of its input. Calling it again does nothing, so the
// destructor may follow a test that has already closed it.
void PipedProcess::close_input() {
    if (input_ >= 0) close(input_), input_ = -1;
}

// Gives the state letter from /proc, or '?' when there is no entry. A child that ended but was not
// yet waited for shows as Z.
char PipedProcess::state() const {
    std::ifstream stat("/proc/" + std::to_string(child_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// The timeout applies to each wait, not to the whole: with 100 ms, a child writing every 50 ms is
// read until it closes its output.
std::string PipedProcess::read_all(std::chrono::milliseconds timeout) {
    std::string out;
    for (;;) {
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return out;
        char bytes[65536];
        const ssize_t n = ::read(output_, bytes, sizeof bytes);
        if (n <= 0) return out;
        out.append(bytes, static_cast<std::size_t>(n));
    }
}

// Polls about every millisecond, as waitpid has no timeout of its own. An empty result means still
// running, and the call can be repeated; a timeout of 0 only returns a status already known.
std::optional<ExitStatus> PipedProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto give_up = Clock::now() + timeout;
    int status = 0;
    while (!status_ && Clock::now() < give_up) {
        if (waitpid(child_, &status, WNOHANG) == child_)
            status_ = ExitStatus::from_wait(status);
        else
            usleep(1000);
    }
    return status_;
}

}  // namespace kx590::test
