#include "host/silent_clock.hpp"

#include "host/sound_clock.hpp"

namespace kx590 {

bool run_silent_clock(SharedPlayer& player, std::int64_t rest_ns) {
    for (;;) {
        const auto start = player.begin_run_by(rest_ns < 0 ? -1 : now_ns() + rest_ns);
        if (start != SharedPlayer::RunStart::run) return start == SharedPlayer::RunStart::ended;
        // The first tick falls at once, as on a device's first sample. After a stop the next
        // run begins here again: it ticks on from then, not with the ticks the stopped run owed.
        std::int64_t origin = now_ns();
        std::uint64_t k = 0;
        for (SharedPlayer::Now p = player.now(); p.running && player.in_run(); p = player.now()) {
            const std::int64_t due = origin + tick_ns(next_wake_tick(k, p.ticks_left));
            // Woken by a start or a stop: look again.
            if (!player.sleep_until(due)) continue;
            const std::int64_t now = now_ns();
            if (now - due > resync_ns) origin += now - due;
            std::uint64_t come_due = 0;
            while (origin + tick_ns(k + come_due) <= now) ++come_due;
            k += player.tick(come_due);
        }
    }
}

}  // namespace kx590
