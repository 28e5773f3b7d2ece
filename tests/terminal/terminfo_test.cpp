// Colour counts read from compiled terminfo entries: made here in both number sizes, and the
// system's own entries where the machine has them.
#include "terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx590 {
namespace {

void put_short(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// An entry with an odd names size (so the numbers need the pad byte) and the given numbers.
std::string entry(bool wide_numbers, const std::vector<int>& numbers) {
    const std::string names = "test|a made-up terminal";  // 23 bytes and its NUL
    std::string e;
    put_short(e, wide_numbers ? 01036 : 0432);
    put_short(e, static_cast<int>(names.size() + 1));
    put_short(e, 1);  // one boolean
    put_short(e, static_cast<int>(numbers.size()));
    put_short(e, 0);
    put_short(e, 0);
    e += names;
    e += '\0';
    e += '\1';
    if (e.size() % 2) e += '\0';
    for (const int n : numbers) {
        put_short(e, n);
        if (wide_numbers) put_short(e, n < 0 ? 0xFFFF : 0);
    }
    return e;
}

TEST(Terminfo, ColourCountFromTheNumbers) {
    std::vector<int> numbers(15, -1);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        numbers[13] = 8;
        EXPECT_EQ(terminfo_colours(entry(wide, numbers)), 8);
        numbers[13] = 256;
        EXPECT_EQ(terminfo_colours(entry(wide, numbers)), 256);
        numbers[13] = -1;  // absent: no colours
        EXPECT_EQ(terminfo_colours(entry(wide, numbers)), 0);
        EXPECT_EQ(terminfo_colours(entry(wide, std::vector<int>(5, 80))), 0);  // too few numbers to have it
    }
}

TEST(Terminfo, WhatIsNoEntryGivesNothing) {
    std::vector<int> numbers(15, 8);
    const std::string whole = entry(false, numbers);
    EXPECT_EQ(terminfo_colours(""), std::nullopt);
    EXPECT_EQ(terminfo_colours("#!/bin/sh\nexit 0\n"), std::nullopt);
    EXPECT_EQ(terminfo_colours(whole.substr(0, whole.size() - 4)), std::nullopt);  // cut short
}

std::optional<std::string> system_entry(const std::string& name) {
    for (const char* dir : {"/usr/share/terminfo/", "/lib/terminfo/", "/etc/terminfo/"}) {
        std::ifstream in(std::string(dir) + name[0] + "/" + name, std::ios::binary);
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    return std::nullopt;
}

TEST(Terminfo, SystemEntries) {
    const auto vt100 = system_entry("vt100");
    const auto xterm = system_entry("xterm-256color");
    if (!vt100 || !xterm) GTEST_SKIP() << "no terminfo entries for vt100 and xterm-256color here";
    EXPECT_EQ(terminfo_colours(*vt100), 0);
    EXPECT_EQ(terminfo_colours(*xterm), 256);
}

}  // namespace
}  // namespace kx590
