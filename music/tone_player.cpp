#include "music/tone_player.hpp"

namespace kx590 {
namespace {

constexpr std::uint16_t stops_mask = 0x3FFF;
// One tick in this many is handed on, so the system clock keeps its normal rate.
constexpr std::uint8_t pass_on_every = 32;

}  // namespace

std::uint64_t TonePlayer::pack(Control c) {
    return std::uint64_t{c.ticks_left} | std::uint64_t{c.divisor} << 16 | std::uint64_t{c.running} << 32 |
           std::uint64_t{c.speaker_on} << 33 | std::uint64_t(c.stops & stops_mask) << 34 |
           std::uint64_t{c.touches} << 48;
}

TonePlayer::Control TonePlayer::unpack(std::uint64_t bits) {
    return {static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits >> 16), ((bits >> 32) & 1) != 0,
            ((bits >> 33) & 1) != 0, static_cast<std::uint16_t>((bits >> 34) & stops_mask),
            static_cast<std::uint16_t>(bits >> 48)};
}

// Writes `next` if the word still holds `seen`; otherwise `seen` becomes what it holds now.
bool TonePlayer::publish(std::uint64_t& seen, Control next) {
    return control_.compare_exchange_strong(seen, pack(next), std::memory_order_acq_rel,
                                            std::memory_order_acquire);
}

SpeakerState TonePlayer::speaker() const {
    const Control c = unpack(control_.load(std::memory_order_acquire));
    return {c.speaker_on, c.divisor};
}

void TonePlayer::start_player() {
    std::uint64_t seen = control_.load(std::memory_order_acquire);
    bool was_running = false;
    Control next;
    do {
        next = unpack(seen);
        was_running = next.running;
        if (!was_running) {
            next.running = true;
            next.speaker_on = true;
            next.ticks_left = 0;
            next.divisor = 0;
        }
        // Changed even when running: a tick that found the queue dry before this start's
        // entries arrived then cannot stop the player on top of them.
        ++next.touches;
    } while (!publish(seen, next));
    if (!was_running && clock_) clock_->player_changed();
}

void TonePlayer::stop_player() {
    std::uint64_t seen = control_.load(std::memory_order_acquire);
    Control now;
    do {
        now = unpack(seen);
    } while (!publish(seen, Control{0, 0, false, false, static_cast<std::uint16_t>((now.stops + 1) & stops_mask),
                                    static_cast<std::uint16_t>(now.touches + 1)}));
    queue_.flush();
    if (clock_) clock_->player_changed();
}

void TonePlayer::tick() {
    const std::uint64_t seen = control_.load(std::memory_order_acquire);
    if (!unpack(seen).running) return;
    step(seen);
    if (++pass_on_count_ == pass_on_every) {
        pass_on_count_ = 0;
        passed_on_.fetch_add(1, std::memory_order_relaxed);
    }
}

// The tick proper. A pass repeats only when a start_player changed the word meanwhile;
// after a stop_player the stop has already silenced everything and the tick does nothing more.
void TonePlayer::step(std::uint64_t seen) {
    const std::uint16_t run_stops = unpack(seen).stops;
    for (;;) {
        Control c = unpack(seen);
        if (!c.running || c.stops != run_stops) return;
        if (c.ticks_left > 1) {
            --c.ticks_left;
            if (publish(seen, c)) return;
            continue;
        }
        ToneEntry entry;
        if (!queue_.take(entry)) {
            if (publish(seen, Control{0, 0, false, false, c.stops, c.touches})) return;
            continue;
        }
        // The pitch changes on this very tick, without a pause.
        for (;;) {
            c.ticks_left = entry.ticks;
            c.divisor = entry.divisor;
            if (publish(seen, c)) return;
            c = unpack(seen);
            if (!c.running || c.stops != run_stops) return;
        }
    }
}

}  // namespace kx590
