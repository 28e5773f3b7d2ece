// The silent clock of the sound thread: with no device, or after one failed, it ticks the player
// in real time on the monotonic clock, so queue waits and the foreground end as with a device.
// It sleeps between the ends of entries and runs the ticks come due in one batch.
#pragma once

#include <cstdint>

#include "host/shared_player.hpp"

namespace kx590 {

// Ticks every run of the player until the sound ends (true), or until the player stayed idle for
// `rest_ns` after a run (false; -1: never).
bool run_silent_clock(SharedPlayer& player, std::int64_t rest_ns = -1);

}  // namespace kx590
