/*
 * A wake built on an eventfd counter: signal adds one, wait_until sleeps until the counter is
 * non-zero or the deadline passes, and take resets it, so several signals before a take merge into
 * one wake.
 */
#include "host/shared_player.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/process_clock.hpp"

namespace kx590 {

EventFdWake::EventFdWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventFdWake::~EventFdWake() {
    if (fd_ >= 0) ::close(fd_);
}

void EventFdWake::signal() noexcept {
    const int saved_errno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    errno = saved_errno;
}

void EventFdWake::take() const {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

std::int64_t EventFdWake::now_ns() const noexcept { return kx590::now_ns(); }

// True only when the time ran out; false can also mean an interrupted ppoll, so it does not prove
// a signal came. A negative deadline waits without limit.
bool EventFdWake::wait_until(std::int64_t deadline_ns) {
    timespec timeout{};
    if (deadline_ns >= 0) {
        const std::int64_t left = std::max<std::int64_t>(deadline_ns - kx590::now_ns(), 0);
        timeout = {static_cast<time_t>(left / ns_per_s), static_cast<long>(left % ns_per_s)};
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = ::ppoll(&p, 1, deadline_ns >= 0 ? &timeout : nullptr, nullptr);
    if (r == 0) return true;
    if (r > 0) take();
    return false;
}

}  // namespace kx590
