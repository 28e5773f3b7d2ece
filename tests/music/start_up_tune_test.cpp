/*
 * Plays the start-up tune on a fake platform with a virtual clock and checks the pitch, length and
 * start of each note. Where the strings are queued directly with play_tune, advancing the clock
 * ticks the attached player, and a ToneRecorder wrapped around each advance writes down what was
 * loaded. The last test runs the whole program instead, with a PlayerWatch between it and the
 * player, so that starts and stops can be matched with virtual time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "console/console.hpp"
#include "music/start_up_tune.hpp"
#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "tests/music/tone_recorder.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/program_run.hpp"

namespace kx590 {
namespace {

using test::FakePlatform;
using test::ToneRecorder;

struct TuneRow {
    int call;
    std::uint16_t hz;
    std::uint16_t ticks;
    double starts_at_ms;
};

// The tune as the user hears it: 28 legato notes, one after another.
constexpr TuneRow tune_table[] = {
    {1, 392, 132, 0.0},    {1, 587, 132, 226.6},  {1, 740, 132, 453.1},  {1, 784, 265, 679.7},
    {1, 587, 132, 1134.6}, {1, 740, 132, 1361.1}, {1, 784, 132, 1587.7}, {2, 392, 132, 1814.3},
    {2, 587, 132, 2040.8}, {2, 740, 132, 2267.4}, {2, 784, 265, 2494.0}, {2, 587, 132, 2948.8},
    {2, 740, 132, 3175.4}, {2, 784, 132, 3401.9}, {3, 392, 132, 3628.5}, {3, 622, 132, 3855.1},
    {3, 740, 132, 4081.7}, {3, 784, 265, 4308.2}, {3, 622, 132, 4763.1}, {3, 740, 132, 4989.6},
    {3, 784, 132, 5216.2}, {4, 392, 132, 5442.8}, {4, 622, 132, 5669.3}, {4, 740, 132, 5895.9},
    {4, 784, 265, 6122.5}, {4, 622, 132, 6577.3}, {4, 740, 132, 6803.9}, {4, 784, 132, 7030.5},
};

// One player tick is 2048 counts at 1193180 counts a second, about 1.7164 ms.
constexpr double tick_ms = 2048.0 * 1000.0 / 1193180.0;

// The virtual moment of player tick k, counted from the start of the run.
Microseconds tick_time(std::uint64_t k) {
    // Adding the divisor less one rounds up to a whole microsecond. Tick 1 is due at 1716.4
    // microseconds and gives 1717; rounding down would name a moment just before the tick.
    return Microseconds((k * 2048ull * 1'000'000ull + 1193180ull - 1) / 1193180ull);
}

TEST(StartUpTune, FourStringsGiveTheTableOnTheVirtualClock) {
    FakePlatform fp;
    TonePlayer player;
    fp.attach_player(&player);
    Console console(fp, player);
    TuneSettings settings;

    for (const std::string_view tune : start_up_tune) play_tune(settings, player, console, tune);
    EXPECT_EQ(fp.now(), Microseconds{0}) << "every call returns at once";
    // No tick has happened yet, so all 4 x 7 notes are still queued.
    EXPECT_EQ(player.notes_waiting(), 28);
    EXPECT_TRUE(player.running()) << "the first call has started the player";
    const TuneSettings left{TuneSettings::Mode::background, 180, 6, 3, TuneSettings::Articulation::legato, false};
    EXPECT_EQ(settings, left);

    ToneRecorder rec(player);
    // Each pass moves the clock on by one tick, because tick_with counts one tick per call. The
    // bound of 10000 ends the loop if the player never stops.
    std::uint64_t k = 0;
    while (player.running() && k < 10000) rec.tick_with([&] { fp.advance_to(tick_time(++k)); });
    EXPECT_EQ(fp.player_ticks(), k);

    ASSERT_EQ(rec.heard().size(), std::size(tune_table));
    std::uint64_t expected_start = 1;  // the first tick after the first call
    for (std::size_t i = 0; i < std::size(tune_table); ++i) {
        const TuneRow& row = tune_table[i];
        const test::HeardEntry& h = rec.heard()[i];
        SCOPED_TRACE(testing::Message() << "note " << i + 1 << " of call " << row.call);
        EXPECT_EQ(h.entry, (ToneEntry{ToneEntry::note, row.ticks, tone_divisor(row.hz)}));
        EXPECT_EQ(h.start_tick, expected_start) << "no gap before it";
        // Ticks count from 1, so the first note starts at 0 ms. The second loads on tick 133, and
        // the 132 ticks before it last 226.57 ms, within 0.05 of the table's 226.6.
        EXPECT_NEAR(double(h.start_tick - 1) * tick_ms, row.starts_at_ms, 0.05);
        expected_start += row.ticks;
    }
    // Each call has six notes of 132 ticks and one of 265, which is 1057 ticks, and four calls
    // make 4228.
    EXPECT_EQ(expected_start - 1, 4228u);
    EXPECT_NEAR(4228 * tick_ms, 7257.0, 0.05);

    // Every tick from the first to the 4228th sounds a note; the next one is silent.
    ASSERT_EQ(rec.speaker().size(), 4229u);
    for (std::size_t t = 0; t < 4228; ++t) ASSERT_TRUE(rec.speaker()[t].audible()) << "tick " << t + 1;
    EXPECT_EQ(rec.speaker()[4228], (SpeakerState{false, 0}));
}

TEST(StartUpTune, TheSpeakerDivisorsAreThePCs) {
    // The divisor is 1193180 over the pitch with the fraction dropped: 392 Hz gives 3043.8 and so
    // 3043.
    const std::pair<std::uint16_t, std::uint16_t> divisors[] = {
        {392, 3043}, {587, 2032}, {622, 1918}, {740, 1612}, {784, 1521}};
    for (const auto& [hz, divisor] : divisors) EXPECT_EQ(tone_divisor(hz), divisor) << hz << " Hz";
}

TEST(StartUpTune, AResetMidNoteStopsItOnTheSpot) {
    FakePlatform fp;
    TonePlayer player;
    fp.attach_player(&player);
    Console console(fp, player);
    TuneSettings settings;
    for (const std::string_view tune : start_up_tune) play_tune(settings, player, console, tune);

    // One second is 582 whole ticks. The fourth note sounds from tick 397 to tick 661, so the stop
    // falls inside it.
    fp.advance_to(Microseconds{1'000'000});
    ASSERT_TRUE(player.speaker().audible());
    stop_tune(settings, player);
    EXPECT_FALSE(player.running());
    EXPECT_FALSE(player.speaker().on);
    EXPECT_EQ(player.notes_waiting(), 0);
    EXPECT_EQ(settings, TuneSettings{});
    // A second more of virtual time would bring out any note that the stop had left in the queue.
    fp.advance_to(Microseconds{2'000'000});
    EXPECT_FALSE(player.speaker().on);
}

// The program's way to the player, noting each start of the idle player and each stop with the
// virtual time and the ticks done by then.
struct PlayerWatch final : PlayerPort {
    struct Change {
        Microseconds at;
        bool running;
        std::uint64_t ticks;
    };
    PlayerWatch(FakePlatform& platform, TonePlayer& player) : fp(platform), p(player) {}

    bool queue_tone(ToneEntry entry) override { return p.queue_tone(entry); }
    void start_player() override {
        // Must be read before the call is passed on, since the player is running afterwards. A
        // start while it already runs adds no change, so later strings of the tune do not lengthen
        // the list.
        const bool idle = !p.running();
        p.start_player();
        if (idle) note();
    }
    void stop_player() override {
        p.stop_player();
        // Noted even when the player was idle, which is how the reset at program start gets its
        // entry.
        note();
    }
    std::uint16_t notes_waiting() const override { return p.notes_waiting(); }
    std::uint16_t ticks_left() const override { return p.ticks_left(); }
    bool running() const override { return p.running(); }

    // Called after the player has acted, so the running flag in the entry is the state the call
    // left behind.
    void note() { changes.push_back({fp.now(), p.running(), fp.player_ticks()}); }
    FakePlatform& fp;
    TonePlayer& p;
    std::vector<Change> changes;
};

TEST(StartUpTune, PlaysUnderTheSplashScreenAndTheExitResetCutsIt) {
    test::ProgramRun run;
    PlayerWatch watch(run.fp, run.player);
    // Three seconds on the splash screen, then straight out of the menu.
    run.fp.after(Microseconds{3'000'000}).type("x").after(Microseconds{100'000}).type("q");
    run.status = run_program(run.fp, watch, run.environment);
    ASSERT_EQ(run.status, 0);

    ASSERT_EQ(watch.changes.size(), 4u);
    EXPECT_FALSE(watch.changes[0].running) << "the reset at start";
    EXPECT_TRUE(watch.changes[1].running) << "the first string starts the tune";
    EXPECT_EQ(watch.changes[1].at, Microseconds{0}) << "before the splash screen waits";
    EXPECT_FALSE(watch.changes[2].running) << "the reset before the exit screen";
    // The two waits before the keys add up: 3,000,000 + 100,000 microseconds. That is about 1806
    // ticks, well short of the tune's 4228.
    EXPECT_EQ(watch.changes[2].at, Microseconds{3'100'000});
    EXPECT_LT(watch.changes[2].ticks, 4228u) << "mid-tune";
    EXPECT_FALSE(watch.changes[3].running) << "the end of the program";
    EXPECT_FALSE(run.player.running());
    EXPECT_EQ(run.player.notes_waiting(), 0);
}

}  // namespace
}  // namespace kx590
