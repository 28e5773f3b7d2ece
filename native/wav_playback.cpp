#include "native/wav_playback.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "native/sound_clock.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {
namespace {

// The file is written up to the moment at each wake, in pieces of at most this many samples:
// one piece a wake, the wakes being at most 82 ms apart.
constexpr std::size_t wav_piece = 4096;

}  // namespace

bool play_to_wav(SampleFile& wav, PlayerHandOff& player, SineCosine sine_cosine) {
    const std::uint32_t rate = wav.sample_rate();
    SquareWave wave(rate, sine_cosine);
    std::array<std::int16_t, wav_piece> piece;
    std::vector<SpeakerState> speaker;
    const std::uint64_t linger_samples = std::uint64_t{rate} * linger_ms / 1000;
    // Nanoseconds from the stream's start to sample s.
    const auto sample_ns = [rate](std::uint64_t s) { return scale(s, ns_per_s, rate); };

    while (player.begin_run()) {
        wave.restart();
        std::int64_t origin = player.clock_ns();
        std::uint64_t written = 0;
        // Where the player was first seen idle.
        constexpr std::uint64_t not_idle = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t silent_from = not_idle;
        for (;;) {
            const bool over = !player.in_run();
            const std::int64_t now = player.clock_ns();
            if (const std::int64_t late = now - (origin + sample_ns(written)); late > resync_ns) origin += late;
            // Sample s is due once its moment has come.
            const auto since = static_cast<std::uint64_t>(now - origin);
            const auto due = static_cast<std::uint64_t>(scale(since, rate, ns_per_s)) + 1;
            while (written < due) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, piece.size()));
                const std::span<std::int16_t> part(piece.data(), n);
                if (over) {
                    // Stopped while the thread slept: up to now the speaker went on sounding.
                    wave.render_held(part);
                } else {
                    speaker.resize(wave.ticks_within(n) + 1);
                    player.tick_into(speaker);
                    wave.render(speaker, part);
                }
                if (!wav.append(part)) return false;
                written += n;
            }
            if (over) break;
            std::uint64_t wake_at;
            if (const PlayerHandOff::Now p = player.now(); p.running) {
                silent_from = not_idle;
                wake_at = wave.tick_position(next_wake_tick(wave.ticks(), p.ticks_left));
            } else {
                if (silent_from == not_idle) silent_from = written;
                if (written - silent_from >= linger_samples) break;
                wake_at = silent_from + linger_samples;
            }
            player.sleep_until(origin + sample_ns(wake_at));
        }
        if (player.sound_ended()) return true;
    }
    return true;
}

}  // namespace kx590
