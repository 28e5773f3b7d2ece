/*
 * Checks how the console polls, reads and waits for keys, using a scripted platform. Each test
 * first queues presses, delays or standard input bytes on `fp`, then calls the console and
 * compares the keys it hands out. How long a wait lasted is read from the platform's own clock,
 * and ScriptExhausted shows that a call would have gone on waiting after the script ran out.
 */
#include <gtest/gtest.h>

#include "music/tone_player.hpp"
#include "console/console.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/support/fake_platform.hpp"

namespace kx590 {
namespace {

using namespace test;
using std::chrono::milliseconds;

// The order of the members matters: the console is built from the other two, so they have to be
// declared before it.
struct Keys : ::testing::Test {
    explicit Keys(HostFacts facts = {}) : fp(facts), console(fp, player) {}
    FakePlatform fp;
    TonePlayer player;
    Console console;
};

struct RedirectedKeys : Keys {
    RedirectedKeys() : Keys(HostFacts{{80, 25}, false, true, true}) {}
};

TEST(WaitTicks, SecondsInSystemTimerTicks) {
    // s x 18 + s / 5, a remainder of 3 or 4 rounding up.
    const std::pair<int, std::int64_t> cases[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {10, 182}};
    // Two seconds are 36.4 ticks and give 36; four are 72.8 and give 73.
    for (const auto& [s, ticks] : cases) EXPECT_EQ(wait_ticks(s), ticks) << s;
}

TEST_F(Keys, PollKeyClassifiesWithoutWaiting) {
    fp.type("a").press(keys::left).press({KeyKind::stored, 0, 75}).press(keys::f1).press(keys::ctrl_c);
    // The gap has to show up as exactly one empty poll before z.
    fp.press({KeyKind::stored, 0xE0, 0x13}).after(milliseconds(400)).type("z");
    EXPECT_EQ(console.poll_key(), KeyString::character('a'));
    EXPECT_EQ(console.poll_key(), KeyString::extended(75));  // the cursor block's Left
    EXPECT_EQ(console.poll_key(), KeyString::extended(75));  // the keypad's Left
    EXPECT_EQ(console.poll_key(), KeyString::extended(59));
    EXPECT_EQ(console.poll_key(), KeyString::character(3));
    // With the enhanced services a typed E0h with its scan code is an extended key.
    EXPECT_EQ(console.poll_key(), KeyString::extended(0x13));
    EXPECT_EQ(console.poll_key(), KeyString());  // nothing for a while: returns empty
    EXPECT_EQ(console.poll_key(), KeyString::character('z'));
}

TEST_F(Keys, CtrlBreakEmptiesTheTypeAheadAndLeavesTheBreakCode) {
    fp.type("12").press(keys::ctrl_break).type("3");
    // The break code stands in place of 1 and 2; only what was typed after it is still there.
    EXPECT_EQ(console.poll_key(), KeyString::extended(0));
    EXPECT_EQ(console.poll_key(), KeyString::character('3'));
}

TEST_F(Keys, ReadKeyByteDropsTheScanCodeOfExtendedKeys) {
    fp.press(keys::down).type("q");
    EXPECT_EQ(console.read_key_byte(), 0);
    EXPECT_EQ(console.read_key_byte(), 'q');
    EXPECT_THROW(console.read_key_byte(), ScriptExhausted);  // waits without limit
}

TEST_F(Keys, WaitForKeyEndsOnAPressAndLeavesTheKey) {
    fp.type("w").after(milliseconds(200)).type("y");
    console.wait(Deadline::at_time(fp.now()));  // w is in the type-ahead before the wait: it does not count
    console.wait_for_key(0);
    // Had w counted, the wait would have ended at 0 ms; 200 ms is the moment of y.
    EXPECT_EQ(fp.now(), milliseconds(200));
    EXPECT_EQ(console.read_key_byte(), 'w');
    EXPECT_EQ(console.read_key_byte(), 'y');
}

TEST_F(Keys, ShiftAloneEndsTheWaitAndLeavesNothing) {
    fp.after(milliseconds(10)).press(keys::shift);
    console.wait_for_key(0);
    EXPECT_TRUE(console.keyboard().type_ahead().empty());
}

TEST_F(Keys, TimedWaitEndsAfterItsTicks) {
    console.wait_for_key(1);
    // The script is empty, so only time can end this wait. 18 x 65536 / 1193180 s is 988658.9
    // microseconds, and the fraction is cut off, not rounded.
    EXPECT_EQ(fp.now().count(), 988'658);  // 18 ticks of 65536 / 1193180 s
    fp.after(milliseconds(5000)).type("k");
    console.wait_for_key(-1);  // negative: a key only
    EXPECT_EQ(console.read_key_byte(), 'k');
    EXPECT_THROW(console.wait_for_key(131072), ScriptExhausted);  // too large: a key only
}

TEST_F(Keys, PauseHoldsUntilAKeyThatIsTakenOut) {
    fp.press(keys::ctrl_num_lock);
    // The poll only notes the request; the pause itself runs in act_on_requests.
    EXPECT_EQ(console.poll_key(), KeyString());  // taken out by the watch
    EXPECT_TRUE(console.keyboard().pause_requested());
    // These three come at 100 ms and must not end the pause, which is why the clock has to read
    // 200 ms afterwards.
    fp.after(milliseconds(100)).press(keys::caps_lock).press(keys::insert).press(keys::shift);
    fp.after(milliseconds(100)).type("x").type("y");
    console.act_on_requests();
    EXPECT_EQ(fp.now(), milliseconds(200));
    EXPECT_EQ(console.poll_key(), KeyString::character('y'));  // x ended the pause and is gone
}

TEST_F(Keys, AKeyThatStoresNothingStillEndsAPause) {
    fp.press(keys::ctrl_num_lock).after(milliseconds(100)).press({KeyKind::unstored, 0, 0}).type("y");
    // A deadline of the present moment takes in the waiting press without letting time pass, so
    // the request is known before it is acted on.
    console.wait(Deadline::at_time(fp.now()));
    console.act_on_requests();
    EXPECT_EQ(fp.now(), milliseconds(100));
    EXPECT_EQ(console.poll_key(), KeyString::character('y'));
}

TEST_F(RedirectedKeys, BytesAreOrdinaryKeysAndTheirEndEndsTheProgram) {
    // The literal is split because a hex escape would otherwise take the a as one more digit.
    fp.stdin_bytes("\xE0" "a").stdin_end();
    EXPECT_EQ(console.poll_key(), KeyString::character(0xE0));  // no scan code: ordinary
    EXPECT_EQ(console.poll_key(), KeyString::character('a'));
    // Past the end the two calls differ: polling ends the program, while a read that needs a byte
    // raises a run-time error. The catch blocks are there to check the details each exception
    // carries.
    try {
        console.poll_key();
        FAIL() << "polling past the end went on";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.how, ProgramEnd::How::input_ended);
    }
    try {
        console.read_key_byte();
        FAIL() << "reading past the end went on";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, error::input_past_end);
    }
}

TEST_F(RedirectedKeys, KeyboardPressesEndAWaitButAreNotRead) {
    fp.stdin_bytes("n").after(milliseconds(50)).type("y");
    console.wait_for_key(0);
    EXPECT_EQ(console.read_key_byte(), 'n');
    // The press of y served only to end the wait and was not stored, so the read above got n from
    // standard input.
    EXPECT_TRUE(console.keyboard().type_ahead().empty());
}

TEST(NoTerminal, WaitForKeyReturnsAtOnce) {
    FakePlatform fp(HostFacts{{80, 25}, false, false, false});
    TonePlayer player;
    Console console(fp, player);
    // Without a limit and with nothing scripted, a console that did wait here could not return;
    // the clock still at 0 shows it never started.
    console.wait_for_key(0);
    EXPECT_EQ(fp.now(), Microseconds(0));
}

}  // namespace
}  // namespace kx590
