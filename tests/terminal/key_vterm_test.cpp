// The bytes a real terminal emulator (libvterm, xterm conventions) sends for each key, decoded:
// the PC codes expected here are the keyboard BIOS's, written out apart from the decoder's tables.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>

#include "tests/terminal/key_cases.hpp"

namespace kx590::test {
namespace {

// Turns key presses into terminal bytes: each press goes to libvterm and the output is emptied at
// once, so a returned string holds that press alone. Modes set in the constructor stay on, so a
// test of another mode makes another Emulator.
class Emulator {
public:
    explicit Emulator(std::string_view modes = "") : vt_(vterm_new(25, 80), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        // The state layer acts on mode sequences and holds the modes the keyboard calls consult,
        // so it must exist before the write below and before the first key.
        vterm_obtain_state(vt_.get());
        vterm_input_write(vt_.get(), modes.data(), modes.size());
        // Drops any answer to the modes, which would otherwise stand before the first key's bytes.
        drain();
    }

    std::string key(VTermKey key, int mods) {
        vterm_keyboard_key(vt_.get(), key, static_cast<VTermModifier>(mods));
        return drain();
    }
    std::string unichar(char32_t c, int mods) {
        vterm_keyboard_unichar(vt_.get(), c, static_cast<VTermModifier>(mods));
        return drain();
    }

    std::string paste(std::u32string_view text) {
        vterm_keyboard_start_paste(vt_.get());
        for (const char32_t c : text) {
            if (c == '\r')
                vterm_keyboard_key(vt_.get(), VTERM_KEY_ENTER, VTERM_MOD_NONE);
            else
                vterm_keyboard_unichar(vt_.get(), c, VTERM_MOD_NONE);
        }
        vterm_keyboard_end_paste(vt_.get());
        return drain();
    }

private:
    std::string drain() {
        std::string bytes;
        char buffer[64];
        while (const std::size_t n = vterm_output_read(vt_.get(), buffer, sizeof buffer)) bytes.append(buffer, n);
        return bytes;
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
};

constexpr int plain = VTERM_MOD_NONE, shift = VTERM_MOD_SHIFT, ctrl = VTERM_MOD_CTRL, alt = VTERM_MOD_ALT;

std::string codes(int character, int scan) { return std::to_string(character) + "/" + std::to_string(scan); }

struct CursorKey {
    VTermKey key;
    // Shift has no column, as it is expected to change nothing. Alt's codes go with a first number
    // of 0, the others with 0xE0.
    int scan, ctrl_scan, alt_scan;
};

constexpr CursorKey cursor_keys[] = {
    {VTERM_KEY_UP, 72, 141, 152},     {VTERM_KEY_DOWN, 80, 145, 160},   {VTERM_KEY_LEFT, 75, 115, 155},
    {VTERM_KEY_RIGHT, 77, 116, 157},  {VTERM_KEY_HOME, 71, 119, 151},   {VTERM_KEY_END, 79, 117, 159},
    {VTERM_KEY_PAGEUP, 73, 132, 153}, {VTERM_KEY_PAGEDOWN, 81, 118, 161}, {VTERM_KEY_INS, 82, 146, 162},
    {VTERM_KEY_DEL, 83, 147, 163},
};

TEST(KeyDecoderWithVterm, CursorBlockInBothCursorModes) {
    // The second string turns on application cursor mode, in which unmodified arrows, Home and End
    // arrive as ESC O and a letter instead of ESC [ and a letter. The expected codes are the same
    // in both.
    for (const std::string_view modes : {"", "\x1b[?1h"}) {
        Emulator terminal(modes);
        for (const auto& k : cursor_keys) {
            SCOPED_TRACE(testing::Message() << "key " << k.key << (modes.empty() ? " normal" : " application"));
            EXPECT_EQ(decode(terminal.key(k.key, plain)), codes(0xE0, k.scan));
            EXPECT_EQ(decode(terminal.key(k.key, shift)), codes(0xE0, k.scan));
            EXPECT_EQ(decode(terminal.key(k.key, ctrl)), codes(0xE0, k.ctrl_scan));
            EXPECT_EQ(decode(terminal.key(k.key, ctrl | shift)), codes(0xE0, k.ctrl_scan));
            EXPECT_EQ(decode(terminal.key(k.key, alt)), codes(0, k.alt_scan));
        }
    }
}

TEST(KeyDecoderWithVterm, FunctionKeysWithEveryModifier) {
    Emulator terminal;
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(testing::Message() << "F" << n);
        const auto f = static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
        // F1 to F10 give 59 to 68, F11 and F12 133 and 134. With Shift, Ctrl and Alt the first ten
        // start at 84, 94 and 104, while the later two move up by 2 each time: F11 gives 135, 137
        // and 139.
        const int base = n <= 10 ? 58 + n : 122 + n;  // F11 and F12 came later, numbered apart
        EXPECT_EQ(decode(terminal.key(f, plain)), codes(0, base));
        EXPECT_EQ(decode(terminal.key(f, shift)), codes(0, n <= 10 ? 83 + n : 124 + n));
        EXPECT_EQ(decode(terminal.key(f, ctrl)), codes(0, n <= 10 ? 93 + n : 126 + n));
        EXPECT_EQ(decode(terminal.key(f, alt)), codes(0, n <= 10 ? 103 + n : 128 + n));
        EXPECT_EQ(decode(terminal.key(f, ctrl | alt)), codes(0, n <= 10 ? 103 + n : 128 + n)) << "Alt wins";
    }
}

TEST(KeyDecoderWithVterm, EditingKeysWithModifiers) {
    Emulator terminal;
    const struct {
        VTermKey key;
        int mods;
        // Character and scan code in decimal. A first number of 0 means no character, and the scan
        // code alone tells the key: Shift+Tab is 0/15, Ctrl+Tab 0/148.
        std::string_view keys;
    } cases[] = {
        {VTERM_KEY_ENTER, plain, "13/28"},      {VTERM_KEY_ENTER, shift, "13/28"},
        {VTERM_KEY_ENTER, ctrl, "10/28"},       {VTERM_KEY_ENTER, alt, "0/28"},
        {VTERM_KEY_TAB, plain, "9/15"},         {VTERM_KEY_TAB, shift, "0/15"},
        {VTERM_KEY_TAB, ctrl, "0/148"},         {VTERM_KEY_TAB, ctrl | shift, "0/148"},
        {VTERM_KEY_BACKSPACE, plain, "8/14"},   {VTERM_KEY_BACKSPACE, ctrl, "127/14"},
        {VTERM_KEY_BACKSPACE, alt, "0/14"},     {VTERM_KEY_ESCAPE, plain, "27/1"},
        {VTERM_KEY_ESCAPE, ctrl, "27/1"},       {VTERM_KEY_ESCAPE, shift, "27/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mods " << c.mods);
        EXPECT_EQ(decode(terminal.key(c.key, c.mods)), c.keys);
    }
}

TEST(KeyDecoderWithVterm, LettersWithCtrlAndAlt) {
    Emulator terminal;
    // Keyboard order, not alphabetical, so that a letter's index gives its scan code: p at 9 is
    // 25, a at 10 is 30, m at 25 is 50.
    constexpr std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
    constexpr int first_scan[] = {16, 30, 44};  // the three rows start at Q, A and Z
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char c = letters[i];
        const int scan = i < 10 ? first_scan[0] + static_cast<int>(i)
                         : i < 19 ? first_scan[1] + static_cast<int>(i) - 10
                                  : first_scan[2] + static_cast<int>(i) - 19;
        SCOPED_TRACE(std::string(1, c));
        EXPECT_EQ(decode(terminal.unichar(c, plain)), codes(c, scan));
        EXPECT_EQ(decode(terminal.unichar(c - 32, shift)), codes(c - 32, scan));
        // Ctrl+H sends what Backspace sends on many terminals: the decoder takes it for Backspace.
        const bool backspace = c == 'h';
        const std::string ctrl_codes = backspace ? "8/14" : codes(c - 'a' + 1, scan);
        EXPECT_EQ(decode(terminal.unichar(c, ctrl)), ctrl_codes) << "Ctrl+I, J, M too";
        EXPECT_EQ(decode(terminal.unichar(c, ctrl | shift)), ctrl_codes);
        EXPECT_EQ(decode(terminal.unichar(c, alt)), codes(0, scan));
        // Alt wins over Ctrl and clears the character; h still counts as Backspace, hence scan
        // code 14 and not 35.
        EXPECT_EQ(decode(terminal.unichar(c, ctrl | alt)), codes(0, backspace ? 14 : scan));
    }
}

TEST(KeyDecoderWithVterm, DigitsSignsAndCyrillic) {
    Emulator terminal;
    const struct {
        char32_t c;
        int mods;
        // An empty string means no codes at all, as for the euro sign, which code page 866 lacks.
        // Cyrillic letters give their code page 866 byte in decimal: ж is a6, so 166.
        std::string_view keys;
    } cases[] = {
        {'1', plain, "49/2"},  {'1', alt, "0/120"},  {'0', alt, "0/129"},   {'1', ctrl, "unstored"},
        {'2', ctrl, "0/3"},    {'6', ctrl, "30/7"},  {'-', alt, "0/130"}, {'=', alt, "0/131"},
        {'[', ctrl, "27/26"},  {']', ctrl, "29/27"},  {'\\', ctrl, "28/43"}, {' ', plain, "32/57"},
        {' ', ctrl, "0/3"},    {' ', shift, "32/57"}, {U'ж', plain, "166/39"}, {U'Ж', shift, "134/39"},
        {U'ё', plain, "241/41"}, {U'€', plain, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(c.c) << " mods " << c.mods);
        EXPECT_EQ(decode(terminal.unichar(c.c, c.mods)), c.keys);
    }
}

TEST(KeyDecoderWithVterm, ApplicationKeypad) {
    // Application keypad mode makes the keypad send sequences of its own, so its 1 can be told
    // from the top row's: 49/79 against 49/2.
    Emulator terminal("\x1b=");
    // Indexed by digit, with the scan codes of the cursor block: 8 shares 72 with Up, 0 shares 82
    // with Ins. The first number tells them apart, 56/72 against 224/72.
    constexpr int digit_scans[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(decode(terminal.key(static_cast<VTermKey>(VTERM_KEY_KP_0 + d), plain)), codes('0' + d, digit_scans[d]));
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_ENTER, plain)), "13/224");
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_MULT, plain)), "42/55");
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_PLUS, plain)), "43/78");
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_MINUS, plain)), "45/74");
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_PERIOD, plain)), "46/83");
    EXPECT_EQ(decode(terminal.key(VTERM_KEY_KP_DIVIDE, plain)), "47/224");
}

TEST(KeyDecoderWithVterm, PasteComesAsTypedKeys) {
    // Turns on bracketed paste, without which libvterm sends no markers and the check of the first
    // 6 bytes would fail.
    Emulator terminal("\x1b[?2004h");
    const std::string bytes = terminal.paste(U"1\u0436\r");
    EXPECT_EQ(bytes.substr(0, 6), "\x1b[200~") << "the emulator marks the paste";
    // The markers must leave no key of their own: three characters in, three pairs out.
    EXPECT_EQ(decode(bytes), "49/2 166/39 13/28");
}

}  // namespace
}  // namespace kx590::test
