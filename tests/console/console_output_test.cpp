// What the console does with printed text: onto the screen with the bell sounded between the
// bytes, or to standard output through its own writer when that is not the console.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/screen_picture.hpp"

namespace kx590 {
namespace {

using test::FakePlatform;
using test::row_text;

struct Output : ::testing::Test {
    explicit Output(HostFacts facts = {}) : fp(facts), console(fp, player) {
        fp.attach_player(&player);
        console.clear_screen();
    }
    FakePlatform fp;
    TonePlayer player;
    Console console;
};

struct RedirectedOutput : Output {
    RedirectedOutput() : Output(HostFacts{{80, 25}, true, false, true}) {}
};

TEST_F(Output, ABellWaitsForTheTuneThenRingsBetweenTheBytesAroundIt) {
    console.print_text("ab\acd");  // no tune: at once, and nothing shown for it
    EXPECT_EQ(fp.bells(), 1);
    EXPECT_EQ(fp.presents(), 0);

    TuneSettings tune;
    play_tune(tune, player, console, "MB L4 C");
    ASSERT_TRUE(player.running());
    console.locate(2, 1);
    console.print_text("ef\agh");
    EXPECT_EQ(fp.bells(), 2);
    EXPECT_FALSE(player.running());
    EXPECT_GT(fp.now(), Microseconds(400'000));  // a quarter note at tempo 120 is half a second
    // While it waited the screen showed the bytes before the bell, and none after it.
    EXPECT_EQ(row_text(fp.screen(), 2), "ef");
    EXPECT_EQ(row_text(console.screen(), 2), "efgh");

    // Direct console output rings the same way.
    console.direct_output("\a");
    EXPECT_EQ(fp.bells(), 3);
}

TEST_F(RedirectedOutput, BytesGoToStandardOutputWithLineEndsAsCrLf) {
    console.locate(5, 70);  // still acts on the screen, not on the output's column
    console.print_text("abc");
    console.print_line("d\ne");
    console.print_text(std::string(79, 'y'));
    console.print_text("zz");  // the count from the bytes sent says it does not fit
    EXPECT_EQ(fp.stdout_bytes(), "abcd\r\ne\r\n" + std::string(79, 'y') + "\r\nzz");
    EXPECT_EQ(row_text(console.screen(), 5), "");
}

TEST_F(RedirectedOutput, ABellByteGoesOutAsAByteAndRingsNothing) {
    console.print_text("a\ab");
    console.direct_output("\a");
    EXPECT_EQ(fp.stdout_bytes(), "a\ab\a");
    EXPECT_EQ(fp.bells(), 0);
}

}  // namespace
}  // namespace kx590
