#include "sound/square_wave.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kx590 {
namespace {

// Harmonics stop short of the Nyquist frequency, and of what anyone hears.
constexpr double cutoff_fraction = 0.45;
constexpr double cutoff_ceiling_hz = 20000.0;

// The lowest pitch, divisor 65535, has about 550 odd harmonics below 20 kHz.
constexpr int max_harmonics = 600;

// 1 / (2j + 1): the Fourier weights of a square wave's odd harmonics.
constexpr auto odd_weights = [] {
    std::array<double, max_harmonics> w{};
    for (int j = 0; j < max_harmonics; ++j) w[static_cast<std::size_t>(j)] = 1.0 / (2 * j + 1);
    return w;
}();

constexpr double full_scale = 32767.0;
// A square wave of amplitude 1 is (4 / pi) times the sum of its weighted odd sines.
constexpr double sample_scale = 4.0 / std::numbers::pi * tone_level * full_scale;

}  // namespace

SquareWave::SquareWave(std::uint32_t sample_rate, SineCosine sine_cosine)
    : rate_(sample_rate),
      cutoff_hz_(std::min(cutoff_fraction * sample_rate, cutoff_ceiling_hz)),
      sine_cosine_(sine_cosine) {}

void SquareWave::restart() {
    until_tick_ = 0;
    ticks_ = 0;
    sound({});
}

std::uint64_t SquareWave::tick_position(std::uint64_t k) const {
    const std::uint64_t num = k * player_tick_cycles * rate_;
    return (num + timer_hz - 1) / timer_hz;
}

void SquareWave::sound(SpeakerState speaker) {
    const bool audible = speaker.audible();
    if (audible == audible_ && (!audible || speaker.divisor == divisor_)) return;
    // A tone that begins out of silence begins at the start of its cycle; a change of pitch
    // goes on from where the wave stands, without a break.
    if (!audible_) phase_ = 0;
    audible_ = audible;
    divisor_ = speaker.divisor;
    if (!audible) return;
    const double hz = double(timer_hz) / speaker.divisor;
    step_ = hz / rate_;
    harmonics_ = std::clamp(static_cast<int>((cutoff_hz_ / hz + 1.0) / 2.0), 0, max_harmonics);
}

namespace {

// Rounded to the nearest, halves away from zero, as lround rounds: a sample is far within the
// range where the difference from its whole part is exact.
std::int16_t to_sample(double v) {
    const auto whole = static_cast<std::int64_t>(v);
    const double rest = v - static_cast<double>(whole);
    return static_cast<std::int16_t>(whole + (rest >= 0.5) - (rest <= -0.5));
}

// The weighted sum of the odd harmonics at phase x (radians), as a sample.
// sin((k + 2)x) = 2 cos(2x) sin(kx) - sin((k - 2)x), over the odd k; cos(2x) is
// (cos x - sin x)(cos x + sin x), from one call that gives both.
std::int16_t harmonic_sum(double x, int harmonics, SineCosine sine_cosine) {
    double s1, o1;
    sine_cosine(x, &s1, &o1);
    const double c = 2.0 * (o1 - s1) * (o1 + s1);
    double before = -s1;
    double now = s1;
    double sum = 0;
    for (int j = 0; j < harmonics; ++j) {
        sum += now * odd_weights[static_cast<std::size_t>(j)];
        const double next = c * now - before;
        before = now;
        now = next;
    }
    return to_sample(sum * sample_scale);
}

// The same for four samples with as many harmonics each, two to a vector. Every lane takes the
// very steps a sum takes alone, so the samples are the same; side by side, the steps of one
// fill the time the others wait for their results.
constexpr std::size_t side_by_side = 4;
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

void harmonic_sums(const double* x, int harmonics, SineCosine sine_cosine, std::int16_t* out) {
    double s[side_by_side], o[side_by_side];
    for (std::size_t k = 0; k < side_by_side; ++k) sine_cosine(x[k], &s[k], &o[k]);
    const Pair s_lo = {s[0], s[1]};
    const Pair s_hi = {s[2], s[3]};
    const Pair o_lo = {o[0], o[1]};
    const Pair o_hi = {o[2], o[3]};
    const Pair c_lo = 2.0 * (o_lo - s_lo) * (o_lo + s_lo);
    const Pair c_hi = 2.0 * (o_hi - s_hi) * (o_hi + s_hi);
    Pair now_lo = s_lo, now_hi = s_hi;
    Pair before_lo = -s_lo, before_hi = -s_hi;
    Pair sum_lo = {}, sum_hi = {};
    for (int j = 0; j < harmonics; ++j) {
        const double w = odd_weights[static_cast<std::size_t>(j)];
        sum_lo += now_lo * w;
        sum_hi += now_hi * w;
        const Pair next_lo = c_lo * now_lo - before_lo;
        const Pair next_hi = c_hi * now_hi - before_hi;
        before_lo = now_lo;
        before_hi = now_hi;
        now_lo = next_lo;
        now_hi = next_hi;
    }
    const double sums[side_by_side] = {sum_lo[0], sum_lo[1], sum_hi[0], sum_hi[1]};
    for (std::size_t k = 0; k < side_by_side; ++k)
        out[k] = to_sample(sums[k] * sample_scale);
}

// Samples are made this many at a time: first where the ticks fall and where the wave stands
// on each, then their values.
constexpr std::size_t batch = 256;

}  // namespace

template <class AtTick>
void SquareWave::make(std::span<std::int16_t> out, AtTick&& at_tick) {
    const std::int64_t tick_units = std::int64_t{player_tick_cycles} * rate_;
    std::array<double, batch> phase;
    std::array<int, batch> harmonics;
    std::size_t ticked = 0;
    for (std::size_t from = 0; from < out.size(); from += batch) {
        const std::size_t n = std::min(batch, out.size() - from);
        for (std::size_t i = 0; i < n; ++i) {
            if (until_tick_ <= 0) {
                at_tick(ticked++);
                until_tick_ += tick_units;
                ++ticks_;
            }
            until_tick_ -= timer_hz;
            harmonics[i] = audible_ ? harmonics_ : 0;
            if (harmonics[i] == 0) continue;
            phase[i] = 2.0 * std::numbers::pi * phase_;
            phase_ += step_;
            if (phase_ >= 1.0) phase_ -= 1.0;
        }
        std::int16_t* const samples = out.data() + from;
        for (std::size_t i = 0; i < n;) {
            const int h = harmonics[i];
            if (h == 0) {
                samples[i++] = 0;
            } else if (i + side_by_side <= n &&
                       std::all_of(&harmonics[i + 1], &harmonics[i + side_by_side], [h](int o) { return o == h; })) {
                harmonic_sums(&phase[i], h, sine_cosine_, samples + i);
                i += side_by_side;
            } else {
                samples[i] = harmonic_sum(phase[i], h, sine_cosine_);
                ++i;
            }
        }
    }
}

std::size_t SquareWave::ticks_within(std::size_t samples) const {
    // Tick k falls on the first sample s with until_tick_ + k x 2048 x rate <= s x 1193180.
    if (samples == 0) return 0;
    const std::int64_t room = static_cast<std::int64_t>(samples - 1) * timer_hz - until_tick_;
    if (room < 0) return 0;
    return static_cast<std::size_t>(room / (std::int64_t{player_tick_cycles} * rate_)) + 1;
}

void SquareWave::render(TonePlayer& player, std::span<std::int16_t> out) {
    // Between two render calls the player may have been stopped: the speaker is read again.
    sound(player.speaker());
    make(out, [&](std::size_t) {
        player.tick();
        sound(player.speaker());
    });
}

void SquareWave::render(std::span<const SpeakerState> speaker, std::span<std::int16_t> out) {
    sound(speaker[0]);
    make(out, [&](std::size_t i) { sound(speaker[i + 1]); });
}

void SquareWave::render_held(std::span<std::int16_t> out) {
    make(out, [](std::size_t) {});
}

}  // namespace kx590
