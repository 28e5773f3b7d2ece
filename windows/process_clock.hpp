// The host's monotonic clock, in nanoseconds: the sound thread and the hand-off's wake read it.
// The clocks' arithmetic is the native hosts' (native/sound_clock).
#pragma once

#include <cstdint>

#include "native/sound_clock.hpp"

namespace kx590 {

std::int64_t now_ns();

}  // namespace kx590
