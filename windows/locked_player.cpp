/*
 * Gives the hand-off a steady nanosecond clock and a wake built on an auto-reset event.
 */
#include "windows/locked_player.hpp"

#include <windows.h>

#include <chrono>

namespace kx590 {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

EventWake::EventWake() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

EventWake::~EventWake() {
    if (event_) CloseHandle(event_);
}

void EventWake::signal() noexcept {
    if (event_) SetEvent(event_);
}

bool EventWake::wait_until(std::int64_t deadline_ns) {
    DWORD ms = INFINITE;
    // A negative deadline means none at all, so the wait is INFINITE. With 1,500,000 ns left the
    // wait is 2 ms.
    if (deadline_ns >= 0) {
        const std::int64_t left = deadline_ns - steady_ns();
        // Whole milliseconds, rounded up: a wait never ends before its moment.
        ms = left <= 0 ? 0 : static_cast<DWORD>((left + 999'999) / 1'000'000);
    }
    if (!event_) {
        Sleep(ms);
        return true;
    }
    // True only when the time ran out; a signal gives false.
    return WaitForSingleObject(event_, ms) == WAIT_TIMEOUT;
}

}  // namespace kx590
