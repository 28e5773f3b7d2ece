/*
 * Lets a thread sleep until it is signalled or a moment on the process clock comes.
 */
#include "windows/shared_player.hpp"

#include <windows.h>

#include "windows/process_clock.hpp"

namespace kx590 {

EventWake::EventWake() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

EventWake::~EventWake() {
    if (event_) CloseHandle(event_);
}

void EventWake::signal() noexcept {
    if (event_) SetEvent(event_);
}

bool EventWake::wait_until(std::int64_t deadline_ns) {
    DWORD ms = INFINITE;
    // A negative deadline sets no time limit. With 1'000'001 ns left the wait is 2 ms.
    if (deadline_ns >= 0) {
        const std::int64_t left = deadline_ns - kx590::now_ns();
        // Whole milliseconds, rounded up: a wait never ends before its moment.
        ms = left <= 0 ? 0 : static_cast<DWORD>((left + 999'999) / 1'000'000);
    }
    if (!event_) {
        Sleep(ms);
        return true;
    }
    // True when the time ran out; a signal gives false and is used up.
    return WaitForSingleObject(event_, ms) == WAIT_TIMEOUT;
}

}  // namespace kx590
