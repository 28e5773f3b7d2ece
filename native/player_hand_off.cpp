#include "native/player_hand_off.hpp"

#include <algorithm>

#include "native/sound_clock.hpp"

namespace kx590 {
namespace {

// With no wake from the system, how often an idle sound thread looks at the player.
constexpr std::int64_t look_ns = 20'000'000;

}  // namespace

void PlayerHandOff::tick_on_calls() {
    const std::lock_guard hold(lock_);
    ticked_on_calls_ = true;
    run_origin_ns_ = wake_.now_ns();
    run_ticks_ = 0;
}

// As run_silent_clock: a run's first tick falls at its start, tick k at tick_ns(k) after it.
void PlayerHandOff::catch_up() const {
    if (!ticked_on_calls_) return;
    const std::int64_t now = wake_.now_ns();
    while (player_.running() && run_origin_ns_ + tick_ns(run_ticks_) <= now) {
        player_.tick();
        ++run_ticks_;
    }
}

bool PlayerHandOff::queue_tone(ToneEntry entry) {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.queue_tone(entry);
}

void PlayerHandOff::start_player() {
    bool was_idle;
    {
        const std::lock_guard hold(lock_);
        catch_up();
        was_idle = !player_.running();
        player_.start_player();
        // A run begins.
        if (was_idle && ticked_on_calls_) run_origin_ns_ = wake_.now_ns(), run_ticks_ = 0;
    }
    // A running player is being ticked already.
    if (was_idle) wake_.signal();
}

void PlayerHandOff::stop_player() {
    {
        const std::lock_guard hold(lock_);
        player_.stop_player();
        ++stops_;
    }
    wake_.signal();
}

std::uint16_t PlayerHandOff::notes_waiting() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.notes_waiting();
}

std::uint16_t PlayerHandOff::ticks_left() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.ticks_left();
}

bool PlayerHandOff::running() const {
    const std::lock_guard hold(lock_);
    catch_up();
    return player_.running();
}

void PlayerHandOff::end_sound() noexcept {
    ended_.store(true);
    wake_.signal();
}

bool PlayerHandOff::run_goes_on() const { return !ended_.load() && stops_ == run_stops_; }

bool PlayerHandOff::begin_run() {
    for (;;) {
        const RunStart start = begin_run_by(-1);
        if (start != RunStart::idle) return start == RunStart::run;
    }
}

PlayerHandOff::RunStart PlayerHandOff::begin_run_by(std::int64_t deadline_ns) {
    for (;;) {
        if (ended_.load()) return RunStart::ended;
        {
            const std::lock_guard hold(lock_);
            if (player_.running()) {
                run_stops_ = stops_;
                return RunStart::run;
            }
        }
        // A start after the look above has signalled the wake already. Without a wake the
        // thread has to look now and then.
        std::int64_t until = deadline_ns;
        if (deadline_ns >= 0 || !wake_.can_signal()) {
            const std::int64_t now = wake_.now_ns();
            if (deadline_ns >= 0 && deadline_ns - now <= 0) return RunStart::idle;
            if (!wake_.can_signal()) until = until < 0 ? now + look_ns : std::min(until, now + look_ns);
        }
        wake_.wait_until(until);
    }
}

bool PlayerHandOff::in_run() const {
    const std::lock_guard hold(lock_);
    return run_goes_on();
}

PlayerHandOff::Now PlayerHandOff::now() const {
    const std::lock_guard hold(lock_);
    return {player_.running(), player_.ticks_left()};
}

std::uint64_t PlayerHandOff::tick(std::uint64_t ticks) {
    const std::lock_guard hold(lock_);
    if (!run_goes_on()) return 0;
    std::uint64_t done = 0;
    for (; done < ticks && player_.running(); ++done) player_.tick();
    return done;
}

void PlayerHandOff::tick_into(std::span<SpeakerState> speaker) {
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

bool PlayerHandOff::sleep_until(std::int64_t deadline_ns) const {
    if (deadline_ns - wake_.now_ns() <= 0) return true;
    return wake_.wait_until(deadline_ns);
}

bool run_silent_clock(PlayerHandOff& player, std::int64_t rest_ns) {
    for (;;) {
        const auto start = player.begin_run_by(rest_ns < 0 ? -1 : player.clock_ns() + rest_ns);
        if (start != PlayerHandOff::RunStart::run) return start == PlayerHandOff::RunStart::ended;
        // The first tick falls at once, as on a device's first sample. After a stop the next
        // run begins here again: it ticks on from then, not with the ticks the stopped run owed.
        std::int64_t origin = player.clock_ns();
        std::uint64_t k = 0;
        for (PlayerHandOff::Now p = player.now(); p.running && player.in_run(); p = player.now()) {
            const std::int64_t due = origin + tick_ns(next_wake_tick(k, p.ticks_left));
            // Woken by a start or a stop: look again.
            if (!player.sleep_until(due)) continue;
            const std::int64_t now = player.clock_ns();
            if (now - due > resync_ns) origin += now - due;
            std::uint64_t come_due = 0;
            while (origin + tick_ns(k + come_due) <= now) ++come_due;
            k += player.tick(come_due);
        }
    }
}

}  // namespace kx590
