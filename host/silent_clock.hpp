// The silent clock of the sound thread: with no device, or after one failed, it ticks the player
// in real time on the monotonic clock, so queue waits and the foreground end as with a device.
// It sleeps between the ends of entries and runs the ticks come due in one batch.
#pragma once

#include "host/shared_player.hpp"

namespace kx590 {

// Ticks every run of the player until the sound ends.
void run_silent_clock(SharedPlayer& player);

}  // namespace kx590
