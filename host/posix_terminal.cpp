#include "host/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/process_clock.hpp"
#include "host/process_ends.hpp"
#include "terminal/renderer.hpp"
#include "terminal/terminal_modes.hpp"

namespace kx590 {
namespace {

// How long a restore waits for a terminal that does not take its bytes before it gives them up.
constexpr std::int64_t restore_patience_ns = 1'000'000'000;

// The write in progress while the program has the terminal, for a restore that cuts it short.
struct Flight {
    std::atomic<const char*> data{nullptr};  // null: no write, or one taken over by a restore
    std::atomic<std::size_t> size{0};
    std::atomic<std::size_t> done{0};
};

struct State {
    int input = -1;
    int output = -1;
    int modes = -1;    // the descriptor whose termios the program changes
    int writer = -1;   // a non-blocking descriptor of the output's own, or -1
    int reader = -1;   // a non-blocking descriptor of the input's own, or -1
    bool linux_console = false;
    bool probing = false;  // input and output are one terminal: it can be asked
    bool have_saved = false;
    termios saved{};
    termios raw{};
    bool probes_sent = false;
    bool attributes_seen = false;
    int wake[2] = {-1, -1};
    struct sigaction previous[NSIG]{};
    bool installed[NSIG]{};

    // What a restore still has to give back. Set before the terminal is changed, cleared once
    // given back, so that whichever end comes first finishes the restore.
    std::atomic<bool> output_owed{false};
    std::atomic<bool> modes_owed{false};
    std::atomic<bool> flush_owed{false};  // keys typed in the keyboard protocol's codes

    std::atomic<bool> sync_output{false};
    std::atomic<bool> keyboard_supported{false};
    std::atomic<bool> keyboard_pushed{false};
    std::atomic<bool> key_press_wait{false};  // wait_for_key waits: every key as a code
    std::atomic<int> cursor_style{-1};
    std::atomic<std::uint32_t> final_cursor{0};  // row << 16 | column
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
    std::atomic<bool> restore_refused{false};  // the modes found could not be set back
    Flight flight;
};

// What the handlers work on: one terminal per process.
State shared;

// The running modes and the start-up queries, sent with the first write: the first frame goes
// out with them in one write. When they went, on the monotonic clock (0: not yet).
std::string start_bytes;
bool queries_in_start = false;
std::int64_t queries_sent_at = 0;


// A descriptor of a terminal with its own O_NONBLOCK, so that no write or read can block and
// the descriptor shared with the shell keeps its flags. -1 when the terminal cannot be opened
// again (another user's terminal, say).
int open_own(int terminal, int access) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", terminal);
    int fd = open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open("/dev/tty", access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !same_terminal(fd, terminal)) close(fd), fd = -1;
    return fd;
}

// `io` on `fd` with the descriptor non-blocking for that moment only, its own flags put back and
// the call's errno kept. Async-signal-safe.
template <typename Io>
ssize_t nonblocking_once(int fd, Io io) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    const bool blocking = (flags & O_NONBLOCK) == 0;
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = io(fd);
    const int io_errno = errno;
    if (blocking) fcntl(fd, F_SETFL, flags);
    errno = io_errno;
    return n;
}

// One write that cannot block. Without a descriptor of its own the output is non-blocking for
// that moment only; the callers hold the end signals meanwhile. Async-signal-safe.
ssize_t write_now(const char* bytes, std::size_t size) {
    if (shared.writer >= 0) return ::write(shared.writer, bytes, size);
    return nonblocking_once(shared.output, [&](int fd) { return ::write(fd, bytes, size); });
}

// Waits until the terminal takes bytes again; false once `deadline_ns` has passed (-1: never).
bool wait_writable(std::int64_t deadline_ns) {
    int timeout_ms = -1;
    if (deadline_ns >= 0) {
        const std::int64_t left = deadline_ns - now_ns();
        if (left <= 0) return false;
        timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd out{shared.writer >= 0 ? shared.writer : shared.output, POLLOUT, 0};
    poll(&out, 1, timeout_ms);
    return true;
}

// The restore's writes: given up at the deadline. Async-signal-safe.
bool write_before(const char* bytes, std::size_t size, std::int64_t deadline_ns) {
    while (size > 0) {
        const ssize_t n = write_now(bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (!wait_writable(deadline_ns)) return false;
    }
    return true;
}

// The writes while the program has the terminal. Only the write itself holds the signals that
// restore, so a restore always knows how far the bytes went; the wait for a terminal that stops
// reading leaves them free. Nothing is written once a restore has given the terminal back: the
// repaint after the stop draws everything again. `started` is set with the first byte out,
// `whole` once the last went out.
bool write_running(std::string_view bytes, std::atomic<bool>* started, bool* whole = nullptr) {
    if (shared.output < 0 || bytes.empty()) return true;
    bool first = true;
    for (;;) {
        ssize_t n;
        int write_errno;
        {
            HeldSignals held;
            if (first && !shared.output_owed.load()) return true;
            if (first) {
                shared.flight.size = bytes.size();
                shared.flight.done = 0;
                shared.flight.data = bytes.data();
                first = false;
            } else if (shared.flight.data.load() == nullptr) {
                // A stop gave the terminal back meanwhile and dropped the rest: the repaint
                // after it draws everything again.
                return true;
            }
            const std::size_t done = shared.flight.done;
            n = write_now(bytes.data() + done, bytes.size() - done);
            write_errno = errno;
            if (n > 0) {
                if (started) started->store(true);
                shared.flight.done = done + static_cast<std::size_t>(n);
                if (done + static_cast<std::size_t>(n) == bytes.size()) {
                    shared.flight.data = nullptr;
                    if (whole) *whole = true;
                    return true;
                }
            } else if (write_errno != EAGAIN && write_errno != EINTR) {
                shared.flight.data = nullptr;
            }
        }
        if (n < 0 && write_errno != EAGAIN && write_errno != EINTR) {
            errno = write_errno;
            return false;
        }
        if (n >= 0 || write_errno == EAGAIN) wait_writable(-1);
    }
}

void wake_main_loop() {
    const int saved_errno = errno;
    if (shared.wake[1] >= 0 && ::write(shared.wake[1], "!", 1) < 0) {
        // A full pipe already wakes the loop.
    }
    errno = saved_errno;
}

// Restore step: the bytes, after the sequence a cut-short write stopped in.
void restore_output() {
    if (!shared.output_owed.load()) return;
    const int saved_errno = errno;
    const std::int64_t deadline = now_ns() + restore_patience_ns;
    bool cut_finished = true;
    if (const char* data = shared.flight.data.exchange(nullptr)) {
        const std::string_view bytes(data, shared.flight.size.load());
        const std::size_t done = shared.flight.done.load();
        cut_finished = write_before(data + done, sequence_end(bytes, done) - done, deadline);
    }
    const bool pushed = shared.keyboard_pushed.exchange(false);
    shared.flush_owed = pushed;
    if (cut_finished) {
        const std::uint32_t cursor = shared.final_cursor.load();
        RestoreState state;
        state.frame_could_be_open = shared.sync_output.load();
        state.keyboard_pushed = pushed;
        state.linux_console = shared.linux_console;
        state.cursor_style = shared.cursor_style.load();
        state.cursor_row = static_cast<int>(cursor >> 16);
        state.cursor_column = static_cast<int>(cursor & 0xFFFF);
        char bytes[128];
        write_before(bytes, restore_bytes(state, bytes, sizeof bytes), deadline);
    }
    shared.output_owed = false;
    errno = saved_errno;
}

// Restore step: the modes, whether or not the bytes went through.
void restore_modes() {
    if (!shared.modes_owed.load()) return;
    const int saved_errno = errno;
    if (shared.have_saved) {
        // Refused once (a signal, a driver busy for a moment): tried again, then said.
        if (tcsetattr(shared.modes, TCSANOW, &shared.saved) != 0 && tcsetattr(shared.modes, TCSANOW, &shared.saved) != 0 &&
            !shared.restore_refused.exchange(true)) {
            constexpr std::string_view line = "kx590: the terminal's modes could not be given back; 'stty sane' mends them\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        }
        // Keys typed in the keyboard protocol's codes would reach the shell as garbage.
        if (shared.flush_owed.exchange(false)) tcflush(shared.modes, TCIFLUSH);
    }
    shared.modes_owed = false;
    errno = saved_errno;
}

// Raw mode, and the output owed from here on: 0; -1 when the terminal was not given back
// (nothing owed was cleared); the errno of a refused tcsetattr. The stop and end signals wait
// from the look at what is owed to the record of it, so that every change is owed at every
// moment and none is made after a restore cleared its record. The bytes are written outside that hold, by write_running, which
// drops them once a restore has taken the output back.
int take_terminal() {
    HeldSignals held;
    if (shared.output_owed || shared.modes_owed) return -1;
    // Owed before anything is changed: an end in between gives back what is still as found,
    // which costs nothing.
    shared.modes_owed = shared.have_saved;
    if (shared.have_saved && tcsetattr(shared.modes, TCSANOW, &shared.raw) != 0) {
        // Refused, so nothing was changed: nothing is owed, and nothing is drawn.
        const int refused = errno != 0 ? errno : EIO;
        shared.modes_owed = false;
        return refused;
    }
    shared.output_owed = shared.output >= 0;
    return 0;
}

// The start-up queries until they have gone out whole; true when they were added.
bool add_probes(std::string& bytes) {
    if (!shared.probing || shared.probes_sent) return false;
    bytes += keyboard_query;
    // The Linux console takes DCS for a palette change and prints the rest.
    if (!shared.linux_console) bytes += cursor_style_query, bytes += synchronized_output_query;
    bytes += device_attributes_query;
    return true;
}

// The level pushed: the one wait_for_key needs while it waits.
std::string_view keyboard_push() { return shared.key_press_wait ? keyboard_push_every_key : keyboard_push_plain; }

// The running modes, and the queries when they are still to go: the writes of enter and resume.
void write_taking(std::string bytes) {
    const bool probes = add_probes(bytes);
    bool whole = false;
    write_running(bytes, nullptr, &whole);
    if (probes && whole) shared.probes_sent = true, queries_sent_at = now_ns();
}

extern "C" void on_stop_signal(int) {
    const int saved_errno = errno;
    PosixTerminal::restore();
    struct sigaction fallback{};
    struct sigaction ours{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Stops here until SIGCONT. An orphaned process group is not stopped: then it goes on at once.
    raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    shared.continued = true;
    wake_main_loop();
    errno = saved_errno;
}

extern "C" void on_continue_signal(int) {
    shared.continued = true;
    wake_main_loop();
}

extern "C" void on_resize_signal(int) {
    shared.resized = true;
    wake_main_loop();
}

void install(int sig, void (*handler)(int), bool keep_ignored) {
    if (install_handler(sig, handler, SA_RESTART, keep_ignored, shared.previous[sig])) shared.installed[sig] = true;
}

}  // namespace

bool same_terminal(int a, int b) {
    if (isatty(a) != 1 || isatty(b) != 1) return false;
    // The controlling terminal opened as /dev/tty has that file's device number, not its own.
    if (tcgetsid(a) >= 0 && tcgetsid(b) >= 0) return true;
    struct stat sa{};
    struct stat sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

PosixTerminal::PosixTerminal(int input, int output, bool linux_console) {
    shared.input = input;
    shared.output = output;
    shared.modes = input >= 0 ? input : output;
    shared.writer = output >= 0 ? open_own(output, O_WRONLY) : -1;
    // A key the poll saw can be gone by the read (a stop's flush takes it): the read must not wait.
    shared.reader = input >= 0 ? open_own(input, O_RDONLY) : -1;
    shared.restore_refused = false;
    shared.linux_console = linux_console;
    shared.probing = input >= 0 && output >= 0 && same_terminal(input, output);
    shared.probes_sent = false;
    shared.attributes_seen = false;
    shared.output_owed = false;
    shared.modes_owed = false;
    shared.flush_owed = false;
    shared.sync_output = false;
    shared.keyboard_supported = false;
    shared.keyboard_pushed = false;
    shared.key_press_wait = false;
    shared.cursor_style = -1;
    shared.final_cursor = 0;
    shared.resized = false;
    shared.continued = false;
    shared.flight.data = nullptr;
    shared.have_saved = shared.modes >= 0 && tcgetattr(shared.modes, &shared.saved) == 0;
    if (shared.have_saved) {
        shared.raw = shared.saved;
        // No echo, no line editing, no signal keys, no flow control, no output processing:
        // Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+V reach the program as the keys they are.
        cfmakeraw(&shared.raw);
        shared.raw.c_cc[VMIN] = 1;
        shared.raw.c_cc[VTIME] = 0;
    }
    if (pipe2(shared.wake, O_CLOEXEC | O_NONBLOCK) != 0) shared.wake[0] = shared.wake[1] = -1;

    {
        // SIGTSTP, if ignored, stays so: one that comes meanwhile waits, then is dropped.
        const HeldSignals held;
        install(SIGTSTP, on_stop_signal, true);
    }
    install(SIGCONT, on_continue_signal, false);
    install(SIGWINCH, on_resize_signal, false);
    set_restore_step(RestoreStep::terminal_output, restore_output);
    set_restore_step(RestoreStep::terminal_modes, restore_modes);
}

PosixTerminal::~PosixTerminal() {
    restore();
    set_restore_step(RestoreStep::terminal_output, nullptr);
    set_restore_step(RestoreStep::terminal_modes, nullptr);
    for (int s = 1; s < NSIG; ++s)
        if (shared.installed[s]) {
            sigaction(s, &shared.previous[s], nullptr);
            shared.installed[s] = false;
        }
    for (int& fd : shared.wake)
        if (fd >= 0) close(fd), fd = -1;
    if (shared.writer >= 0) close(shared.writer), shared.writer = -1;
    if (shared.reader >= 0) close(shared.reader), shared.reader = -1;
}

int PosixTerminal::enter() {
    if (const int refused = take_terminal(); refused > 0) return refused;
    if (shared.output < 0) return 0;
    // Written ahead of the first frame, in its write.
    start_bytes = running_modes;
    queries_in_start = add_probes(start_bytes);
    queries_sent_at = 0;
    return 0;
}

void PosixTerminal::restore() {
    HeldSignals held(true);
    restore_output();
    restore_modes();
}

ReplyChange PosixTerminal::on_reply(const TerminalReply& reply) {
    ReplyChange change;
    switch (reply.kind) {
    case TerminalReply::Kind::keyboard_flags:
        if (shared.output < 0 || !shared.output_owed || shared.keyboard_supported.exchange(true)) break;
        write_running(keyboard_push(), &shared.keyboard_pushed);
        change.keyboard_protocol = true;
        break;
    case TerminalReply::Kind::device_attributes: shared.attributes_seen = true; break;
    case TerminalReply::Kind::cursor_style:
        if (reply.first >= 0 && reply.first <= 6) shared.cursor_style = reply.first;
        break;
    case TerminalReply::Kind::mode_report:
        // 1 set, 2 reset: the terminal knows the mode; 0 it does not.
        if (reply.first == synchronized_output_mode && (reply.second == 1 || reply.second == 2)) {
            shared.sync_output = true;
            change.synchronized_output = true;
        }
        break;
    case TerminalReply::Kind::cursor_position: break;
    }
    return change;
}

bool PosixTerminal::replies_pending() const { return shared.probes_sent && !shared.attributes_seen; }

std::int64_t PosixTerminal::queries_sent_ns() const { return shared.probes_sent ? queries_sent_at : 0; }

void PosixTerminal::set_key_press_wait(bool waiting) {
    if (shared.key_press_wait.exchange(waiting) == waiting) return;
    // Not pushed yet (or given back by a stop): the push takes the level then.
    if (shared.keyboard_pushed) write_running(waiting ? keyboard_set_every_key : keyboard_set_plain, nullptr);
}

void PosixTerminal::set_final_cursor(int row, int column) {
    const auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
    shared.final_cursor = clamp(row) << 16 | clamp(column);
}

bool PosixTerminal::write(std::string_view bytes) {
    if (start_bytes.empty()) return write_running(bytes, nullptr);
    std::string with_start = std::move(start_bytes);
    start_bytes.clear();
    with_start += bytes;
    bool whole = false;
    const bool written = write_running(with_start, nullptr, &whole);
    // Cut short by a stop, the queries go again when the program resumes.
    if (queries_in_start && whole) shared.probes_sent = true, queries_sent_at = now_ns();
    queries_in_start = false;
    return written;
}

void PosixTerminal::drop_unsent_start() {
    start_bytes.clear();
    queries_in_start = false;
}

ssize_t PosixTerminal::read(char* bytes, std::size_t size) {
    if (shared.input < 0) return errno = EBADF, -1;
    if (shared.reader >= 0) return ::read(shared.reader, bytes, size);
    // No descriptor of its own: the shared one is non-blocking for that moment only, and no end
    // can come between (it would leave the shell's descriptor non-blocking).
    const HeldSignals held(true);
    return nonblocking_once(shared.input, [&](int fd) { return ::read(fd, bytes, size); });
}

int PosixTerminal::wake_fd() const { return shared.wake[0]; }

void PosixTerminal::clear_wake() {
    char drain[64];
    while (shared.wake[0] >= 0 && ::read(shared.wake[0], drain, sizeof drain) > 0) {
    }
}

TerminalEvents PosixTerminal::take_events() {
    TerminalEvents events;
    events.resized = shared.resized.exchange(false);
    events.continued = shared.continued.exchange(false);
    return events;
}

int PosixTerminal::resume() {
    // Refused once (a signal, a driver busy for a moment): tried again.
    int taken = take_terminal();
    if (taken > 0) taken = take_terminal();
    if (taken > 0) return taken;
    // Stopped from outside (SIGSTOP): the terminal was never given back.
    if (taken != 0) return 0;
    // Nothing drawn yet: the start bytes still go with the first frame.
    if (!start_bytes.empty()) return 0;
    // The queries too, when a stop came while they were on their way.
    write_taking(std::string(running_modes));
    if (shared.keyboard_supported) write_running(keyboard_push(), &shared.keyboard_pushed);
    return 0;
}

}  // namespace kx590
