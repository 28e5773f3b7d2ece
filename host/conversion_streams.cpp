#include "host/conversion_streams.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "host/process_ends.hpp"

namespace kx590 {
namespace {

constexpr int end_signals[] = {SIGTERM, SIGINT, SIGHUP};
// After an end signal, output that takes nothing for this long is given up.
constexpr int stalled_output_ms = 1000;

volatile std::sig_atomic_t ended_by = 0;
struct sigaction previous[3];
bool installed[3] = {};

extern "C" void on_end(int sig) { ended_by = sig; }

sigset_t end_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : end_signals) sigaddset(&set, sig);
    return set;
}

// Waits for `events` on `fd`; true when it is ready, false at an end signal or when polling
// fails (the read or write that follows says why). The check of the signal and the wait are
// one step, so a signal just before the wait is not missed.
bool wait_for(int fd, short events, int timeout_ms = -1) {
    const sigset_t ends = end_signal_set();
    sigset_t open;
    sigprocmask(SIG_BLOCK, &ends, &open);
    for (;;) {
        if (ended_by) break;
        pollfd p{fd, events, 0};
        timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        const int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &timeout, &open);
        if (n < 0 && errno == EINTR) continue;
        sigprocmask(SIG_SETMASK, &open, nullptr);
        return n != 0;
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return false;
}

// False with errno set when the descriptor took not all of it. After an end signal the rest
// goes in pieces that a pipe with room takes whole, and a reader that takes nothing for a
// second is given up.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t piece = bytes.size();
        if (ended_by) {
            pollfd p{fd, POLLOUT, 0};
            int n;
            while ((n = poll(&p, 1, stalled_output_ms)) < 0 && errno == EINTR) {}
            if (n == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            piece = std::min<std::size_t>(piece, PIPE_BUF);
        }
        const ssize_t n = ::write(fd, bytes.data(), piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (!ended_by) wait_for(fd, POLLOUT);
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

PosixConversionStreams::PosixConversionStreams() {
    ended_by = 0;
    for (std::size_t i = 0; i < std::size(end_signals); ++i) {
        struct sigaction action{};
        action.sa_handler = on_end;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a write that waits on a full pipe comes back at the signal.
        action.sa_flags = 0;
        // A signal the parent ignores (nohup, a background job) stays ignored.
        if (sigaction(end_signals[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler == SIG_IGN) continue;
        installed[i] = sigaction(end_signals[i], &action, nullptr) == 0;
    }
}

PosixConversionStreams::~PosixConversionStreams() {
    for (std::size_t i = 0; i < std::size(end_signals); ++i)
        if (installed[i]) sigaction(end_signals[i], &previous[i], nullptr), installed[i] = false;
}

std::optional<std::size_t> PosixConversionStreams::read_input(char* buffer, std::size_t size) {
    for (;;) {
        // A non-blocking standard input is waited on like any other.
        if (!wait_for(STDIN_FILENO, POLLIN) && ended_by) return 0;
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error_ = errno;
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }
}

bool PosixConversionStreams::write_output(std::string_view bytes) {
    if (write_all(STDOUT_FILENO, bytes)) return true;
    error_ = errno;
    return false;
}

void PosixConversionStreams::write_error(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

std::string PosixConversionStreams::failure() const { return std::strerror(error_); }

bool PosixConversionStreams::ending() const { return ended_by != 0; }

int PosixConversionStreams::end_signal() const { return ended_by; }

int convert_on_posix(std::span<const char* const> arguments, const Settings& settings) {
    int status = 0, sig = 0;
    {
        PosixConversionStreams streams;
        status = run_conversions(arguments, settings, streams);
        sig = streams.end_signal();
    }
    if (sig) die_of(sig);
    return status;
}

}  // namespace kx590
