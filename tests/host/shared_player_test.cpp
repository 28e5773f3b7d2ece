// The terminal host's wake of the hand-off: an eventfd a driver can poll beside its device.
#include "host/shared_player.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include "host/process_clock.hpp"

namespace kx590 {
namespace {

bool readable(const SharedPlayer& player) {
    pollfd p{player.wake_fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

TEST(SharedPlayer, AStartAndAStopMakeTheWakeReadableAndASleepTakesIt) {
    SharedPlayer player;
    ASSERT_GE(player.wake_fd(), 0);
    EXPECT_FALSE(readable(player));
    player.queue_tone({ToneEntry::note, 1, 3043});
    player.start_player();
    EXPECT_TRUE(readable(player));
    player.take_wake();
    EXPECT_FALSE(readable(player));
    player.stop_player();
    const std::int64_t start = now_ns();
    EXPECT_FALSE(player.sleep_until(start + ns_per_s)) << "woken";
    EXPECT_FALSE(readable(player)) << "the sleep took the wake";
    EXPECT_TRUE(player.sleep_until(now_ns() + 2'000'000));
    EXPECT_LT(now_ns() - start, ns_per_s);
}

}  // namespace
}  // namespace kx590
