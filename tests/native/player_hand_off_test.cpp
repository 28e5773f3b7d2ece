// The hand-off between the program's thread and the sound thread: wakes, runs, the silent
// clock and the mode with no sound thread, and the core's player shared without losing or
// sounding anything it should not. On a wake of standard C++ that counts its signals; the
// hosts' own wakes are tested with their hosts.
#include "native/player_hand_off.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "native/sound_clock.hpp"

namespace kx590 {
namespace {

constexpr ToneEntry note(std::uint16_t ticks, std::uint16_t divisor) { return {ToneEntry::note, ticks, divisor}; }

class CountingWake final : public Wake {
public:
    void signal() noexcept override {
        {
            const std::lock_guard hold(lock_);
            pending_ = true;
            ++signals_;
        }
        changed_.notify_all();
    }
    bool wait_until(std::int64_t deadline_ns) override {
        std::unique_lock hold(lock_);
        const auto woken = [&] { return pending_; };
        if (deadline_ns < 0)
            changed_.wait(hold, woken);
        else if (!changed_.wait_until(hold, Clock::time_point(std::chrono::nanoseconds(deadline_ns)), woken))
            return true;
        pending_ = false;
        return false;
    }
    bool can_signal() const noexcept override { return true; }
    std::int64_t now_ns() const noexcept override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    // Signals since the last look.
    int take_signals() {
        const std::lock_guard hold(lock_);
        const int n = signals_;
        signals_ = 0;
        pending_ = false;
        return n;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
    int signals_ = 0;
};

// A hand-off with its wake.
struct Fixture {
    CountingWake wake;
    PlayerHandOff player{wake};
};

TEST(PlayerHandOff, AStartOfTheIdlePlayerAndEveryStopWakeTheSoundThread) {
    Fixture f;
    PlayerHandOff& player = f.player;
    const auto woken = [&](const PlayerHandOff&) { return f.wake.take_signals() > 0; };
    EXPECT_FALSE(woken(player));
    player.queue_tone(note(1, 3043));
    EXPECT_FALSE(woken(player)) << "queueing alone starts nothing";
    player.start_player();
    EXPECT_TRUE(woken(player));
    player.start_player();
    EXPECT_FALSE(woken(player)) << "already running: the sound thread is ticking it";
    player.stop_player();
    EXPECT_TRUE(woken(player));
    player.stop_player();
    EXPECT_TRUE(woken(player)) << "a stop of the idle player wakes too";
}

TEST(PlayerHandOff, ARunEndsAtAStopAndTheNextBeginsWithTheNewEntriesOnly) {
    Fixture f;
    PlayerHandOff& player = f.player;
    player.queue_tone(note(5, 3043));
    player.queue_tone(note(5, 2032));
    player.start_player();
    ASSERT_TRUE(player.begin_run());
    EXPECT_TRUE(player.in_run());
    std::array<SpeakerState, 3> speaker;
    player.tick_into(speaker);
    EXPECT_EQ(speaker[0], (SpeakerState{true, 0})) << "nothing loaded before the first tick";
    EXPECT_EQ(speaker[1], (SpeakerState{true, 3043}));
    EXPECT_EQ(speaker[2], (SpeakerState{true, 3043}));
    EXPECT_EQ(player.ticks_left(), 4);

    player.stop_player();
    player.queue_tone(note(2, 1521));
    player.start_player();
    EXPECT_FALSE(player.in_run()) << "started again, but the stopped run is over";
    EXPECT_EQ(player.tick(10), 0u) << "the stopped run's ticks are not the new run's";
    player.tick_into(speaker);
    EXPECT_EQ(speaker, (std::array<SpeakerState, 3>{})) << "the stopped run sounds nothing";
    EXPECT_EQ(player.now().ticks_left, 0);

    ASSERT_TRUE(player.begin_run());
    EXPECT_TRUE(player.in_run());
    EXPECT_EQ(player.tick(10), 3u) << "two ticks of its entry and the one that finds the queue empty";
    EXPECT_FALSE(player.now().running);
    EXPECT_TRUE(player.in_run()) << "a tune that ran dry is no stop";
}

TEST(PlayerHandOff, EndingTheSoundLeavesThePlayerAsItIsAndEndsEveryWait) {
    Fixture f;
    PlayerHandOff& player = f.player;
    std::atomic<bool> returned{false};
    std::thread sound([&] {
        while (player.begin_run()) {
        }
        returned = true;
    });
    player.queue_tone(note(100, 3043));
    player.end_sound();
    sound.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(player.sound_ended());
    EXPECT_FALSE(player.in_run());
    EXPECT_FALSE(player.begin_run());
    player.start_player();
    EXPECT_FALSE(player.begin_run()) << "ended for good";
    EXPECT_EQ(player.tick(5), 0u);
    EXPECT_TRUE(player.running()) << "the core's player is not touched";
    EXPECT_EQ(player.notes_waiting(), 1);
}

// The program's thread queues with the interpreter's retry while another thread ticks as fast
// as it can: every entry is heard once, in order, for exactly its ticks.
TEST(PlayerHandOff, TwoThreadsShareTheQueueWithoutLosingAnEntry) {
    constexpr int count = 20000;
    Fixture f;
    PlayerHandOff& player = f.player;
    std::vector<ToneEntry> sent;
    std::mt19937 random(590);
    for (int i = 0; i < count; ++i)
        sent.push_back({static_cast<std::uint8_t>(random() % 2), static_cast<std::uint16_t>(1 + random() % 3),
                        static_cast<std::uint16_t>(100 + i % 5000)});

    std::atomic<bool> done{false};
    std::vector<SpeakerState> heard;
    heard.reserve(count * 4);
    std::thread clock([&] {
        std::array<SpeakerState, 2> speaker;
        while (!done.load()) {
            player.tick_into(speaker);
            if (speaker[1].divisor != 0) heard.push_back(speaker[1]);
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
TEST(PlayerHandOff, AStopHoldsAgainstATickingThread) {
    Fixture f;
    PlayerHandOff& player = f.player;
    std::atomic<int> starts{0};
    std::atomic<int> stops_done{0};
    std::atomic<int> sounded_while_stopped{0};
    std::thread clock([&] {
        std::array<SpeakerState, 2> speaker;
        while (player.begin_run()) {
            while (player.in_run()) {
                const int started = starts.load();
                const bool stopped = stops_done.load() == started;
                player.tick_into(speaker);
                // Counts only ticks with no start since the stop had finished.
                if (stopped && speaker[1].on && starts.load() == started) ++sounded_while_stopped;
            }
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
        ASSERT_EQ(player.notes_waiting(), 0);
        ASSERT_EQ(player.ticks_left(), 0);
        for (int spin = 0; spin < 5; ++spin) std::this_thread::yield();
        ASSERT_FALSE(player.running());
    }
    player.end_sound();
    clock.join();
    EXPECT_EQ(sounded_while_stopped.load(), 0);
}

// With no sound thread the program's own calls tick the player at the silent clock's pace: a
// wait for room in the full queue and the wait for the end of the tune both end, and not early.
TEST(PlayerHandOff, TickedOnCallsEveryWaitEndsInRealTime) {
    Fixture f;
    PlayerHandOff& player = f.player;
    player.tick_on_calls();
    const std::int64_t start = f.wake.now_ns();
    int queued = 0;
    for (; player.queue_tone(note(3, 3043)); ++queued) {
    }
    player.start_player();
    // Tick 0 takes the first entry at once; the next is taken three ticks on.
    ASSERT_TRUE(player.queue_tone(note(3, 2032)));
    while (!player.queue_tone(note(3, 1521))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(f.wake.now_ns() - start, tick_ns(3)) << "room once the first entry's ticks have gone";
    while (player.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Three ticks each, and the one after them finds the queue empty.
    EXPECT_GE(f.wake.now_ns() - start, tick_ns(3 * (queued + 2)));
    EXPECT_EQ(player.notes_waiting(), 0);
    EXPECT_EQ(f.wake.take_signals(), 1) << "the start still signals; nobody needs it";
}

// The silent clock ticks a run on the clock and goes on in the same run after a dry tune; it
// ends with the sound, or after a rest of the idle player.
TEST(SilentClock, TicksInRealTimeUntilTheSoundEndsOrTheRest) {
    Fixture f;
    PlayerHandOff& player = f.player;
    std::atomic<int> ended{-1};
    std::thread clock([&] { ended = run_silent_clock(player) ? 1 : 0; });
    for (int round = 0; round < 2; ++round) {
        const std::int64_t start = f.wake.now_ns();
        player.queue_tone(note(10, 3043));
        player.queue_tone(note(10, 2032));
        player.start_player();
        while (player.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(f.wake.now_ns() - start, tick_ns(20)) << "round " << round;
    }
    player.end_sound();
    clock.join();
    EXPECT_EQ(ended.load(), 1);

    Fixture idle;
    const std::int64_t start = idle.wake.now_ns();
    EXPECT_FALSE(run_silent_clock(idle.player, 30'000'000)) << "rested";
    EXPECT_GE(idle.wake.now_ns() - start, 30'000'000);
}

}  // namespace
}  // namespace kx590
