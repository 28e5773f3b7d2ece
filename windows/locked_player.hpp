// Where the program's thread and the sound thread meet on Windows: the core's tone player behind
// a lock, and an event that wakes the sound thread. A run lasts from the start of an idle player
// to the next stop, as on the terminal host (host/shared_player), whose rules this follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "music/tone_player.hpp"

namespace kx590 {

std::int64_t steady_ns();

class LockedPlayer final : public PlayerPort {
public:
    LockedPlayer();
    ~LockedPlayer();
    LockedPlayer(const LockedPlayer&) = delete;
    LockedPlayer& operator=(const LockedPlayer&) = delete;

    // The program's thread. A start of the idle player and every stop wake the sound thread.
    bool queue_tone(ToneEntry entry) override;
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override;
    std::uint16_t ticks_left() const override;
    bool running() const override;

    // Ends the sound for good, from any thread and any end: the sound thread stops at once.
    void end_sound() noexcept;
    bool sound_ended() const noexcept { return ended_.load(); }

    // The sound thread's side.
    struct Now {
        bool running = false;
        std::uint16_t ticks_left = 0;
    };
    // Sleeps until the player runs; then a run begins. False once the sound ended.
    bool begin_run();
    bool in_run() const;
    Now now() const;
    // Up to `ticks` ticks of the run; the ticks done.
    std::uint64_t tick(std::uint64_t ticks);
    // The speaker as it stands, then after each of `speaker.size() - 1` ticks of the run.
    void tick_into(std::span<SpeakerState> speaker);
    // Sleeps until the moment of steady_ns(), or a wake. False when woken.
    bool sleep_until(std::int64_t deadline_ns) const;
    // The wake event, for a driver that waits on its device too.
    void* wake_event() const { return wake_; }

private:
    void wake() const noexcept;
    bool run_goes_on() const;

    mutable std::mutex lock_;
    TonePlayer player_;
    std::uint32_t stops_ = 0;
    std::uint32_t run_stops_ = 0;
    std::atomic<bool> ended_{false};
    void* wake_ = nullptr;
};

}  // namespace kx590
