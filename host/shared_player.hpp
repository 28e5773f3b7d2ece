// The one place where the program's thread and the sound thread meet: the core's tone player
// behind a lock. The program's thread sees it as its PlayerPort; the sound thread ticks it,
// sleeps on its wake-up descriptor while it is idle, and learns here when a run of the player
// begins and ends. A run lasts from the start of an idle player to the next stop (a tune that
// runs dry and is started again goes on in the same run, and on the same device stream).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "music/tone_player.hpp"

namespace kx590 {

class SharedPlayer final : public PlayerPort {
public:
    SharedPlayer();
    ~SharedPlayer();
    SharedPlayer(const SharedPlayer&) = delete;
    SharedPlayer& operator=(const SharedPlayer&) = delete;

    // The program's thread. A start of the idle player and every stop wake the sound thread.
    bool queue_tone(ToneEntry entry) override;
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override;
    std::uint16_t ticks_left() const override;
    bool running() const override;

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
    // The same, giving up once the monotonic clock reaches `deadline_ns` (nanoseconds) with the
    // player still idle.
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

    // Sleeps until the moment on the monotonic clock (nanoseconds), or a wake. False when woken.
    bool sleep_until(std::int64_t deadline_ns) const;
    // Readable after a wake, for a driver that waits on a device too; take_wake empties it.
    int wake_fd() const { return wake_fd_; }
    void take_wake() const;

private:
    void wake() const noexcept;
    bool run_goes_on() const;  // under the lock

    mutable std::mutex lock_;
    TonePlayer player_;
    std::uint32_t stops_ = 0;      // every stop_player
    std::uint32_t run_stops_ = 0;  // the sound thread's: stops_ when its run began
    std::atomic<bool> ended_{false};
    int wake_fd_ = -1;

    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace kx590
