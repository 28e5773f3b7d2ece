// The console host's wake of the hand-off, and the player ticked on the program's calls when the
// sound thread could not be made.
#include "windows/shared_player.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include "native/sound_clock.hpp"

namespace kx590 {
namespace {

TEST(SharedPlayer, AStopSetsTheEventAndASleepTakesIt) {
    SharedPlayer player;
    const auto event = static_cast<HANDLE>(player.wake_event());
    ASSERT_NE(event, nullptr);
    player.stop_player();
    const std::int64_t start = now_ns();
    EXPECT_FALSE(player.sleep_until(start + ns_per_s)) << "woken";
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the sleep took the wake";
    const std::int64_t deadline = now_ns() + 5'000'000;
    EXPECT_TRUE(player.sleep_until(deadline));
    EXPECT_GE(now_ns(), deadline) << "never before its moment";
    EXPECT_LT(now_ns() - start, ns_per_s);
}

TEST(SharedPlayer, WithNoSoundThreadTheQueueEmptiesOnTheProgramsCalls) {
    SharedPlayer player;
    player.tick_on_calls();
    const std::int64_t start = now_ns();
    while (player.queue_tone({ToneEntry::note, 2, 3043})) {
    }
    player.start_player();
    while (!player.queue_tone({ToneEntry::note, 2, 2032})) Sleep(1);
    while (player.running()) Sleep(1);
    EXPECT_GE(now_ns() - start, tick_ns(2));
    EXPECT_EQ(player.notes_waiting(), 0);
}

}  // namespace
}  // namespace kx590
