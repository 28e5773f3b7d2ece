// The tone player: takes entries out of the tone queue one tick at a time and says what the
// speaker sounds. The program's thread queues, starts and stops; the tick clock's thread
// calls tick(). They share the queue and one control word, and neither side ever waits.
#pragma once

#include <atomic>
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

// The clock that ticks the player. Told, on the program's thread, when the player starts and
// when it is stopped, so a clock that sleeps while the player is idle wakes in time.
// It must not block.
class TickClock {
public:
    virtual void player_changed() = 0;

protected:
    ~TickClock() = default;
};

class TonePlayer final : public PlayerPort {
public:
    TonePlayer() = default;
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // The program's side.
    bool queue_tone(ToneEntry entry) override { return queue_.push(entry); }
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override { return queue_.notes_waiting(); }
    // Every entry in the queue, gaps too.
    std::uint32_t entries_waiting() const { return queue_.size(); }
    std::uint16_t ticks_left() const override { return unpack(control_.load(std::memory_order_acquire)).ticks_left; }
    bool running() const override { return unpack(control_.load(std::memory_order_acquire)).running; }

    // The tick clock's side: one player tick. Constant work; allocates nothing, never waits.
    // Only one thread may tick.
    void tick();
    SpeakerState speaker() const;

    // Counts every stop_player, so a tick clock can tell a stop from the tune running dry.
    std::uint16_t stops() const { return unpack(control_.load(std::memory_order_acquire)).stops; }
    // Ticks handed on to the system clock: one in 32 while the player runs, counted on from one
    // run to the next.
    std::uint64_t ticks_passed_on() const { return passed_on_.load(std::memory_order_relaxed); }

    void attach_clock(TickClock* clock) { clock_ = clock; }

private:
    // Everything a tick changes, in one word, so that a tick and a start or stop on the other
    // thread never see each other half done.
    struct Control {
        std::uint16_t ticks_left = 0;
        std::uint16_t divisor = 0;
        bool running = false;
        bool speaker_on = false;
        std::uint16_t stops = 0;    // 14 bits
        std::uint16_t touches = 0;  // every start_player changes the word, running or not
    };
    static std::uint64_t pack(Control c);
    static Control unpack(std::uint64_t bits);

    bool publish(std::uint64_t& seen, Control next);
    void step(std::uint64_t seen);

    TuneQueue queue_;
    std::atomic<std::uint64_t> control_{0};
    std::uint8_t pass_on_count_ = 0;  // the ticking thread's own
    std::atomic<std::uint64_t> passed_on_{0};
    TickClock* clock_ = nullptr;
};

}  // namespace kx590
