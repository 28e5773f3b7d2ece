#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "music/start_up_tune.hpp"
#include "music/tune_interpreter.hpp"
#include "sound/square_wave.hpp"
#include "tests/support/wav_analysis.hpp"

namespace kx590 {
namespace {

constexpr ToneEntry note(std::uint16_t ticks, std::uint16_t divisor) { return {ToneEntry::note, ticks, divisor}; }
constexpr ToneEntry gap(std::uint16_t ticks) { return {ToneEntry::gap, ticks, silent_divisor}; }

// The interpreter never waits here: every tune below fits in the queue.
struct NoWaits : TuneWaits {
    void act_on_requests() override {}
    void wait_a_tick() override { FAIL() << "the queue filled"; }
};

// Renders until the player has gone idle, and a little silence after.
std::vector<std::int16_t> render_all(TonePlayer& player, std::uint32_t rate) {
    SquareWave wave(rate);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(500);
    while (player.running()) {
        wave.render(player, block);
        out.insert(out.end(), block.begin(), block.end());
    }
    wave.render(player, block);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Pitch from the zero crossings of a steady stretch: crossings counted over the time between
// the first and the last.
double crossing_hz(const std::vector<std::int16_t>& x, std::size_t from, std::size_t to, std::uint32_t rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((x[i - 1] < 0) != (x[i] < 0)) {
            const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return (crossings - 1) / 2.0 / ((last - first) / rate);
}

class SquareWaveAtRate : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SquareWaveAtRate, PitchIsTheSpeakersWithinATenthOfAHertz) {
    const std::uint32_t rate = GetParam();
    for (const std::uint16_t divisor : {18356, 3043, 2032, 1521, 285, 150}) {
        SCOPED_TRACE(testing::Message() << "divisor " << divisor);
        TonePlayer player;
        player.queue_tone(note(600, divisor));  // about a second
        player.start_player();
        const auto x = render_all(player, rate);
        const double expected = double(timer_hz) / divisor;
        EXPECT_NEAR(crossing_hz(x, 100, rate, rate), expected, 0.1);
    }
}

// Each entry's samples run from its first tick's sample to the next entry's: at any rate the
// lengths add up exactly, with nothing lost or gained at the joins.
TEST_P(SquareWaveAtRate, EntriesLastExactlyTheirTicks) {
    const std::uint32_t rate = GetParam();
    const std::vector<ToneEntry> entries = {note(115, 3043), gap(16), note(1, 2032), gap(3), note(265, 1521),
                                            gap(1), note(7, 150), gap(33)};
    TonePlayer player;
    for (const ToneEntry& e : entries) ASSERT_TRUE(player.queue_tone(e));
    player.start_player();
    const auto x = render_all(player, rate);
    SquareWave wave(rate);

    std::uint64_t tick = 0;
    for (const ToneEntry& e : entries) {
        const auto begin = static_cast<std::size_t>(wave.tick_position(tick));
        const auto end = static_cast<std::size_t>(wave.tick_position(tick + e.ticks));
        SCOPED_TRACE(testing::Message() << e.ticks << " ticks from tick " << tick << ", samples " << begin << "-" << end);
        if (e.kind == ToneEntry::gap) {
            for (std::size_t i = begin; i < end; ++i) ASSERT_EQ(x[i], 0) << "sample " << i;
        } else {
            // A tone out of silence starts at the start of its cycle, so its first sample is 0.
            EXPECT_EQ(x[begin], 0);
            EXPECT_NE(x[begin + 1], 0);
            EXPECT_NE(x[end - 1], 0);
            EXPECT_EQ(x[end], 0) << "silent from the next tick on";
        }
        tick += e.ticks;
    }
    const auto stop = static_cast<std::size_t>(wave.tick_position(tick));
    for (std::size_t i = stop; i < x.size(); ++i) ASSERT_EQ(x[i], 0) << "after the player stopped, sample " << i;
}

// The start-up tune as a device gets it, measured back from the samples.
TEST_P(SquareWaveAtRate, StartUpTuneMeasuresAsTheTable) {
    const std::uint32_t rate = GetParam();
    TonePlayer player;
    TuneSettings settings;
    NoWaits host;
    for (const std::string_view tune : start_up_tune) play_tune(settings, player, host, tune);
    const auto x = render_all(player, rate);

    const double hz[] = {392, 587, 740, 784, 587, 740, 784};
    const double tick_s = 2048.0 / 1193180.0;
    const std::uint16_t ticks[] = {132, 132, 132, 265, 132, 132, 132};
    const auto notes = find_notes(x, rate);
    ASSERT_EQ(notes.size(), 28u);
    std::uint64_t at_tick = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i + 1);
        double want_hz = hz[i % 7];
        if (i >= 14 && (i % 7 == 1 || i % 7 == 4)) want_hz = 622;  // D sharp in the last two calls
        EXPECT_NEAR(notes[i].hz, want_hz, 1.0);
        EXPECT_NEAR(notes[i].onset_s, double(at_tick) * tick_s, 0.0002);
        at_tick += ticks[i % 7];
    }
    EXPECT_NEAR(notes.back().onset_s + notes.back().length_s, 4228 * tick_s, 0.0002);
}

TEST_P(SquareWaveAtRate, SilenceEntriesAndAStoppedPlayerAreSilent) {
    const std::uint32_t rate = GetParam();
    TonePlayer player;
    player.queue_tone(note(50, silent_divisor));  // a rest
    player.queue_tone(gap(50));
    player.start_player();
    for (const std::int16_t s : render_all(player, rate)) ASSERT_EQ(s, 0);

    player.queue_tone(note(500, 1521));
    player.start_player();
    SquareWave wave(rate);
    std::vector<std::int16_t> block(1000);
    wave.render(player, block);
    player.stop_player();
    wave.render(player, block);
    for (const std::int16_t s : block) ASSERT_EQ(s, 0) << "silent from the stop on";
}

TEST_P(SquareWaveAtRate, LevelIsModerate) {
    const std::uint32_t rate = GetParam();
    for (const std::uint16_t divisor : {18356, 3043, 150}) {
        TonePlayer player;
        player.queue_tone(note(100, divisor));
        player.start_player();
        int peak = 0;
        for (const std::int16_t s : render_all(player, rate)) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 0.22 * 32767) << divisor;
        EXPECT_LT(peak, 0.32 * 32767) << divisor;
    }
}

// Strength of one frequency in the signal, relative to full scale; a Hann window keeps the
// fundamental from leaking into its neighbours.
double level_at(const std::vector<std::int16_t>& x, double hz, std::uint32_t rate) {
    double re = 0, im = 0;
    const double n = double(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        const double a = 2 * std::numbers::pi * hz * double(i) / rate;
        re += window * x[i] * std::cos(a);
        im += window * x[i] * std::sin(a);
    }
    return 4 * std::hypot(re, im) / n / 32767.0;
}

TEST_P(SquareWaveAtRate, HighNotesDoNotAlias) {
    const std::uint32_t rate = GetParam();
    TonePlayer player;
    player.queue_tone(note(300, 150));  // the top note, 7954.5 Hz
    player.start_player();
    auto x = render_all(player, rate);
    x.resize(rate / 2);
    const double f = double(timer_hz) / 150;
    const double fundamental = level_at(x, f, rate);
    EXPECT_GT(fundamental, 0.25);
    // A plain square wave would fold its 3rd and 5th harmonics back below the Nyquist frequency.
    for (const int harmonic : {3, 5, 7}) {
        const double folded = std::abs(std::remainder(harmonic * f, double(rate)));
        SCOPED_TRACE(testing::Message() << "harmonic " << harmonic << " folds to " << folded << " Hz");
        EXPECT_LT(level_at(x, folded, rate), fundamental * 1e-3);
    }
}

// What a stop that came while nothing was being made leaves: the wave as it stood, ticks
// counted on the same sample positions, and the player never touched.
TEST_P(SquareWaveAtRate, HeldSamplesGoOnWithTheWaveAndTickNothing) {
    const std::uint32_t rate = GetParam();
    TonePlayer playing, untouched;
    for (TonePlayer* p : {&playing, &untouched}) {
        p->queue_tone(note(40, 2032));
        p->queue_tone(note(40, 3043));
        p->start_player();
    }
    SquareWave through(rate), held(rate);
    std::vector<std::int16_t> want(rate / 20), got(rate / 20);  // 50 ms: 29 ticks, one entry
    through.render(playing, want);
    held.render(untouched, std::span(got).first(got.size() / 2));
    const std::uint16_t left = untouched.ticks_left();
    held.render_held(std::span(got).subspan(got.size() / 2));
    EXPECT_EQ(got, want);
    EXPECT_EQ(held.ticks(), through.ticks());
    EXPECT_EQ(untouched.ticks_left(), left) << "the player is not ticked";
    EXPECT_GE(held.tick_position(held.ticks()), got.size());
    EXPECT_LT(held.tick_position(held.ticks() - 1), got.size());
}

// A player ticked elsewhere (the sound thread ticks it under the host's lock, then makes the
// block) gives the very samples of one ticked as the samples are made, in blocks of any size,
// those that hold no tick and those that start or end on one included.
TEST_P(SquareWaveAtRate, SpeakerStatesTickedElsewhereGiveTheSameSamples) {
    const std::uint32_t rate = GetParam();
    TonePlayer here, elsewhere;
    for (TonePlayer* p : {&here, &elsewhere}) {
        for (const ToneEntry& e : {note(3, 3043), gap(1), note(40, 150), note(2, 18356), gap(5), note(9, 1521)})
            p->queue_tone(e);
        p->start_player();
    }
    SquareWave through(rate), from_states(rate);
    std::vector<SpeakerState> speaker;
    constexpr std::size_t sizes[] = {1, 7, 75, 76, 77, 500, 4096, 0, 2};
    std::size_t total = 0;
    for (std::size_t round = 0; here.running() || total < rate / 10; ++round) {
        const std::size_t n = sizes[round % std::size(sizes)];
        std::vector<std::int16_t> want(n), got(n);
        through.render(here, want);
        speaker.resize(from_states.ticks_within(n) + 1);
        speaker[0] = elsewhere.speaker();
        for (std::size_t i = 1; i < speaker.size(); ++i) elsewhere.tick(), speaker[i] = elsewhere.speaker();
        from_states.render(speaker, got);
        SCOPED_TRACE(testing::Message() << "block " << round << " of " << n << " from sample " << total);
        ASSERT_EQ(from_states.ticks(), through.ticks()) << "ticks_within counted every tick of the block";
        ASSERT_EQ(got, want);
        total += n;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SquareWaveAtRate, ::testing::Values(44100u, 48000u));

}  // namespace
}  // namespace kx590
