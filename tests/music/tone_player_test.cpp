#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "music/tone_player.hpp"
#include "tests/music/tone_recorder.hpp"

namespace kx590 {
namespace {

using test::ToneRecorder;

constexpr ToneEntry note(std::uint16_t ticks, std::uint16_t divisor) { return {ToneEntry::note, ticks, divisor}; }
constexpr ToneEntry gap(std::uint16_t ticks) { return {ToneEntry::gap, ticks, silent_divisor}; }

TEST(TonePlayer, EachEntrySoundsItsTicksAndTheNextJoinsWithoutAPause) {
    TonePlayer player;
    ASSERT_TRUE(player.queue_tone(note(3, 3043)));
    ASSERT_TRUE(player.queue_tone(gap(2)));
    ASSERT_TRUE(player.queue_tone(note(1, 1521)));
    EXPECT_EQ(player.notes_waiting(), 2);
    player.start_player();
    EXPECT_TRUE(player.running());
    EXPECT_FALSE(player.speaker().audible()) << "nothing sounds before the first tick";

    ToneRecorder rec(player);
    rec.play_out();
    const std::vector<SpeakerState> expected = {
        {true, 3043}, {true, 3043}, {true, 3043},  // 3 ticks
        {true, 18}, {true, 18},                    // the gap: speaker on, nothing heard
        {true, 1521},                              // 1 tick
        {false, 0},                                // silent on the tick after the last entry ends
    };
    EXPECT_EQ(rec.speaker(), expected);
    EXPECT_FALSE(player.running());
    EXPECT_EQ(player.ticks_left(), 0);
    EXPECT_EQ(player.notes_waiting(), 0);
}

TEST(TonePlayer, CountersFollowTheQueue) {
    TonePlayer player;
    player.queue_tone(note(2, 2032));
    player.queue_tone(gap(1));
    player.queue_tone(note(2, 1612));
    player.start_player();
    ToneRecorder rec(player);
    struct After { std::uint16_t notes_waiting, ticks_left; };
    const After expected[] = {{1, 2}, {1, 1}, {1, 1}, {0, 2}, {0, 1}, {0, 0}};
    for (const After& e : expected) {
        rec.tick();
        SCOPED_TRACE(rec.ticks());
        EXPECT_EQ(player.notes_waiting(), e.notes_waiting);
        EXPECT_EQ(player.ticks_left(), e.ticks_left);
    }
    EXPECT_FALSE(player.running());
}

TEST(TonePlayer, The39thEntryWaitsForRoom) {
    TonePlayer player;
    for (int i = 0; i < 38; ++i) ASSERT_TRUE(player.queue_tone(note(1, static_cast<std::uint16_t>(200 + i)))) << i;
    EXPECT_FALSE(player.queue_tone(note(1, 999)));
    EXPECT_EQ(player.notes_waiting(), 38);

    player.start_player();
    player.tick();  // takes the first out
    EXPECT_TRUE(player.queue_tone(note(1, 999)));
    EXPECT_FALSE(player.queue_tone(note(1, 1000)));

    ToneRecorder rec(player);
    rec.play_out();
    ASSERT_EQ(rec.heard().size(), 38u);
    EXPECT_EQ(rec.heard().back().entry.divisor, 999);
}

TEST(TonePlayer, StopSilencesAtOnceAndEmptiesTheQueue) {
    TonePlayer player;
    player.queue_tone(note(100, 3043));
    player.queue_tone(note(100, 2032));
    player.start_player();
    for (int i = 0; i < 10; ++i) player.tick();
    ASSERT_TRUE(player.speaker().audible());

    player.stop_player();
    EXPECT_FALSE(player.running());
    EXPECT_EQ(player.speaker(), (SpeakerState{false, 0}));
    EXPECT_EQ(player.notes_waiting(), 0);
    EXPECT_EQ(player.ticks_left(), 0);
    player.tick();
    EXPECT_EQ(player.speaker(), (SpeakerState{false, 0})) << "a tick after the stop sounds nothing";

    // Safe when idle, and the next run starts clean.
    player.stop_player();
    player.queue_tone(note(2, 1521));
    player.start_player();
    ToneRecorder rec(player);
    rec.play_out();
    ASSERT_EQ(rec.entries(), (std::vector<ToneEntry>{note(2, 1521)}));
}

TEST(TonePlayer, StartingARunningPlayerChangesNothing) {
    TonePlayer player;
    player.queue_tone(note(4, 3043));
    player.start_player();
    player.tick();
    player.tick();
    player.start_player();
    EXPECT_EQ(player.ticks_left(), 3);
    EXPECT_EQ(player.speaker(), (SpeakerState{true, 3043}));
}

TEST(TonePlayer, OneTickIn32IsPassedOnAcrossRuns) {
    TonePlayer player;
    player.queue_tone(note(20, 3043));
    player.start_player();
    ToneRecorder rec(player);
    EXPECT_EQ(rec.play_out(), 21u);  // 20 ticks and the one that stops
    EXPECT_EQ(player.ticks_passed_on(), 0u);
    for (int i = 0; i < 5; ++i) player.tick();  // idle: the player is not on the timer
    EXPECT_EQ(player.ticks_passed_on(), 0u);

    player.queue_tone(note(20, 3043));
    player.start_player();
    for (int i = 0; i < 10; ++i) player.tick();
    EXPECT_EQ(player.ticks_passed_on(), 0u);
    player.tick();  // the 32nd tick of running, counted on from the first run
    EXPECT_EQ(player.ticks_passed_on(), 1u);
    rec.play_out();
    for (int i = 0; i < 64; ++i) {
        player.queue_tone(note(1, 3043));
        player.start_player();
        rec.play_out();
    }
    EXPECT_EQ(player.ticks_passed_on(), (21u + 21u + 64u * 2u) / 32u);
}

struct CountingClock : TickClock {
    int changes = 0;
    void player_changed() override { ++changes; }
};

TEST(TonePlayer, TheClockHearsOfStartsAndStops) {
    TonePlayer player;
    CountingClock clock;
    player.attach_clock(&clock);
    player.queue_tone(note(1, 3043));
    player.start_player();
    player.start_player();  // already running: the clock is awake
    EXPECT_EQ(clock.changes, 1);
    player.stop_player();
    EXPECT_EQ(clock.changes, 2);
}

// The program's thread queues with the interpreter's retry while another thread ticks as fast
// as it can: every entry is heard once, in order, for exactly its ticks.
TEST(TonePlayer, TwoThreadsShareTheQueueWithoutLosingAnEntry) {
    constexpr int count = 20000;
    TonePlayer player;
    std::vector<ToneEntry> sent;
    std::mt19937 random(590);
    for (int i = 0; i < count; ++i)
        sent.push_back({static_cast<std::uint8_t>(random() % 2), static_cast<std::uint16_t>(1 + random() % 3),
                        static_cast<std::uint16_t>(100 + i % 5000)});

    std::atomic<bool> done{false};
    std::vector<SpeakerState> heard;
    heard.reserve(count * 4);
    std::thread clock([&] {
        while (!done.load()) {
            player.tick();
            if (player.speaker().divisor != 0) heard.push_back(player.speaker());
        }
    });
    for (const ToneEntry& e : sent) {
        while (!player.queue_tone(e)) {
            player.start_player();
            std::this_thread::yield();
        }
        if (random() % 64 == 0) player.start_player();
    }
    player.start_player();
    while (player.running()) std::this_thread::yield();
    done = true;
    clock.join();

    std::vector<SpeakerState> expected;
    // Each run of the player begins with its first entry; runs that went dry just restart.
    for (const ToneEntry& e : sent)
        for (int t = 0; t < e.ticks; ++t) expected.push_back({true, e.divisor});
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

// A stop while the other thread ticks leaves nothing sounding, not even for one tick.
TEST(TonePlayer, AStopHoldsAgainstATickingThread) {
    TonePlayer player;
    std::atomic<bool> done{false};
    std::atomic<int> starts{0};
    std::atomic<int> stops_done{0};
    std::atomic<int> sounded_while_stopped{0};
    std::thread clock([&] {
        while (!done.load()) {
            const int started = starts.load();
            const bool stopped = stops_done.load() == started;
            player.tick();
            const bool on = player.speaker().on;
            // Counts only ticks with no start since the stop had finished.
            if (stopped && on && starts.load() == started) ++sounded_while_stopped;
        }
    });
    for (int round = 1; round <= 2000; ++round) {
        starts = round;
        for (int i = 0; i < 10; ++i) player.queue_tone(note(2, static_cast<std::uint16_t>(300 + i)));
        player.start_player();
        for (int spin = 0; spin < round % 50; ++spin) std::this_thread::yield();
        player.stop_player();
        stops_done = round;
        ASSERT_FALSE(player.running());
        ASSERT_EQ(player.speaker(), (SpeakerState{false, 0}));
        ASSERT_EQ(player.notes_waiting(), 0);
        ASSERT_EQ(player.ticks_left(), 0);
        for (int spin = 0; spin < 5; ++spin) std::this_thread::yield();
        ASSERT_EQ(player.speaker(), (SpeakerState{false, 0}));
    }
    done = true;
    clock.join();
    EXPECT_EQ(sounded_while_stopped.load(), 0);
}

}  // namespace
}  // namespace kx590
