/*
 * Drives a bare TonePlayer by calling tick() directly, with no clock or platform, and checks its
 * queue, counters and speaker state. The usual path is to queue entries, start the player and let
 * a ToneRecorder tick it until it goes idle. Entries load on a tick and not on the start, so a run
 * takes the sum of its ticks plus one that finds the queue empty and stops.
 */
#include <gtest/gtest.h>

#include "music/tone_player.hpp"
#include "tests/music/tone_recorder.hpp"

namespace kx590 {
namespace {

using test::ToneRecorder;

constexpr ToneEntry note(std::uint16_t ticks, std::uint16_t divisor) { return {ToneEntry::note, ticks, divisor}; }
// A gap keeps the speaker on at a divisor that is not heard. Its kind sets it apart from a rest
// and keeps it out of notes_waiting.
constexpr ToneEntry gap(std::uint16_t ticks) { return {ToneEntry::gap, ticks, silent_divisor}; }

TEST(TonePlayer, EachEntrySoundsItsTicksAndTheNextJoinsWithoutAPause) {
    TonePlayer player;
    ASSERT_TRUE(player.queue_tone(note(3, 3043)));
    ASSERT_TRUE(player.queue_tone(gap(2)));
    ASSERT_TRUE(player.queue_tone(note(1, 1521)));
    // Three entries are queued, but the gap is not counted.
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
    // One row per tick. Ticks 1 and 2 play the first note, tick 3 the gap with one note still
    // waiting, ticks 4 and 5 the last note, and tick 6 finds nothing and stops.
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
    // The queue holds 38 entries. A refused entry is not stored, so the caller has to offer it
    // again.
    EXPECT_FALSE(player.queue_tone(note(1, 999)));
    EXPECT_EQ(player.notes_waiting(), 38);

    player.start_player();
    player.tick();  // takes the first out
    EXPECT_TRUE(player.queue_tone(note(1, 999)));
    EXPECT_FALSE(player.queue_tone(note(1, 1000)));

    // The recorder joins after the first entry was loaded, so it hears 38 of the 39 accepted
    // entries. The last is 999, as 1000 was refused.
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
    // Ten of the first note's 100 ticks, so the stop has both a sounding note and a waiting one to
    // clear.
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
    // The first tick loads the note with 4 ticks left and the second takes it to 3. A start that
    // reloaded or cleared anything would change this count or the divisor.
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
    // If these five counted, the total would stand at 26 and the ten ticks below would reach 36,
    // passing one on too early.
    for (int i = 0; i < 5; ++i) player.tick();  // idle: the player is not on the timer
    EXPECT_EQ(player.ticks_passed_on(), 0u);

    player.queue_tone(note(20, 3043));
    player.start_player();
    // The first run's 21 ticks and these ten make 31, one short of the first tick passed on.
    for (int i = 0; i < 10; ++i) player.tick();
    EXPECT_EQ(player.ticks_passed_on(), 0u);
    player.tick();  // the 32nd tick of running, counted on from the first run
    EXPECT_EQ(player.ticks_passed_on(), 1u);
    rec.play_out();
    for (int i = 0; i < 64; ++i) {
        // Each round takes two ticks, one for the note and one that stops the player.
        player.queue_tone(note(1, 3043));
        player.start_player();
        rec.play_out();
    }
    // The runs add up to 21 + 21 + 128 = 170 ticks, and 170 / 32 drops its fraction to give 5. The
    // ticks that stop a run count as well.
    EXPECT_EQ(player.ticks_passed_on(), (21u + 21u + 64u * 2u) / 32u);
}

}  // namespace
}  // namespace kx590
