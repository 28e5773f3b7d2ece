/*
 * Feeds raw terminal bytes to KeyDecoder and compares what comes out, written as text by describe,
 * with the PC character and scan codes expected. The tables group cases by terminal or by kind of
 * input, and check_cases gives every case a fresh decoder for each way of cutting it into reads.
 * The tests after the tables drive one decoder by hand and pass the clock in: feed takes bytes at
 * a given millisecond, deadline tells when pending bytes run out, and expire settles them once
 * that time has come. Results pile up in one vector, so a later check sees earlier keys too unless
 * the vector was cleared.
 */
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <span>

#include "tests/terminal/key_cases.hpp"

namespace kx590::test {
namespace {

// Every case whole, split in two at every point, and a byte a read: a terminal may write a
// sequence in pieces, and the pieces must give the same keys.
void check_cases(std::span<const DecoderCase> cases, bool protocol = false) {
    for (const auto& c : cases) {
        // EXPECT does not stop the loop, so one run shows all failing cases; the trace adds the
        // case's reason to each message, which the output text alone would not identify.
        SCOPED_TRACE(std::string(c.why));
        EXPECT_EQ(decode(c.bytes, protocol), c.keys);
        // A one-byte case has no cut and skips this loop. For \x1b[A the cuts are 1 and 2: the
        // first gives \x1b at 0 ms and [A at 1 ms, which must still join into 224/72 and not
        // become Esc and two more keys.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(decode_in_pieces(c.bytes, {cut}, protocol), c.keys) << "cut after " << cut;
        // Parentheses make this a vector of n ones; braces would make it two elements, n and 1.
        // The helper then ends with an empty read, so feeding no bytes must leave pending input as
        // it was.
        EXPECT_EQ(decode_in_pieces(c.bytes, std::vector<std::size_t>(c.bytes.size(), 1), protocol), c.keys)
            << "a byte a read";
    }
}

// Keys every terminal sends the same way.
constexpr DecoderCase common_cases[] = {
    {"a", "97/30", "letter"},
    {"A", "65/30", "capital: the same key"},
    {"1!", "49/2 33/2", "digit and its shifted sign"},
    {" ", "32/57", "space"},
    {"~`", "126/41 96/41", "the key left of 1"},
    {"\r", "13/28", "Enter (Ctrl+Enter sends the same)"},
    {"\t", "9/15", "Tab"},
    {"\x7f", "8/14", "Backspace as most terminals send it"},
    {"\x08", "8/14", "Backspace as some terminals send it"},
    {"\x1b", "27/1", "a lone Esc, once the short wait is over"},
    {"\x01", "1/30", "Ctrl+A"},
    {"\x03", "3/46", "Ctrl+C is a key, not a signal"},
    {"\x13\x11", "19/31 17/16", "Ctrl+S and Ctrl+Q are keys, not flow control"},
    {"\x1a", "26/44", "Ctrl+Z"},
    {"\n", "10/36", "Ctrl+J"},
    {"\x1c\x1d\x1e\x1f", "28/43 29/27 30/7 31/12", "Ctrl+\\ ] 6 -"},
    {std::string_view("\0", 1), "0/3", "Ctrl+Space and Ctrl+2 send NUL: the PC's Ctrl+2"},
    {"\xd0\xb0\xd0\xaf", "160/33 159/44", "Cyrillic а and Я on their Russian-layout keys"},
    {"\xd1\x80\xd1\x8f", "224/35 239/44", "р is E0 in code page 866"},
    {"\xd1\x91\xd0\x81", "241/41 240/41", "ё and Ё"},
    {"\xe2\x84\x96", "252/4", "№ is Shift+3 on the Russian layout"},
    {"\xc2\xb0", "248/0", "° has no key: scan code 0, as the BIOS gives for Alt+keypad entry"},
    {"\xe2\x82\xac\xc3\xa9x", "120/45", "€ and é are not in code page 866: dropped"},
    {"\x1b"
     "a",
     "0/30", "Alt+a"},
    {"\x1b"
     "A",
     "0/30", "Alt+Shift+a is Alt+a"},
    {"\x1b"
     "1\x1b"
     "0\x1b-\x1b=",
     "0/120 0/129 0/130 0/131", "Alt+digits and Alt+- = have their own scan codes"},
    {"\x1b\r\x1b\x7f\x1b\t", "0/28 0/14 0/165", "Alt+Enter, Alt+Backspace, Alt+Tab"},
    {"\x1b\x01", "0/30", "Ctrl+Alt+A: Alt wins, as in the BIOS"},
    {"\x1b ", "32/57", "Alt+Space"},
    {"\x1b\xd1\x84", "0/30", "Alt+ф is Alt on the A key"},
    {"\x1b\x1b", "27/1 27/1", "Esc pressed twice"},
    {"\x1b[", "0/26", "ESC [ and nothing after it: Alt+["},
    {"\x1bO", "0/24", "ESC O and nothing after it: Alt+Shift+O"},
    {"\x1bP", "0/25", "ESC P and nothing after it: Alt+Shift+P"},
    {"\x1bPa", "0/25 97/30", "ESC P and a letter: Alt+Shift+P, not a report"},
};

// Cases such as a lone \x1b or \x1b[ are still pending when the bytes run out. Their key comes
// from the helpers' last step, which calls expire at exactly the time deadline gave; without it
// \x1b[ would yield nothing instead of 0/26.
TEST(KeyDecoder, KeysEveryTerminalSendsAlike) { check_cases(common_cases); }

// xterm with the cursor keys in normal mode; also VTE, Alacritty, foot and kitty without the protocol.
constexpr DecoderCase xterm_cases[] = {
    {"\x1b[A\x1b[B\x1b[C\x1b[D", "224/72 224/80 224/77 224/75", "arrows: E0, as the grey block gives"},
    {"\x1b[H\x1b[F", "224/71 224/79", "Home, End"},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "224/82 224/83 224/73 224/81", "Insert, Delete, PgUp, PgDn"},
    {"\x1b[E", "0/76", "keypad 5 without Num Lock"},
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", "0/59 0/60 0/61 0/62", "F1-F4"},
    {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "0/63 0/64 0/65 0/66 0/67 0/68", "F5-F10"},
    {"\x1b[23~\x1b[24~", "0/133 0/134", "F11, F12"},
    {"\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S", "0/84 0/85 0/86 0/87", "Shift+F1-F4 (Shift+F3 is not a cursor report)"},
    {"\x1b[15;2~\x1b[21;2~", "0/88 0/93", "Shift+F5, Shift+F10"},
    {"\x1b[23;2~\x1b[24;2~", "0/135 0/136", "Shift+F11, Shift+F12"},
    {"\x1b[1;5P\x1b[1;5R\x1b[15;5~\x1b[21;5~", "0/94 0/96 0/98 0/103", "Ctrl+F1, F3, F5, F10"},
    {"\x1b[23;5~\x1b[24;5~", "0/137 0/138", "Ctrl+F11, Ctrl+F12"},
    {"\x1b[1;3P\x1b[1;3S\x1b[21;3~", "0/104 0/107 0/113", "Alt+F1, F4, F10"},
    {"\x1b[23;3~\x1b[24;3~", "0/139 0/140", "Alt+F11, Alt+F12"},
    {"\x1b[1;6P\x1b[1;7P\x1b[1;8P", "0/94 0/104 0/104", "Ctrl+Shift is Ctrl; with Alt it is Alt"},
    {"\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B", "224/115 224/116 224/141 224/145", "Ctrl+arrows"},
    {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", "224/119 224/117 224/132 224/118", "Ctrl+Home, End, PgUp, PgDn"},
    {"\x1b[2;5~\x1b[3;5~", "224/146 224/147", "Ctrl+Insert, Ctrl+Delete"},
    {"\x1b[1;2A\x1b[1;2H\x1b[3;2~", "224/72 224/71 224/83", "Shift with the cursor block changes nothing"},
    {"\x1b[1;3A\x1b[1;3D\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[3;3~", "0/152 0/155 0/151 0/159 0/153 0/163",
     "Alt with the cursor block"},
    {"\x1b[1;6D\x1b[1;7D", "224/115 0/155", "Ctrl+Shift+Left is Ctrl+Left; Ctrl+Alt+Left is Alt+Left"},
    {"\x1b[Z", "0/15", "Shift+Tab"},
    {"\x1b[27;5;13~\x1b[27;2;9~\x1b[27;5;99~", "10/28 0/15 3/46", "modifyOtherKeys: Ctrl+Enter, Shift+Tab, Ctrl+C"},
    {"\x1b[99;5u\x1b[13;5u", "3/46 10/28", "the CSI u form of the same"},
};

// The number after the semicolon is one more than the sum of Shift 1, Alt 2 and Ctrl 4. So
// \x1b[1;5D is 1 + 4, Ctrl+Left, 224/115, while \x1b[1;7D is 1 + 2 + 4, Ctrl and Alt together,
// where Alt wins and gives 0/155.
TEST(KeyDecoder, XtermNormalCursorMode) { check_cases(xterm_cases); }

// A keypad letter after ESC O is the key's character plus 64: p is 112 and gives 48, the digit 0;
// j is 106 and gives 42, the *; M is 77 and gives 13. Keypad Enter and / have 224 as their scan
// code, which tells them from the same characters on the main keys.
constexpr DecoderCase xterm_application_cases[] = {
    {"\x1bOA\x1bOB\x1bOC\x1bOD", "224/72 224/80 224/77 224/75", "arrows"},
    {"\x1bOH\x1bOF\x1bOE", "224/71 224/79 0/76", "Home, End, keypad 5"},
    {"\x1b[1;5D\x1b[1;3A", "224/115 0/152", "with modifiers xterm sends the CSI form"},
    {"\x1bO5P\x1bO2S", "0/94 0/87", "old terminals put the modifier after SS3"},
    {"\x1bOp\x1bOq\x1bOw\x1bOy\x1bOn", "48/82 49/79 55/71 57/73 46/83", "application keypad digits"},
    {"\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo", "13/224 42/55 43/78 45/74 47/224", "keypad Enter * + - /"},
    {"\x1bOz", "", "unknown SS3 key: dropped"},
};

// An empty expected text means no output at all: for \x1bOz the z must go with its prefix and not
// turn up as a typed letter.
TEST(KeyDecoder, XtermApplicationCursorMode) { check_cases(xterm_application_cases); }

// F13 to F20 stand for Shift with the key ten lower. The numbers before ~ skip 27 and 30 while the
// scan codes run on, so one subtraction cannot turn one into the other: 26 gives 87 and 28 gives
// 88.
constexpr DecoderCase linux_console_cases[] = {
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "0/59 0/60 0/61 0/62 0/63", "F1-F5"},
    {"\x1b[17~\x1b[21~\x1b[23~\x1b[24~", "0/64 0/68 0/133 0/134", "F6, F10, F11, F12"},
    {"\x1b[1~\x1b[4~", "224/71 224/79", "Home, End"},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "224/82 224/83 224/73 224/81", "Insert, Delete, PgUp, PgDn"},
    {"\x1b[A\x1b[D", "224/72 224/75", "Up; Left (Ctrl+Left sends the same: the plain key)"},
    {"\x1b[G", "0/76", "keypad 5"},
    {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~", "0/86 0/87 0/88 0/89 0/90 0/93",
     "Shift+F3-F10 come as F13-F20"},
    {"\x1b\x1b[[A\x1b\x1b[[E", "0/104 0/108", "Alt+F1 and Alt+F5 with the Esc prefix"},
};

// These tests do not tell the decoder which terminal is talking, so all the tables must hold at
// once. \x1b[25~ is Shift+F3 here and in the rxvt cases, and a change made for one terminal has to
// pass the others.
TEST(KeyDecoder, LinuxConsole) { check_cases(linux_console_cases); }

// The last character carries the modifier: ~ none, $ Shift, ^ Ctrl, @ both, so 11^ is Ctrl+F1,
// 0/94. Arrows use small letters instead, after ESC [ for Shift and after ESC O for Ctrl. A $ also
// occurs inside mode reports such as \x1b[4;2$y, where it does not end the sequence, so the
// character alone does not settle which form it is.
constexpr DecoderCase rxvt_cases[] = {
    {"\x1b[7~\x1b[8~", "224/71 224/79", "Home, End"},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "0/59 0/60 0/61 0/62", "F1-F4"},
    {"\x1b[25~\x1b[34~", "0/86 0/93", "Shift+F3, Shift+F10 (as F13, F20)"},
    {"\x1b[23$\x1b[24$", "0/135 0/136", "Shift+F11, Shift+F12"},
    {"\x1b[11^\x1b[21^\x1b[24^", "0/94 0/103 0/138", "Ctrl+F1, F10, F12"},
    {"\x1b[11@", "0/94", "Ctrl+Shift+F1 is Ctrl+F1"},
    {"\x1b[7^\x1b[8^\x1b[5^\x1b[6^", "224/119 224/117 224/132 224/118", "Ctrl+Home, End, PgUp, PgDn"},
    {"\x1b[7$\x1b[2$\x1b[3$", "224/71 224/82 224/83", "Shift+Home, Insert, Delete"},
    {"\x1bOd\x1bOc\x1bOa\x1bOb", "224/115 224/116 224/141 224/145", "Ctrl+arrows"},
    {"\x1b[a\x1b[d", "224/72 224/75", "Shift+arrows"},
    {"\x1b\x1b[A\x1b\x1b[11~\x1b\x1b[7~", "0/152 0/104 0/151", "Alt by an Esc before the sequence"},
    {"\x1b[2$x", "224/82 120/45", "the $ ends the sequence: what follows is a key"},
};

// Two Esc bytes in a row are open until more is known: followed by [A they are Alt+Up, 0/152, but
// with nothing after them they are two Esc keys, as the common cases require.
TEST(KeyDecoder, Rxvt) { check_cases(rxvt_cases); }

// What programs inside tmux 3.3a see.
constexpr DecoderCase tmux_cases[] = {
    {"\x1b[1~\x1b[4~", "224/71 224/79", "Home, End in both cursor modes"},
    {"\x1bOD\x1b[D", "224/75 224/75", "Left in application and normal mode"},
    {"\x1b[1;5D\x1b[1;5C", "224/115 224/116", "Ctrl+arrows"},
    {"\x1b[1;5H\x1b[1;5F\x1b[6;5~", "224/119 224/117 224/118", "Ctrl+Home, End, PgDn"},
    {"\x1bOP\x1b[1;2P\x1b[1;5P\x1b[1;3P", "0/59 0/84 0/94 0/104", "F1 and its Shift, Ctrl, Alt forms"},
    {"\x1b[1;3A\x1b"
     "a",
     "0/152 0/30", "Alt+Up, Alt+a"},
    {"\x1b[27;5;13~\x1b[13;5u", "10/28 10/28", "extended keys: Ctrl+Enter in both formats"},
};

// The two extended formats hold the same numbers in opposite order: 27;5;13~ has the modifier and
// then the code, 13;5u the code and then the modifier. Either way 13 with Ctrl is 10/28.
TEST(KeyDecoder, Tmux) { check_cases(tmux_cases); }

// The progressive keyboard protocol with flags 1|2|8|16: every key is an escape code.
constexpr DecoderCase protocol_cases[] = {
    {"\x1b[97u\x1b[97;;97u", "97/30 97/30", "a, without and with its text"},
    {"\x1b[97;2;65u\x1b[97;65;65u", "65/30 65/30", "A with Shift and with Caps Lock"},
    {"\x1b[97;2u\x1b[97;65u\x1b[97;66u", "65/30 65/30 97/30", "no text: Shift or Caps Lock, not both"},
    {"\x1b[49;2;33u\x1b[49;2u", "33/2 33/2", "Shift+1 with and without its text"},
    {"\x1b[99;5u\x1b[99;6u", "3/46 3/46", "Ctrl+C, Ctrl+Shift+C"},
    {"\x1b[97;3u\x1b[49;3u\x1b[97;7u", "0/30 0/120 0/30", "Alt+a, Alt+1, Ctrl+Alt+a"},
    {"\x1b[49;5u\x1b[50;5u", "unstored 0/3", "Ctrl+1 has no code; Ctrl+2 is 0, 3"},
    {"\x1b[13u\x1b[13;2u\x1b[13;5u\x1b[13;3u", "13/28 13/28 10/28 0/28", "Enter, Shift, Ctrl, Alt"},
    {"\x1b[9u\x1b[9;2u\x1b[9;5u", "9/15 0/15 0/148", "Tab, Shift+Tab, Ctrl+Tab"},
    {"\x1b[127u\x1b[127;5u\x1b[127;3u", "8/14 127/14 0/14", "Backspace, Ctrl, Alt"},
    {"\x1b[27u\x1b[27;3u", "27/1 0/1", "Esc, Alt+Esc"},
    {"\x1b[32;;32u\x1b[32;5u", "32/57 32/57", "Space, Ctrl+Space"},
    {"\x1b[1092;;1092u\x1b[1092;2;1060u", "228/30 148/30", "ф and Ф from their text"},
    {"\x1b[1092u\x1b[1092;2u", "228/30 148/30", "ф and Ф without text"},
    {"\x1b[1089;5u\x1b[1092;3u", "3/46 0/30", "Ctrl+с is Ctrl+C, Alt+ф is Alt+A: by the key"},
    {"\x1b[0;;1092:1099u", "228/30 235/31", "text from an input method, no key"},
    {"\x1b[A\x1b[1;5D\x1b[1;3B", "224/72 224/115 0/160", "Up, Ctrl+Left, Alt+Down"},
    {"\x1b[H\x1b[F\x1b[1;5H\x1b[5~\x1b[6;5~\x1b[2~\x1b[3~", "224/71 224/79 224/119 224/73 224/118 224/82 224/83",
     "Home, End, Ctrl+Home, PgUp, Ctrl+PgDn, Insert, Delete"},
    {"\x1b[P\x1b[Q\x1b[13~\x1b[S\x1b[24~", "0/59 0/60 0/61 0/62 0/134", "F1-F4 (F3 as 13~), F12"},
    {"\x1b[13;2~\x1b[1;5P\x1b[24;3~", "0/86 0/94 0/140", "Shift+F3, Ctrl+F1, Alt+F12"},
    {"\x1b[97;1:2u\x1b[97;1:3u", "97/30", "a repeat is a press; a release is nothing"},
    {"\x1b[1;1:3A\x1b[5;1:3~\x1b[13;1:3~", "", "releases of Up, PgUp, F3"},
    {"\x1b[57441;2u\x1b[57447;2u\x1b[57442;5u", "shift_or_ctrl 0/42 shift_or_ctrl 0/42 shift_or_ctrl 0/29",
     "Shift and Ctrl alone"},
    {"\x1b[57443;3u\x1b[57453u", "alt_or_lock 0/56 alt_or_lock 0/56", "Alt and AltGr alone"},
    {"\x1b[57358;65u\x1b[57360;129u\x1b[57359u", "alt_or_lock 0/58 alt_or_lock 0/69 alt_or_lock 0/70",
     "the lock keys"},
    {"\x1b[57441;2:2u", "shift_or_ctrl 0/42", "Shift held down repeats"},
    {"\x1b[57362;5u\x1b[57359;5u", "ctrl_break ctrl_break", "Ctrl+Pause and Ctrl+Scroll Lock are Ctrl+Break"},
    {"\x1b[57360;5u\x1b[57362u", "ctrl_num_lock ctrl_num_lock", "Ctrl+Num Lock, and Pause which sends it"},
    {"\x1b[57360;7u", "alt_or_lock 0/69", "Ctrl+Alt+Num Lock is no pause"},
    {"\x1b[57361;5u\x1b[57361u", "ctrl_print_screen 0/114 unstored", "Ctrl+PrtSc; PrtSc alone stores nothing"},
    {"\x1b[57411;5u\x1b[57411u", "ctrl_print_screen 0/150 42/55", "Ctrl+keypad * also asks for printer echo"},
    {"\x1b[57417u\x1b[57419;5u\x1b[57423;3u", "0/75 0/141 unstored",
     "keypad Left, Ctrl+Up; Alt with the keypad builds a code, stores nothing"},
    {"\x1b[57403;129;52u\x1b[57399;129u\x1b[57409;129u", "52/75 48/82 46/83", "keypad 4, 0 and . with Num Lock"},
    {"\x1b[57417;2u\x1b[57417;130u", "52/75 0/75", "Shift+keypad Left: 4 without Num Lock, Left with it"},
    {"\x1b[57414u\x1b[57414;5u\x1b[57410u\x1b[57412u\x1b[57413;5u", "13/224 10/224 47/224 45/74 0/144",
     "keypad Enter, Ctrl+Enter, /, -, Ctrl++"},
    {"\x1b[57427u\x1b[E", "0/76 0/76", "keypad 5 (Begin) in both forms"},
    {"\x1b[57444;9u\x1b[97;9u", "unstored 97/30", "the Windows key goes down but stores nothing"},
    {"\x1b[57376u\x1b[57428u", "", "F13 and media keys: no PC key"},
    {"abc", "97/30 98/48 99/46", "pasted text comes as plain bytes"},
};

// Fields are the key's code, then modifiers:event, then text. Caps Lock adds 64 and Num Lock 128,
// so 66 is 1 + 1 + 64, Shift and Caps Lock cancelling out to a small a, and 130 is 1 + 1 + 128,
// Shift turning keypad 4 back into Left, 0/75. Event 2 is a repeat and counts as a press; event 3
// is a release. An expected "unstored" is still an output, a press without a code, while a release
// gives no output.
TEST(KeyDecoder, ProgressiveKeyboardProtocol) { check_cases(protocol_cases, true); }

// Some replies share their shape with keys. A modifier field for F3 is one plus a sum of the bits
// 1, 2, 4 and 8, so 2 to 16: \x1b[1;2R is Shift+F3, and \x1b[1;40R can only be a position. An Esc
// before a reply stays a key of its own, where before \x1b[A it would mean Alt.
constexpr DecoderCase reply_cases[] = {
    {"\x1b[?27u\x1b[?0u", "flags 27 flags 0", "keyboard protocol flags"},
    {"\x1b[?62;22c\x1b[?1;2c\x1b[?6c", "attributes 62 attributes 1 attributes 6", "primary device attributes"},
    {"\x1bP1$r2 q\x1b\\\x1bP1$r4 q\x1b\\", "cursor style 2 cursor style 4", "DECRQSS for the cursor style"},
    {"\x1bP0$r6 q\x1b\\", "cursor style 6", "old xterm puts 0 for valid"},
    {"\x1bP0$r\x1b\\", "", "not understood: nothing"},
    {"\x1bP1+r544e\x1b\\", "", "other reports are dropped"},
    {"\x1b[?2026;2$y\x1b[?2026;0$y\x1b[4;2$y", "mode 2026=2 mode 2026=0 mode 4=2", "mode reports"},
    {"\x1b[12;40R\x1b[1;1R\x1b[1;40R\x1b[?3;5R", "position 12,40 position 1,1 position 1,40 position 3,5",
     "cursor position; on row 1 only columns 2-16 are taken for F3 with modifiers"},
    {"\x1b[>1;95;0c", "", "secondary attributes: nothing"},
    {"\x1b]11;rgb:0000/0000/0000\x07\x1b]10;rgb:ff/ff/ff\x1b\\", "", "colour reports"},
    {"a\x1b[?27ub\x1b[?62;22cc", "97/30 flags 27 98/48 attributes 62 99/46", "replies among keys"},
    {"\x1b\x1b[?27u", "27/1 flags 27", "Esc typed just before a reply"},
};

// Replies have the same form whether or not the keyboard protocol is on, and the host may still
// have it off when the flags reply arrives, so both settings must give the same results.
TEST(KeyDecoder, TerminalRepliesAreNotKeys) {
    check_cases(reply_cases);
    check_cases(reply_cases, true);
}

// Inside the markers LF is Enter, 13/28; outside it is Ctrl+J, 10/36. CR LF counts once even when
// a read ends between the two, so the CR has to be remembered from one feed to the next.
constexpr DecoderCase paste_cases[] = {
    {"\x1b[200~ab\rc\x1b[201~", "97/30 98/48 13/28 99/46", "the markers are swallowed"},
    {"\x1b[200~1\n2\r\n3\x1b[201~", "49/2 13/28 50/3 13/28 51/4", "pasted line ends are Enter, CR LF once"},
    {"\x1b[200~\xd0\xb0\x1b[201~\n", "160/33 10/36", "after the paste LF is Ctrl+J again"},
};

TEST(KeyDecoder, BracketedPasteArrivesAsTypedKeys) { check_cases(paste_cases); }

// Where a letter such as a follows a hex escape, the literal is split in two, because the escape
// would otherwise take the letter as another hex digit. Limits are tried just past their edge:
// 1114112 is one above the last Unicode code point and 55296 is the first surrogate. The twenty
// nines do not fit in 64 bits, yet the key must still come out as Up.
constexpr DecoderCase garbage_cases[] = {
    {"\x1b[999z"
     "a",
     "97/30", "unknown sequence dropped whole"},
    {"\x1b[1;5", "", "truncated sequence: dropped at its deadline"},
    {"\x1b[1;5\ra", "13/28 97/30", "cut short by Enter: the rest are keys"},
    {"\x1b[12\x1b[A", "224/72", "cut short by the next sequence"},
    {"\x1b[<0;10;5M\x1b[<0;10;5m", "", "mouse reports"},
    {"\x1b[M !!a", "97/30", "old-style mouse report: three bytes of its own"},
    {"\x1b[I\x1b[O", "", "focus reports"},
    {"\x1b[99999999999999999999A", "224/72", "a huge number"},
    {"\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;A", "224/72", "more fields than kept"},
    {"\x1b[1:2:3:4:5:6:7;1:1:1:1:1:1u", "1/30", "more sub-fields than kept"},
    {"\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13c", "attributes 1", "a long reply"},
    {"\x1b[1?5A", "", "misplaced private marker"},
    {"\x1b[1;2$$y", "", "two intermediates"},
    {"\xff\xfe\x80"
     "a",
     "97/30", "bytes that are not UTF-8"},
    {"\xd0"
     "a",
     "97/30", "a UTF-8 letter cut short"},
    {"\xe2\x82", "", "a UTF-8 letter cut short at the end"},
    {"\xed\xa0\x80\xc0\xaf\xf8", "", "surrogate, overlong and impossible UTF-8"},
    {"\x1bP1$r", "", "unterminated report: dropped at its deadline"},
    {"\x1bP1$r2 q\x1b[A", "224/72", "report cut short by a key"},
    {"\x1b]0;title\x18x", "120/45", "CAN cancels a report"},
    {"\x1b\x1b\x1b[A", "27/1 0/152", "Esc, then Alt+Up"},
    {"\x1b\x1bx", "27/1 0/45", "Esc, then Alt+x"},
    {"\x1b\x80", "27/1", "Esc and a stray byte"},
    {"\x1b[[Z", "", "Linux F-key form with an unknown letter"},
    {"\x1b[u\x1b[0u", "", "keyboard protocol sequence without a key"},
    {"\x1b[1114112u\x1b[55296;;55296u", "", "code points beyond Unicode"},
};

// What matters is as much what survives as what is dropped: the a after \x1b[999z must come out as
// 97/30, so a bad sequence may not take the following key with it. The protocol setting must make
// no difference, even to the Esc prefix for Alt.
TEST(KeyDecoder, GarbageIsDroppedAndDecodingGoesOn) {
    check_cases(garbage_cases);
    check_cases(garbage_cases, true);
}

TEST(KeyDecoder, LoneEscapeWaitsItsDeadline) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("\x1b", 1000, out);
    // Starting at 1000 rather than 0 shows that the deadline is a point on the caller's clock and
    // not a length of time.
    EXPECT_EQ(decoder.deadline(), 1000 + KeyDecoder::lone_escape_ms);
    // One millisecond short must do nothing and keep the Esc pending; the deadline itself already
    // counts as over, as the next call shows.
    decoder.expire(1000 + KeyDecoder::lone_escape_ms - 1, out);
    EXPECT_EQ(describe(out), "") << "too early";
    decoder.expire(1000 + KeyDecoder::lone_escape_ms, out);
    EXPECT_EQ(describe(out), "27/1");
    EXPECT_FALSE(decoder.deadline());
}

// ESCDELAY: on a slow link Esc and the rest of a sequence arrive apart.
TEST(KeyDecoder, TheLoneEscapeWaitCanBeSet) {
    // The constructor's argument replaces the default wait for a lone Esc.
    KeyDecoder slow(500);
    std::vector<DecodedInput> out;
    slow.feed("\x1b", 0, out);
    EXPECT_EQ(slow.deadline(), 500);
    // 200 ms is inside the 500 ms wait, so the Esc and the [D still make one sequence.
    slow.feed("[D", 200, out);
    EXPECT_EQ(describe(out), "224/75") << "one Left key";
    out.clear();
    // A sequence once begun waits at least as long as a lone Esc.
    KeyDecoder slower(3000);
    // This deadline is the longer of the two waits. With sequence_ms alone, receiving the [ would
    // shorten the time left to a sequence on a slow link.
    slower.feed("\x1b[", 0, out);
    EXPECT_EQ(slower.deadline(), 3000);
}

TEST(KeyDecoder, EscapeThenKeyInTimeIsAlt) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    // The second read comes 10 ms later, before the wait is over, so the Esc turns into Alt and
    // the character becomes 0: 0/45 instead of 120/45.
    decoder.feed("\x1b", 0, out);
    decoder.feed("x", 10, out);
    EXPECT_EQ(describe(out), "0/45");
}

TEST(KeyDecoder, EscapeThenKeyTooLateAreTwoKeys) {
    // The caller did not call expire in time: bytes after the deadline do not join.
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    decoder.feed("\x1b", 0, out);
    // The x arrives exactly at the deadline, which is already too late. So feed has to settle
    // overdue bytes before it looks at the new ones, and the Esc comes out ahead of the x.
    decoder.feed("x", KeyDecoder::lone_escape_ms, out);
    EXPECT_EQ(describe(out), "27/1 120/45");
}

TEST(KeyDecoder, BegunSequenceWaitsLonger) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    decoder.feed("\x1b[", 0, out);
    // Once [ has followed, the input is no longer a lone Esc and gets the longer wait.
    EXPECT_EQ(decoder.deadline(), KeyDecoder::sequence_ms);
    decoder.expire(500, out);
    decoder.feed("1;5", 500, out);
    // If each read renewed the deadline, a slow trickle of bytes could keep a sequence pending
    // without end.
    EXPECT_EQ(decoder.deadline(), KeyDecoder::sequence_ms) << "measured from the sequence's start";
    // 900 ms is still in time, so the three reads join into \x1b[1;5D, Ctrl+Left.
    decoder.feed("D", 900, out);
    EXPECT_EQ(describe(out), "224/115");

    out.clear();
    decoder.feed("\x1b[1;5", 2000, out);
    // Unlike a lone Esc, an unfinished sequence with parameters leaves no key behind when it
    // expires, so the D that follows is a plain capital, 68/32.
    decoder.expire(2000 + KeyDecoder::sequence_ms, out);
    decoder.feed("D", 3001, out);
    EXPECT_EQ(describe(out), "68/32") << "the late end is a key of its own";
}

TEST(KeyDecoder, WithTheProtocolALoneEscapeIsASlowSequence) {
    KeyDecoder decoder;
    decoder.set_keyboard_protocol(true);
    std::vector<DecodedInput> out;
    decoder.feed("\x1b", 0, out);
    // With the protocol on, the Esc key itself arrives as \x1b[27u, so a bare \x1b is most likely
    // the start of a sequence and is given the longer wait.
    EXPECT_EQ(decoder.deadline(), KeyDecoder::sequence_ms);
    decoder.feed("[27u", 200, out);
    EXPECT_EQ(describe(out), "27/1");
    decoder.feed("\x1b", 300, out);
    // When nothing follows, the Esc is delivered late rather than lost. The vector was not
    // cleared, so the text shows this key after the first.
    decoder.expire(300 + KeyDecoder::sequence_ms, out);
    EXPECT_EQ(describe(out), "27/1 27/1") << "a legacy Esc that came before the protocol took hold";
}

TEST(KeyDecoder, CyrillicLetterSplitAcrossReads) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    decoder.feed("\xd0", 0, out);
    // Half a letter counts as pending input too. Only the presence of a deadline is checked here,
    // not its value.
    EXPECT_TRUE(decoder.deadline());
    // This read ends one letter and begins the next: \xd0\xaf is Я, 159, and \xd1 waits for \x8f
    // to make я, 239. The finished letter must not clear the byte that now waits.
    decoder.feed("\xaf\xd1", 30, out);
    decoder.feed("\x8f", 60, out);
    EXPECT_EQ(describe(out), "159/44 239/44");
    EXPECT_FALSE(decoder.deadline());
}

}  // namespace
}  // namespace kx590::test
