#include "host/buffered_stdout.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/process_clock.hpp"
#include "host/process_ends.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// How long a signal's end waits for a reader that does not take the buffered bytes.
constexpr std::int64_t end_patience_ns = 1'000'000'000;

// The buffer and how far it went, shared with the restore step, which may run in a signal
// handler at any moment of the main thread. The main thread copies bytes in beyond `filled` and
// only then moves `filled` on, so the step never sees half a sequence; each write and the count
// of what it took happen with the end signals held, so no byte goes out twice or not at all.
struct Shared {
    char data[BufferedStdout::capacity];
    std::atomic<std::size_t> filled{0};
    std::atomic<std::size_t> written{0};  // of the filled bytes
    std::atomic<int> output{-1};          // -1: no output, or given up after a write error
    std::atomic<int> failure{0};          // the errno of that error
    // A write never waits for a reader while the signals are held: a pipe is written through a
    // non-blocking description of its own, a socket with MSG_DONTWAIT, and anything else that
    // can wait (a pipe that cannot be opened again, a device) non-blocking for that moment only.
    int writer = -1;
    bool socket = false;
    bool toggled = false;
};
Shared shared;
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void empty() {
    shared.filled.store(0);
    shared.written.store(0);
}

// A description of `fd`'s pipe of our own, non-blocking; -1 when it cannot be had (the reader
// has gone, no /proc).
int own_writer(int fd, const struct stat& pipe) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int writer = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened{};
    if (writer >= 0 && (fstat(writer, &opened) != 0 || opened.st_ino != pipe.st_ino || opened.st_dev != pipe.st_dev))
        return close(writer), -1;
    return writer;
}

// One write that does not wait for the reader. Async-signal-safe.
ssize_t write_now(int fd, const char* bytes, std::size_t size) {
    if (shared.writer >= 0) return ::write(shared.writer, bytes, size);
    if (shared.socket) return ::send(fd, bytes, size, MSG_DONTWAIT);
    if (!shared.toggled) return ::write(fd, bytes, size);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    const bool blocking = (flags & O_NONBLOCK) == 0;
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = ::write(fd, bytes, size);
    const int write_errno = errno;
    if (blocking) fcntl(fd, F_SETFL, flags);
    errno = write_errno;
    return n;
}

// Waits until the output takes bytes again; false once `deadline_ns` has passed (-1: never).
bool wait_writable(int fd, std::int64_t deadline_ns) {
    int timeout_ms = -1;
    if (deadline_ns >= 0) {
        const std::int64_t left = deadline_ns - now_ns();
        if (left <= 0) return false;
        timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd out{shared.writer >= 0 ? shared.writer : fd, POLLOUT, 0};
    poll(&out, 1, timeout_ms);
    return true;
}

void flush_buffer() {
    for (;;) {
        const int fd = shared.output.load();
        ssize_t n;
        int write_errno;
        {
            HeldSignals held;
            const std::size_t filled = shared.filled.load();
            const std::size_t done = shared.written.load();
            if (fd < 0 || done >= filled) return empty();
            n = write_now(fd, shared.data + done, filled - done);
            write_errno = errno;
            if (n > 0) {
                shared.written.store(done + static_cast<std::size_t>(n));
                if (done + static_cast<std::size_t>(n) == filled) return empty();
            } else if (n < 0 && write_errno != EAGAIN && write_errno != EINTR) {
                // A reader that went away (with SIGPIPE ignored) or a full disk: the rest is dropped.
                shared.failure.store(write_errno);
                shared.output.store(-1);
                return empty();
            }
        }
        if (n < 0 && write_errno == EAGAIN) wait_writable(fd, -1);
    }
}

// Restore step: what is buffered, given up when the reader takes nothing for a while.
void write_buffered() {
    const int fd = shared.output.load();
    if (fd < 0) return;
    const int saved_errno = errno;
    const std::int64_t deadline = now_ns() + end_patience_ns;
    const std::size_t filled = shared.filled.load();
    std::size_t done = shared.written.load();
    while (done < filled) {
        const ssize_t n = write_now(fd, shared.data + done, filled - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            shared.written.store(done);
        } else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && wait_writable(fd, deadline))))) {
            shared.failure.store(n < 0 ? errno : EIO);
            shared.output.store(-1);
            break;
        }
    }
    errno = saved_errno;
}

}  // namespace

BufferedStdout::BufferedStdout(int fd, bool buffered) : buffered_(buffered) {
    empty();
    shared.failure.store(0);
    shared.writer = -1;
    shared.socket = false;
    shared.toggled = false;
    struct stat st{};
    if (fd >= 0 && fstat(fd, &st) == 0) {
        if (S_ISSOCK(st.st_mode)) {
            shared.socket = true;
        } else if (S_ISFIFO(st.st_mode)) {
            shared.writer = own_writer(fd, st);
            shared.toggled = shared.writer < 0;
        } else {
            // A regular file or a disk never waits for a reader.
            shared.toggled = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
        }
    }
    shared.output.store(fd);
    set_restore_step(RestoreStep::redirected_output, write_buffered);
}

BufferedStdout::~BufferedStdout() {
    flush_buffer();
    set_restore_step(RestoreStep::redirected_output, nullptr);
    shared.output.store(-1);
    if (shared.writer >= 0) close(shared.writer), shared.writer = -1;
}

void BufferedStdout::write(std::string_view cp866) {
    if (shared.output.load(std::memory_order_relaxed) < 0) return;
    std::size_t end = shared.filled.load(std::memory_order_relaxed);
    const char* next = cp866.data();
    const char* const stop = next + cp866.size();
    while (next < stop) {
        // As many bytes as surely fit, three for each, checked once.
        const std::size_t room = (capacity - end) / 3;
        if (room == 0) {
            shared.filled.store(end, std::memory_order_release);
            flush_buffer();
            if (shared.output.load(std::memory_order_relaxed) < 0) return;
            end = shared.filled.load(std::memory_order_relaxed);
            continue;
        }
        const char* const part_end = next + std::min(room, static_cast<std::size_t>(stop - next));
        for (; next < part_end; ++next) {
            const Utf8Bytes& utf8 = cp866_output_utf8[static_cast<unsigned char>(*next)];
            std::memcpy(shared.data + end, utf8.bytes, sizeof utf8.bytes);
            end += utf8.size;
        }
    }
    // Published only now that the bytes are in: a restore step sees whole sequences.
    shared.filled.store(end, std::memory_order_release);
    if (!buffered_) flush_buffer();
}

void BufferedStdout::flush() {
    if (pending()) flush_buffer();
}

int BufferedStdout::failure() const { return shared.failure.load(); }

bool BufferedStdout::pending() const {
    return shared.output.load(std::memory_order_relaxed) >= 0 &&
           shared.filled.load(std::memory_order_relaxed) > shared.written.load(std::memory_order_relaxed);
}

}  // namespace kx590
