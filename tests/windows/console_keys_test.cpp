// The console's key events as the keyboard BIOS stores them: one table of events as Windows
// reports them (virtual key, make code, character, shift keys held) and the key each gives.
#include <gtest/gtest.h>

#include "console/pc_keys.hpp"
#include "console/pc_scan_codes.hpp"
#include "windows/console_keys.hpp"

namespace kx590 {
namespace {

using namespace console_control;

// One row of a key table. Both tables below use it: the first feeds the event straight to
// console_keys, the second passes it through with_scan_code first. The name appears in the failure
// message, so it should tell the rows of a table apart.
struct Case {
    const char* name;
    ConsoleKeyEvent event;
    KeyPress key;
};

// Takes ints so that character literals, code page 866 numbers and pc_scan constants can be mixed
// in a row, then narrows both to bytes. Cyrillic is given by its code page 866 number: ф is 0xE4.
constexpr KeyPress stored(int c, int scan) {
    return {KeyKind::stored, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(scan)};
}

// A single press, repeat count 1, with no shift keys or locks unless control names them. Tests
// that need a held or released key change the fields afterwards.
ConsoleKeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t c, std::uint32_t control = 0) {
    return {true, 1, vk, scan, c, control};
}

TEST(ConsoleKeys, EachEventGivesTheKeyTheBiosStores) {
    // Several rows differ in one input to pin down what decides the result. Left has virtual key
    // 0x25 and scan 75 in two of them: with the enhanced flag it is stored with character 0xE0,
    // without it with 0.
    const Case cases[] = {
        {"a", down('A', 30, u'a'), stored('a', 30)},
        {"Shift+a", down('A', 30, u'A', shift), stored('A', 30)},
        {"Caps Lock a", down('A', 30, u'A', caps_lock), stored('A', 30)},
        {"Russian layout ф", down('A', 30, u'ф'), stored(0xE4, 30)},
        {"digit 3", down('3', 4, u'3'), stored('3', 4)},
        {"Enter", down(0x0D, 28, u'\r'), stored(13, 28)},
        {"keypad Enter", down(0x0D, 28, u'\r', enhanced), stored(13, 0xE0)},
        {"Esc", down(0x1B, 1, 27), stored(27, 1)},
        {"Backspace", down(0x08, 14, 8), stored(8, 14)},
        {"Tab", down(0x09, 15, 9), stored(9, 15)},
        {"Shift+Tab", down(0x09, 15, 9, shift), stored(0, 15)},
        {"Ctrl+C is character 3", down('C', 46, 3, left_ctrl), stored(3, 46)},
        {"Ctrl+Enter", down(0x0D, 28, 10, right_ctrl | enhanced), stored(10, 0xE0)},
        {"Alt+x", down('X', 45, 0, left_alt), stored(0, 45)},
        {"AltGr gives its character", down('Q', 16, u'@', left_ctrl | right_alt), stored('@', 16)},
        {"cursor block Left", down(0x25, 75, 0, enhanced), stored(0xE0, pc_scan::left)},
        {"keypad Left", down(0x25, 75, 0), stored(0, pc_scan::left)},
        {"keypad 4 with Num Lock", down(0x64, 75, u'4', num_lock), stored('4', 75)},
        {"Ctrl+Left", down(0x25, 75, 0, left_ctrl | enhanced), stored(0xE0, pc_scan::ctrl_left)},
        {"Up", down(0x26, 72, 0, enhanced), stored(0xE0, pc_scan::up)},
        {"Delete", down(0x2E, 83, 0, enhanced), stored(0xE0, pc_scan::del)},
        {"F1", down(0x70, 59, 0), stored(0, 59)},
        {"Shift+F1", down(0x70, 59, 0, shift), stored(0, 84)},
        {"F12", down(0x7B, 88, 0), stored(0, pc_scan::f12)},
        {"Shift alone", down(0x10, 42, 0, shift), {KeyKind::shift_or_ctrl, 0, 42}},
        {"right Ctrl alone", down(0x11, 29, 0, right_ctrl | enhanced), {KeyKind::shift_or_ctrl, 0, 29}},
        {"Alt alone", down(0x12, 56, 0, left_alt), {KeyKind::alt_or_lock, 0, 56}},
        {"Ctrl+Break", down(0x03, 70, 0, left_ctrl | enhanced), {KeyKind::ctrl_break, 0, 0}},
        {"Ctrl+Scroll Lock", down(0x91, 70, 0, left_ctrl), {KeyKind::ctrl_break, 0, 0}},
        {"Pause", down(0x13, 69, 0), {KeyKind::ctrl_num_lock, 0, 0}},
        {"Ctrl+Num Lock", down(0x90, 69, 0, left_ctrl | enhanced), {KeyKind::ctrl_num_lock, 0, 0}},
        {"Num Lock alone", down(0x90, 69, 0, enhanced), {KeyKind::alt_or_lock, 0, 69}},
        {"a character code page 866 lacks", down(0xDE, 40, u'ä'), ignored_key},
        {"a dead key", down(0xDD, 13, 0), ignored_key},
        {"the Windows key", down(0x5B, 91, 0, enhanced), ignored_key},
        {"pasted, no key", down(0, 0, u'ж'), stored(0xA6, 39)},
    };
    for (const Case& c : cases) {
        const std::vector<KeyPress> keys = console_keys(c.event);
        // The size is checked before keys[0] is read, since indexing an empty vector is undefined.
        // Rows expecting ignored_key need one entry too, not an empty result.
        ASSERT_EQ(keys.size(), 1u) << c.name;
        // The int casts print the bytes as numbers; a byte type would be streamed as a character.
        EXPECT_EQ(keys[0], c.key) << c.name << ": got " << int(keys[0].character) << ", " << int(keys[0].scan);
    }
}

TEST(ConsoleKeys, RepeatsAreKeysGoingDownAgainAndReleasesAreNothing) {
    ConsoleKeyEvent held = down('A', 30, u'a');
    held.repeat = 3;
    // Parentheses, not braces: this builds three copies of the same key, one for each repeat.
    EXPECT_EQ(console_keys(held), std::vector<KeyPress>(3, stored('a', 30)));
    ConsoleKeyEvent up = down('A', 30, u'a');
    // The event still carries its character and scan code, so the down flag alone makes the result
    // empty.
    up.down = false;
    EXPECT_TRUE(console_keys(up).empty());
    // Alt with keypad digits composes a character, delivered as Alt goes up.
    ConsoleKeyEvent alt_up = down(0x12, 56, u'Ж');
    alt_up.down = false;
    // Unlike the release above, this one gives a key: Ж as 0x86, with scan 0 rather than Alt's own
    // 56.
    EXPECT_EQ(console_keys(alt_up), std::vector<KeyPress>{stored(0x86, 0)});
}

// Keys injected with a virtual key and no scan code get the make code the layout gives.
LayoutScan test_layout(std::uint16_t vk) {
    switch (vk) {
    case 'A': return {30, false};
    // The grey mark has to reach the key: the Left row sets no enhanced flag, yet expects
    // character 0xE0.
    case 0x25: return {75, true};  // Left, a grey key
    case 0x70: return {59, false};
    default: return {};
    }
}

TEST(ConsoleKeys, AKeyWithNoScanCodeTakesTheLayoutsMakeCode) {
    // The fixed layout keeps these rows independent of the machine's keyboard. In the last row the
    // layout would give 30 for A, but the event's own 16 must survive.
    const Case cases[] = {
        {"a", down('A', 0, u'a'), stored('a', 30)},
        {"Left", down(0x25, 0, 0), stored(0xE0, pc_scan::left)},
        {"F1", down(0x70, 0, 0), stored(0, 59)},
        {"a key the layout lacks, with a character", down(0xE7, 0, u'ж'), stored(0xA6, 39)},
        {"a scan code of its own is kept", down('A', 16, u'a'), stored('a', 16)},
    };
    for (const Case& c : cases) {
        const std::vector<KeyPress> keys = console_keys(with_scan_code(c.event, test_layout));
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys[0], c.key) << c.name << ": got " << int(keys[0].character) << ", " << int(keys[0].scan);
    }
    // The system's own table, for keys every layout has in the same place.
    EXPECT_EQ(layout_scan(0x25).make, 75);
    EXPECT_TRUE(layout_scan(0x25).grey);
    EXPECT_EQ(layout_scan(0x1B).make, 1);
    EXPECT_FALSE(layout_scan(0x1B).grey);
    // With no make code to fill in, such an event is left with its character, as in the 0xE7 row
    // above.
    EXPECT_EQ(layout_scan(0xE7).make, 0) << "VK_PACKET has no key";
}

}  // namespace
}  // namespace kx590
