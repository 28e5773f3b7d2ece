#include "native/sound_clock.hpp"

#include <algorithm>

#include "music/tone_player.hpp"

namespace kx590 {

std::int64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return static_cast<std::int64_t>(a / c * b + a % c * b / c);
}

std::int64_t tick_ns(std::uint64_t k) { return scale(k * player_tick_cycles, ns_per_s, timer_hz); }

std::uint64_t next_wake_tick(std::uint64_t ticks_run, std::uint16_t ticks_left) {
    // Before a run's first tick nothing is loaded: that tick is due at once.
    const std::uint64_t entry_end = ticks_run + std::max<std::uint16_t>(ticks_left, 1) - 1;
    const std::uint64_t batch_end = (ticks_run + wake_every_ticks - 1) / wake_every_ticks * wake_every_ticks;
    return std::min(entry_end, batch_end);
}

}  // namespace kx590
