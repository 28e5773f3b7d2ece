// The tone player: takes entries out of the tone queue one tick at a time and says what the
// speaker sounds. Plain single-threaded code: whoever ticks it (the fake platform's virtual
// clock, a sound thread through the host's hand-off) also queues, starts and stops it, or
// does so under the same lock.
#pragma once

#include <cstdint>

#include "music/player_port.hpp"
#include "music/tune_queue.hpp"

namespace kx590 {

// One player tick lasts 2048 timer cycles, about 1.7164 ms.
inline constexpr std::uint32_t player_tick_cycles = 2048;

// What the tone generator sounds until the next tick.
struct SpeakerState {
    bool on = false;
    std::uint16_t divisor = 0;  // 0 while no entry has been loaded since the speaker went on

    bool audible() const { return on && divisor > silent_divisor; }
    double hz() const { return audible() ? double(timer_hz) / divisor : 0.0; }
    friend bool operator==(const SpeakerState&, const SpeakerState&) = default;
};

class TonePlayer final : public PlayerPort {
public:
    TonePlayer() = default;
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool queue_tone(ToneEntry entry) override { return queue_.push(entry); }
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override { return queue_.notes_waiting(); }
    // Every entry in the queue, gaps too.
    std::uint32_t entries_waiting() const { return queue_.size(); }
    std::uint16_t ticks_left() const override { return ticks_left_; }
    bool running() const override { return running_; }

    // One player tick. Constant work; allocates nothing.
    void tick();
    SpeakerState speaker() const { return speaker_; }

    // Ticks handed on to the system clock: one in 32 while the player runs, counted on from one
    // run to the next.
    std::uint64_t ticks_passed_on() const { return passed_on_; }

private:
    TuneQueue queue_;
    std::uint16_t ticks_left_ = 0;
    bool running_ = false;
    SpeakerState speaker_;
    std::uint8_t pass_on_count_ = 0;
    std::uint64_t passed_on_ = 0;
};

}  // namespace kx590
