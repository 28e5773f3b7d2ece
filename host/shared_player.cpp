#include "host/shared_player.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/sound_clock.hpp"

namespace kx590 {

SharedPlayer::SharedPlayer() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SharedPlayer::~SharedPlayer() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SharedPlayer::tick_on_calls() {
    const std::lock_guard hold(lock_);
    ticked_on_calls_ = true;
    run_origin_ns_ = now_ns();
    run_ticks_ = 0;
}

// As run_silent_clock: a run's first tick falls at its start, tick k at tick_ns(k) after it.
void SharedPlayer::catch_up() const {
    if (!ticked_on_calls_) return;
    const std::int64_t now = now_ns();
    while (player_.running() && run_origin_ns_ + tick_ns(run_ticks_) <= now) {
        player_.tick();
        ++run_ticks_;
    }
}

bool SharedPlayer::queue_tone(ToneEntry entry) {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.queue_tone(entry);
}

void SharedPlayer::start_player() {
    bool was_idle;
    {
        const std::lock_guard hold(lock_);
        catch_up();
        was_idle = !player_.running();
        player_.start_player();
        // A run begins.
        if (was_idle) run_origin_ns_ = now_ns(), run_ticks_ = 0;
    }
    // A running player is being ticked already.
    if (was_idle) wake();
}

void SharedPlayer::stop_player() {
    {
        const std::lock_guard hold(lock_);
        player_.stop_player();
        ++stops_;
    }
    wake();
}

std::uint16_t SharedPlayer::notes_waiting() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.notes_waiting();
}

std::uint16_t SharedPlayer::ticks_left() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.ticks_left();
}

bool SharedPlayer::running() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.running();
}

void SharedPlayer::end_sound() noexcept {
    ended_.store(true);
    wake();
}

void SharedPlayer::wake() const noexcept {
    const int saved_errno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    errno = saved_errno;
}

void SharedPlayer::take_wake() const {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
}

bool SharedPlayer::run_goes_on() const { return !ended_.load() && stops_ == run_stops_; }

bool SharedPlayer::begin_run() {
    for (;;) {
        const RunStart start = begin_run_by(-1);
        if (start != RunStart::idle) return start == RunStart::run;
    }
}

SharedPlayer::RunStart SharedPlayer::begin_run_by(std::int64_t deadline_ns) {
    for (;;) {
        if (ended_.load()) return RunStart::ended;
        {
            const std::lock_guard hold(lock_);
            if (player_.running()) {
                run_stops_ = stops_;
                return RunStart::run;
            }
        }
        // A start after the look above has written the descriptor already. Without one the
        // thread has to look now and then.
        int timeout_ms = wake_fd_ >= 0 ? -1 : 20;
        if (deadline_ns >= 0) {
            const std::int64_t left = deadline_ns - now_ns();
            if (left <= 0) return RunStart::idle;
            const auto left_ms = static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, 60'000));
            timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
        }
        pollfd p{wake_fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) > 0) take_wake();
    }
}

bool SharedPlayer::in_run() const {
    const std::lock_guard hold(lock_);
    return run_goes_on();
}

SharedPlayer::Now SharedPlayer::now() const {
    const std::lock_guard hold(lock_);
    return {player_.running(), player_.ticks_left()};
}

std::uint64_t SharedPlayer::tick(std::uint64_t ticks) {
    const std::lock_guard hold(lock_);
    if (!run_goes_on()) return 0;
    std::uint64_t done = 0;
    for (; done < ticks && player_.running(); ++done) player_.tick();
    return done;
}

void SharedPlayer::tick_into(std::span<SpeakerState> speaker) {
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

bool SharedPlayer::sleep_until(std::int64_t deadline_ns) const {
    const std::int64_t left = deadline_ns - now_ns();
    if (left <= 0) return true;
    const timespec timeout{static_cast<time_t>(left / ns_per_s), static_cast<long>(left % ns_per_s)};
    pollfd p{wake_fd_, POLLIN, 0};
    const int r = ::ppoll(&p, 1, &timeout, nullptr);
    if (r == 0) return true;
    if (r > 0) take_wake();
    return false;
}

}  // namespace kx590
