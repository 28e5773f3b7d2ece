// The host's monotonic clock: the sound thread, the terminal's waits and the platform's time all
// read it. The clocks' arithmetic is the native hosts' (native/sound_clock).
#pragma once

#include <cstdint>

#include "native/sound_clock.hpp"

namespace kx590 {

// Async-signal-safe.
std::int64_t now_ns();

}  // namespace kx590
