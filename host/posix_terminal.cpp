#include "host/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace kx590 {
namespace {

// Signals whose default ends the process; each restores the terminal first.
// The real-time signals end it too (installed by range: their numbers are known at run time).
constexpr int end_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
                               SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO, SIGPWR};
// Faults: handled on their own stack, so a stack overflow still restores.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The progressive keyboard flags: disambiguate, event types, all keys as codes, their text.
constexpr std::string_view keyboard_push = "\x1b[>27u";
constexpr std::string_view keyboard_query = "\x1b[?u";
constexpr std::string_view cursor_style_query = "\x1bP$q q\x1b\\";
constexpr std::string_view synchronized_output_query = "\x1b[?2026$p";
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr std::string_view running_modes = "\x1b[?7l\x1b[?25l";

struct State {
    int input = -1;
    int output = -1;
    int modes = -1;  // the descriptor whose termios the program changes
    bool linux_console = false;
    bool have_saved = false;
    termios saved{};
    termios raw{};
    bool probes_sent = false;
    bool attributes_seen = false;
    int wake[2] = {-1, -1};
    struct sigaction previous[NSIG]{};
    bool installed[NSIG]{};
    std::terminate_handler previous_terminate = nullptr;

    std::atomic<bool> entered{false};
    std::atomic<bool> sync_output{false};
    std::atomic<bool> keyboard_supported{false};
    std::atomic<bool> keyboard_pushed{false};
    std::atomic<int> cursor_style{-1};
    std::atomic<std::uint32_t> final_cursor{0};  // row << 16 | column
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
};

// What the handlers work on: one terminal per process.
State shared;
std::atomic<StopSoundHook> stop_sound{nullptr};
alignas(16) char alternate_stack[64 * 1024];

void append(char* out, std::size_t capacity, std::size_t& n, std::string_view text) {
    for (const char c : text)
        if (n < capacity) out[n++] = c;
}

void append_number(char* out, std::size_t capacity, std::size_t& n, int value) {
    char digits[12];
    int count = 0;
    auto v = static_cast<unsigned>(value < 0 ? 0 : value);
    do digits[count++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v != 0);
    while (count > 0)
        if (n < capacity) out[n++] = digits[--count];
        else --count;
}

void wake_main_loop() {
    const int saved_errno = errno;
    if (shared.wake[1] >= 0 && write(shared.wake[1], "!", 1) < 0) {
        // A full pipe already wakes the loop.
    }
    errno = saved_errno;
}

void stop_the_sound() {
    if (const StopSoundHook hook = stop_sound.load()) hook();
}

sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : end_signals) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    return set;
}

// Dies of `sig` as if no handler had been installed.
[[noreturn]] void die_of(int sig) {
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

extern "C" void on_end_signal(int sig) {
    PosixTerminal::restore();
    stop_the_sound();
    die_of(sig);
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

void on_terminate() {
    PosixTerminal::restore();
    if (shared.previous_terminate) shared.previous_terminate();
    std::abort();
}

extern "C" void restore_at_exit() { PosixTerminal::restore(); }

// A signal the parent set to be ignored stays ignored (nohup, background jobs).
void install(int sig, void (*handler)(int), int flags, bool keep_ignored) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (keep_ignored && old.sa_handler == SIG_IGN) return;
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    for (const int s : crash_signals) sigdelset(&action.sa_mask, s);
    if (sigaction(sig, &action, &shared.previous[sig]) == 0) shared.installed[sig] = true;
}

void write_string(std::string_view bytes) {
    if (shared.output >= 0) write_all(shared.output, bytes.data(), bytes.size());
}

}  // namespace

void set_stop_sound_hook(StopSoundHook hook) { stop_sound.store(hook); }

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Someone made the descriptor non-blocking: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::size_t restore_bytes(const RestoreState& state, char* out, std::size_t capacity) {
    std::size_t n = 0;
    if (state.frame_could_be_open) append(out, capacity, n, "\x1b[?2026l");
    append(out, capacity, n, "\x1b[0m");
    if (state.keyboard_pushed) append(out, capacity, n, "\x1b[<u");
    append(out, capacity, n, "\x1b[?7h");
    if (state.linux_console) {
        append(out, capacity, n, "\x1b[?0c");
    } else {
        // Without an answer at start, 0 is the user's default shape on most terminals.
        append(out, capacity, n, "\x1b[");
        append_number(out, capacity, n, state.cursor_style < 0 ? 0 : state.cursor_style);
        append(out, capacity, n, " q");
    }
    if (state.cursor_row > 0 && state.cursor_column > 0) {
        append(out, capacity, n, "\x1b[");
        append_number(out, capacity, n, state.cursor_row);
        append(out, capacity, n, ";");
        append_number(out, capacity, n, state.cursor_column);
        append(out, capacity, n, "H");
    }
    append(out, capacity, n, "\x1b[?25h");
    return n;
}

PosixTerminal::PosixTerminal(int input, int output, bool linux_console) {
    shared.input = input;
    shared.output = output;
    shared.modes = input >= 0 ? input : output;
    shared.linux_console = linux_console;
    shared.probes_sent = false;
    shared.attributes_seen = false;
    shared.sync_output = false;
    shared.keyboard_supported = false;
    shared.keyboard_pushed = false;
    shared.cursor_style = -1;
    shared.final_cursor = 0;
    shared.resized = false;
    shared.continued = false;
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

    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    for (const int s : end_signals) install(s, on_end_signal, 0, true);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install(s, on_end_signal, 0, true);
    for (const int s : crash_signals) install(s, on_end_signal, SA_ONSTACK, false);
    install(SIGTSTP, on_stop_signal, SA_RESTART, true);
    install(SIGCONT, on_continue_signal, SA_RESTART, false);
    install(SIGWINCH, on_resize_signal, SA_RESTART, false);
    shared.previous_terminate = std::set_terminate(on_terminate);
    static const bool at_exit_registered = std::atexit(restore_at_exit) == 0;
    (void)at_exit_registered;
}

PosixTerminal::~PosixTerminal() {
    restore();
    for (int s = 1; s < NSIG; ++s)
        if (shared.installed[s]) {
            sigaction(s, &shared.previous[s], nullptr);
            shared.installed[s] = false;
        }
    std::set_terminate(shared.previous_terminate);
    for (int& fd : shared.wake)
        if (fd >= 0) close(fd), fd = -1;
}

void PosixTerminal::enter() {
    WriteGuard guard;
    shared.entered = true;
    if (shared.have_saved) tcsetattr(shared.modes, TCSANOW, &shared.raw);
    if (shared.output < 0) return;
    std::string bytes(running_modes);
    // The answers come back on the input; without one there is nobody to ask.
    if (shared.input >= 0) {
        bytes += keyboard_query;
        // The Linux console takes DCS for a palette change and prints the rest.
        if (!shared.linux_console) bytes += cursor_style_query, bytes += synchronized_output_query;
        bytes += device_attributes_query;
        shared.probes_sent = true;
    }
    write_string(bytes);
}

void PosixTerminal::restore() {
    if (!shared.entered.exchange(false)) return;
    const int saved_errno = errno;
    // A stopped or background process may still give the terminal back.
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    const bool pushed = shared.keyboard_pushed.exchange(false);
    if (shared.output >= 0) {
        const std::uint32_t cursor = shared.final_cursor.load();
        RestoreState state;
        state.frame_could_be_open = shared.sync_output.load();
        state.keyboard_pushed = pushed;
        state.linux_console = shared.linux_console;
        state.cursor_style = shared.cursor_style.load();
        state.cursor_row = static_cast<int>(cursor >> 16);
        state.cursor_column = static_cast<int>(cursor & 0xFFFF);
        char bytes[128];
        write_all(shared.output, bytes, restore_bytes(state, bytes, sizeof bytes));
    }
    if (shared.have_saved) {
        tcsetattr(shared.modes, TCSANOW, &shared.saved);
        // Keys typed in the keyboard protocol's codes would reach the shell as garbage.
        if (pushed) tcflush(shared.modes, TCIFLUSH);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
}

void PosixTerminal::on_reply(const TerminalReply& reply, KeyDecoder& decoder) {
    switch (reply.kind) {
    case TerminalReply::Kind::keyboard_flags:
        if (shared.output < 0 || !shared.entered || shared.keyboard_supported.exchange(true)) break;
        {
            WriteGuard guard;
            shared.keyboard_pushed = true;
            write_string(keyboard_push);
        }
        decoder.set_keyboard_protocol(true);
        break;
    case TerminalReply::Kind::device_attributes: shared.attributes_seen = true; break;
    case TerminalReply::Kind::cursor_style:
        if (reply.first >= 0 && reply.first <= 6) shared.cursor_style = reply.first;
        break;
    case TerminalReply::Kind::mode_report:
        // 1 set, 2 reset: the terminal knows the mode; 0 it does not.
        if (reply.first == 2026 && (reply.second == 1 || reply.second == 2)) shared.sync_output = true;
        break;
    case TerminalReply::Kind::cursor_position: break;
    }
}

bool PosixTerminal::replies_pending() const { return shared.probes_sent && !shared.attributes_seen; }

bool PosixTerminal::synchronized_output() const { return shared.sync_output; }

void PosixTerminal::set_final_cursor(int row, int column) {
    const auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
    shared.final_cursor = clamp(row) << 16 | clamp(column);
}

int PosixTerminal::wake_fd() const { return shared.wake[0]; }

TerminalEvents PosixTerminal::take_events() {
    // Nothing new: the pipe is left alone. A handler running right after this check also
    // writes the pipe, so the next poll wakes at once and comes back here.
    if (!shared.resized.load() && !shared.continued.load()) return {};
    char drain[64];
    while (shared.wake[0] >= 0 && read(shared.wake[0], drain, sizeof drain) > 0) {
    }
    TerminalEvents events;
    events.resized = shared.resized.exchange(false);
    events.continued = shared.continued.exchange(false);
    return events;
}

void PosixTerminal::resume() {
    // Stopped from outside (SIGSTOP): the terminal was never given back.
    if (shared.entered) return;
    WriteGuard guard;
    shared.entered = true;
    if (shared.have_saved) tcsetattr(shared.modes, TCSANOW, &shared.raw);
    if (shared.output < 0) return;
    std::string bytes(running_modes);
    if (shared.keyboard_supported) {
        shared.keyboard_pushed = true;
        bytes += keyboard_push;
    }
    write_string(bytes);
}

void PosixTerminal::hang_up() {
    restore();
    stop_the_sound();
    die_of(SIGHUP);
}

PosixTerminal::WriteGuard::WriteGuard() {
    const sigset_t held = held_signals();
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

PosixTerminal::WriteGuard::~WriteGuard() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace kx590
