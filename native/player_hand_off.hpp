// The one place where the program's thread and the sound thread meet, on every native host: the
// core's tone player behind a lock. The program's thread sees it as its PlayerPort; the sound
// thread ticks it, sleeps on the host's wake while it is idle, and learns here when a run of the
// player begins and ends. A run lasts from the start of an idle player to the next stop (a tune
// that runs dry and is started again goes on in the same run, and on the same device stream).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "music/tone_player.hpp"

namespace kx590 {

// What each host gives the hand-off: its monotonic clock and a wake the sound thread sleeps on.
class Wake {
public:
    // Async-signal-safe: the ends of the program wake the sound thread from their handlers.
    virtual void signal() noexcept = 0;
    // Sleeps until the moment on now_ns()'s clock (-1: no moment), or a signal, which it takes.
    // True when the moment came, false when woken.
    virtual bool wait_until(std::int64_t deadline_ns) = 0;
    // False when the system gave no wake: then signals are lost and a sleeper must look now and then.
    virtual bool can_signal() const noexcept = 0;
    // Nanoseconds on the host's monotonic clock.
    virtual std::int64_t now_ns() const noexcept = 0;

protected:
    ~Wake() = default;
};

class PlayerHandOff : public PlayerPort {
public:
    // Keeps `wake` and uses it from the first call on, not in here.
    explicit PlayerHandOff(Wake& wake) : wake_(wake) {}
    PlayerHandOff(const PlayerHandOff&) = delete;
    PlayerHandOff& operator=(const PlayerHandOff&) = delete;

    // The program's thread. A start of the idle player and every stop wake the sound thread.
    bool queue_tone(ToneEntry entry) override;
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override;
    std::uint16_t ticks_left() const override;
    bool running() const override;

    // With no sound thread to tick it (the system refused one), the player is ticked on the
    // program's own calls instead, in real time from the monotonic clock as the silent clock
    // would have ticked it, so that every wait on the queue ends as it would without a device.
    void tick_on_calls();

    // Ends the sound for good: the sound thread ends its stream at once, sounds nothing more
    // and comes out of every wait. The player itself is left as it is. Async-signal-safe and
    // lock-free, for the handlers of the signals that end the program, on any thread.
    void end_sound() noexcept;
    bool sound_ended() const noexcept { return ended_.load(); }

    // The sound thread's side.
    struct Now {
        bool running = false;
        std::uint16_t ticks_left = 0;
    };
    // Sleeps, using no CPU, until the player runs; then a run begins. False once the sound ended.
    bool begin_run();
    // The same, giving up once the clock reaches `deadline_ns` with the player still idle.
    enum class RunStart { run, idle, ended };
    RunStart begin_run_by(std::int64_t deadline_ns);
    // No stop since the run began, and the sound goes on. The tune may have run dry meanwhile.
    bool in_run() const;
    Now now() const;
    // Up to `ticks` ticks of the run, ending early where the player goes idle; the ticks done.
    // Nothing once the run is over: what a stopped run still owed is not the next run's.
    std::uint64_t tick(std::uint64_t ticks);
    // The speaker as it stands, then after each of `speaker.size() - 1` ticks of the run: what a
    // block of samples sounds. Silence, and no tick, once the run is over.
    void tick_into(std::span<SpeakerState> speaker);

    // Sleeps until the moment on the host's clock, or a wake. False when woken.
    bool sleep_until(std::int64_t deadline_ns) const;
    std::int64_t clock_ns() const noexcept { return wake_.now_ns(); }

private:
    bool run_goes_on() const;  // under the lock
    void catch_up() const;     // under the lock: the ticks come due, when ticked on calls

    Wake& wake_;
    mutable std::mutex lock_;
    // Ticked by the const queries too when it is ticked on calls.
    mutable TonePlayer player_;
    bool ticked_on_calls_ = false;
    mutable std::int64_t run_origin_ns_ = 0;  // when the run ticked on calls began
    mutable std::uint64_t run_ticks_ = 0;     // its ticks so far
    std::uint32_t stops_ = 0;      // every stop_player
    std::uint32_t run_stops_ = 0;  // the sound thread's: stops_ when its run began
    std::atomic<bool> ended_{false};

    static_assert(std::atomic<bool>::is_always_lock_free);
};

// The silent clock of the sound thread: with no device, or after one failed, it ticks the player
// in real time on the host's clock, so queue waits and the foreground end as with a device. It
// sleeps between the ends of entries and runs the ticks come due in one batch. Ticks every run
// of the player until the sound ends (true), or until the player stayed idle for `rest_ns` after
// a run (false; -1: never).
bool run_silent_clock(PlayerHandOff& player, std::int64_t rest_ns = -1);

}  // namespace kx590
