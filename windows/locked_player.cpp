#include "windows/locked_player.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace kx590 {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LockedPlayer::LockedPlayer() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

LockedPlayer::~LockedPlayer() {
    if (wake_) CloseHandle(wake_);
}

bool LockedPlayer::queue_tone(ToneEntry entry) {
    const std::lock_guard hold(lock_);
    return player_.queue_tone(entry);
}

void LockedPlayer::start_player() {
    bool was_idle;
    {
        const std::lock_guard hold(lock_);
        was_idle = !player_.running();
        player_.start_player();
    }
    if (was_idle) wake();
}

void LockedPlayer::stop_player() {
    {
        const std::lock_guard hold(lock_);
        player_.stop_player();
        ++stops_;
    }
    wake();
}

std::uint16_t LockedPlayer::notes_waiting() const {
    const std::lock_guard hold(lock_);
    return player_.notes_waiting();
}

std::uint16_t LockedPlayer::ticks_left() const {
    const std::lock_guard hold(lock_);
    return player_.ticks_left();
}

bool LockedPlayer::running() const {
    const std::lock_guard hold(lock_);
    return player_.running();
}

void LockedPlayer::end_sound() noexcept {
    ended_.store(true);
    wake();
}

void LockedPlayer::wake() const noexcept {
    if (wake_) SetEvent(wake_);
}

bool LockedPlayer::run_goes_on() const { return !ended_.load() && stops_ == run_stops_; }

bool LockedPlayer::begin_run() {
    for (;;) {
        if (ended_.load()) return false;
        {
            const std::lock_guard hold(lock_);
            if (player_.running()) {
                run_stops_ = stops_;
                return true;
            }
        }
        // A start after the look above has set the event already.
        WaitForSingleObject(wake_, wake_ ? INFINITE : 20);
    }
}

bool LockedPlayer::in_run() const {
    const std::lock_guard hold(lock_);
    return run_goes_on();
}

LockedPlayer::Now LockedPlayer::now() const {
    const std::lock_guard hold(lock_);
    return {player_.running(), player_.ticks_left()};
}

std::uint64_t LockedPlayer::tick(std::uint64_t ticks) {
    const std::lock_guard hold(lock_);
    if (!run_goes_on()) return 0;
    std::uint64_t done = 0;
    for (; done < ticks && player_.running(); ++done) player_.tick();
    return done;
}

void LockedPlayer::tick_into(std::span<SpeakerState> speaker) {
    const std::lock_guard hold(lock_);
    if (!run_goes_on()) {
        std::fill(speaker.begin(), speaker.end(), SpeakerState{});
        return;
    }
    speaker[0] = player_.speaker();
    for (std::size_t i = 1; i < speaker.size(); ++i) {
        player_.tick();
        speaker[i] = player_.speaker();
    }
}

bool LockedPlayer::sleep_until(std::int64_t deadline_ns) const {
    const std::int64_t left = deadline_ns - steady_ns();
    if (left <= 0) return true;
    // Whole milliseconds, rounded up: a wait never ends before its moment.
    const auto ms = static_cast<DWORD>((left + 999'999) / 1'000'000);
    return WaitForSingleObject(wake_, ms) == WAIT_TIMEOUT;
}

}  // namespace kx590
