// The sound clocks' arithmetic: when a tick falls, and when a batch clock must wake.
#include "native/sound_clock.hpp"

#include <gtest/gtest.h>

namespace kx590 {
namespace {

TEST(TickNs, TicksFallOnTheTimersCyclesRoundedDown) {
    EXPECT_EQ(tick_ns(0), 0);
    EXPECT_EQ(tick_ns(1), 1'716'421) << "2048 cycles of the 1193180 Hz timer, rounded down";
    EXPECT_EQ(tick_ns(1193180), std::int64_t{2048} * ns_per_s) << "whole seconds come out exact";
    // 1900 hours on: a x b would overflow, the scaled product does not.
    EXPECT_NEAR(static_cast<double>(tick_ns(4'000'000'000ull)), 4e9 * 2048 * 1e9 / 1193180, 4.0);
}

TEST(NextWakeTick, EntryEndsAndBatchEnds) {
    struct Case {
        std::uint64_t ticks_run;
        std::uint16_t ticks_left;
        std::uint64_t want;
    };
    const Case cases[] = {
        {0, 0, 0},    // a run's first tick loads the first entry at once
        {1, 12, 12},  // loaded at tick 0, 12 ticks: the next is taken at tick 12
        {13, 3, 15},
        {1, 300, 48},   // a long entry: the batch's end comes first
        {48, 300, 48},  // the batch's end itself is due
        {49, 299, 96},
        {30, 1, 30},  // the entry's last tick has run: the next tick takes the next entry
        {5, 0, 5},    // started again after a stop: ticks on at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks_run << " run, " << c.ticks_left << " left");
        EXPECT_EQ(next_wake_tick(c.ticks_run, c.ticks_left), c.want);
    }
}

}  // namespace
}  // namespace kx590
