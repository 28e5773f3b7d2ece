// The tone generator of a sample stream: ticks the player at each tick's exact sample position
// (or takes what it sounded on those ticks) and sounds the speaker's square wave, band-limited, so every entry lasts exactly its ticks at
// any sample rate and high notes do not alias.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "music/tone_player.hpp"

namespace kx590 {

// The square wave's level, a fraction of full scale: loud enough to hear, well short of
// clipping with the ripple of the band limit.
inline constexpr double tone_level = 0.25;

// sin x and cos x from one call. A host may give the C library's own, looked up when it makes
// a sound, so that the maths library is not loaded with the program.
using SineCosine = void (*)(double x, double* sine, double* cosine);
inline void standard_sine_cosine(double x, double* sine, double* cosine) {
    *sine = std::sin(x);
    *cosine = std::cos(x);
}

class SquareWave {
public:
    explicit SquareWave(std::uint32_t sample_rate, SineCosine sine_cosine = standard_sine_cosine);

    std::uint32_t sample_rate() const { return rate_; }

    // A new stream: the next sample is where a tick falls.
    void restart();

    // The next samples. The player is ticked on the samples where ticks fall, before the
    // sample is made; what it sounds holds until the next tick.
    void render(TonePlayer& player, std::span<std::int16_t> out);

    // Ticks that fall on the next `samples` samples.
    std::size_t ticks_within(std::size_t samples) const;
    // The next samples from what a player ticked elsewhere sounded: `speaker[0]` until the
    // first tick that falls on them, `speaker[i]` from the sample of the i-th on. Takes
    // ticks_within(out.size()) + 1 states.
    void render(std::span<const SpeakerState> speaker, std::span<std::int16_t> out);

    // The next samples as the speaker sounded at the last sample made, ticking nothing: what
    // went on sounding up to a stop that came while no sample was being made.
    void render_held(std::span<std::int16_t> out);

    // Ticks that fell on the samples made since the restart; the next falls at
    // tick_position(ticks()).
    std::uint64_t ticks() const { return ticks_; }

    // The sample position of tick k (from 0) of a stream at this rate: the first sample at or
    // after k x 2048 / 1193180 s.
    std::uint64_t tick_position(std::uint64_t k) const;

private:
    void sound(SpeakerState speaker);
    // Makes the samples; `at_tick(i)` is called on the sample where the i-th tick falls.
    template <class AtTick>
    void make(std::span<std::int16_t> out, AtTick&& at_tick);

    std::uint32_t rate_;
    double cutoff_hz_;
    SineCosine sine_cosine_;
    // How far the next tick lies ahead, in 1/1193180 of a sample.
    std::int64_t until_tick_ = 0;
    std::uint64_t ticks_ = 0;
    // The wave now sounding: phase in cycles, its step per sample, its odd harmonics.
    bool audible_ = false;
    std::uint16_t divisor_ = 0;
    double phase_ = 0;
    double step_ = 0;
    int harmonics_ = 0;
};

}  // namespace kx590
