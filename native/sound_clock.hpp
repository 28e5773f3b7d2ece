// The arithmetic of the sound clocks of the native hosts: when tick k of a run falls, and when a
// clock that ticks the player in batches (the silent clock, a WAV file writer) must wake. Each
// host reads its own monotonic clock, in nanoseconds.
#pragma once

#include <cstdint>

namespace kx590 {

inline constexpr std::int64_t ns_per_s = 1'000'000'000;
// Behind the clock by more than this, the process was stopped: go on from now, as a device's
// stream would after an underrun, instead of catching up at speed.
inline constexpr std::int64_t resync_ns = 200'000'000;
// After the tune runs dry, silence goes on this long before the stream stops: a device then has
// played out everything it had, and a file ends as the device's sound would.
inline constexpr std::int64_t linger_ms = 50;

// a x b / c, rounded down, without overflow for any run of the program.
std::int64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// Tick k of a run, in nanoseconds from its start.
std::int64_t tick_ns(std::uint64_t k);

// Between the ends of entries the program sees nothing change but the tick counts, so a batch
// clock wakes at each entry's end and otherwise once in this many ticks (82 ms), running the
// ticks that have come due in one batch.
inline constexpr std::uint64_t wake_every_ticks = 48;

// The next tick, counted from a run's first, that such a clock must run on time once it has
// run `ticks_run` ticks: the one that ends the sounding entry (the next entry is taken, or the
// player goes idle), or the next multiple of wake_every_ticks if that comes first.
std::uint64_t next_wake_tick(std::uint64_t ticks_run, std::uint16_t ticks_left);

}  // namespace kx590
