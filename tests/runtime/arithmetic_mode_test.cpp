// NO87 at start: software arithmetic, and its value echoed to standard output.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "music/tone_player.hpp"
#include "runtime/run_program.hpp"
#include "tests/support/fake_platform.hpp"

namespace kx590 {
namespace {

// What a run writes to a redirected standard output with this NO87.
std::string echoed(std::optional<std::string> no87) {
    HostFacts facts;
    facts.stdout_is_console = false;
    test::FakePlatform platform(facts);
    TonePlayer player;
    EXPECT_EQ(run_program(platform, player, Environment{no87}), 0);
    return platform.stdout_bytes();
}

TEST(ArithmeticMode, No87ValueIsEchoedWithoutItsLeadingBlanks) {
    EXPECT_EQ(echoed("  emulated"), "emulated\r\n");
    EXPECT_EQ(echoed("x 87 "), "x 87 \r\n");
}

TEST(ArithmeticMode, EmptyOrBlankNo87WritesNothing) {
    EXPECT_EQ(echoed(""), "");
    EXPECT_EQ(echoed("   "), "");
    EXPECT_EQ(echoed(std::nullopt), "");
}

}  // namespace
}  // namespace kx590
