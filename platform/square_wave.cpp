#include "platform/square_wave.hpp"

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

SquareWave::SquareWave(std::uint32_t sample_rate)
    : rate_(sample_rate), cutoff_hz_(std::min(cutoff_fraction * sample_rate, cutoff_ceiling_hz)) {}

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

std::int16_t SquareWave::next_sample() {
    if (!audible_ || harmonics_ == 0) return 0;
    const double x = 2.0 * std::numbers::pi * phase_;
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;

    // sin((k + 2)x) = 2 cos(2x) sin(kx) - sin((k - 2)x), over the odd k.
    const double s1 = std::sin(x);
    const double c = 2.0 * std::cos(2.0 * x);
    double before = -s1;
    double now = s1;
    double sum = 0;
    for (int j = 0; j < harmonics_; ++j) {
        sum += now * odd_weights[static_cast<std::size_t>(j)];
        const double next = c * now - before;
        before = now;
        now = next;
    }
    return static_cast<std::int16_t>(std::lround(sum * sample_scale));
}

template <bool ticking>
void SquareWave::make(TonePlayer* player, std::span<std::int16_t> out) {
    const std::int64_t tick_units = std::int64_t{player_tick_cycles} * rate_;
    for (std::int16_t& sample : out) {
        if (until_tick_ <= 0) {
            if constexpr (ticking) player->tick();
            until_tick_ += tick_units;
            ++ticks_;
        }
        // Read on every sample: a stop between two ticks silences at once.
        if constexpr (ticking) sound(player->speaker());
        sample = next_sample();
        until_tick_ -= timer_hz;
    }
}

void SquareWave::render(TonePlayer& player, std::span<std::int16_t> out) { make<true>(&player, out); }

void SquareWave::render_held(std::span<std::int16_t> out) { make<false>(nullptr, out); }

}  // namespace kx590
