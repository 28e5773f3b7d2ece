// The settings read at start: what each value gives, and which values are the user's mistake.
#include "host/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_files.hpp"

namespace kx590 {
namespace {

TEST(Settings, Escdelay) {
    struct Case { const char* value; std::optional<int> ms; };
    const Case cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt}, {"500", 500}, {"1", 1}, {"10000", 10000},
        {"0", std::nullopt}, {"10001", std::nullopt}, {"-5", std::nullopt}, {"50ms", std::nullopt}, {" 50", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(escdelay_ms(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

TEST(Settings, ColumnsAndNoColor) {
    EXPECT_EQ(read_settings(nullptr, nullptr, nullptr).columns, 80);
    EXPECT_EQ(read_settings("40", nullptr, nullptr).columns, 40);
    EXPECT_EQ(read_settings("80", nullptr, nullptr).columns, 80);
    EXPECT_FALSE(read_settings("", nullptr, nullptr).error);
    for (const char* wrong : {"60", "forty", "40x25", "-40"}) {
        const Settings s = read_settings(wrong, nullptr, nullptr);
        ASSERT_TRUE(s.error) << wrong;
        EXPECT_EQ(s.error->find("KX590_COLUMNS="), 0u) << *s.error;
    }
    EXPECT_TRUE(read_settings(nullptr, nullptr, "1").no_color);
    EXPECT_FALSE(read_settings(nullptr, nullptr, "").no_color);
}

TEST(Settings, DumbTerminalOnly) {
    EXPECT_TRUE(dumb_terminal("dumb"));
    for (const char* term : {"xterm", "dumb-ish", "", static_cast<const char*>(nullptr)}) EXPECT_FALSE(dumb_terminal(term));
}

TEST(Settings, ColoursFromNoColorTerminfoAndTheName) {
    EXPECT_TRUE(terminal_caps_for("xterm-256color", "truecolor", true).monochrome);
    EXPECT_FALSE(terminal_caps_for("xterm-256color", "truecolor", true).direct_colour);
    EXPECT_FALSE(terminal_caps_for("xterm-256color", nullptr, false).monochrome);
    // No entry to be found: the name decides.
    EXPECT_TRUE(terminal_caps_for("vt220", nullptr, false).monochrome);
    EXPECT_FALSE(terminal_caps_for("no-such-terminal-here", nullptr, false).monochrome);
    EXPECT_FALSE(terminal_caps_for(nullptr, nullptr, false).monochrome);
}

TEST(Settings, TerminfoIsLookedUpByPlainNamesOnly) {
    test::TempDir dir;
    // A colourless entry under $TERMINFO: the header, the name, no numbers.
    const std::string entry("\x1a\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00x\x00", 14);
    std::filesystem::create_directories(dir.path / "x");
    std::ofstream(dir.path / "x" / "xtest", std::ios::binary) << entry;
    setenv("TERMINFO", dir.path.c_str(), 1);
    EXPECT_TRUE(read_terminfo("xtest"));
    EXPECT_TRUE(terminal_caps_for("xtest", nullptr, false).monochrome);
    for (const char* name : {"../x/xtest", "x/xtest", ".xtest", ""}) EXPECT_FALSE(read_terminfo(name)) << name;
    unsetenv("TERMINFO");
}

}  // namespace
}  // namespace kx590
