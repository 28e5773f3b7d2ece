/*
 * Turns a key going down, with the modifiers held, into the KeyPress to store, and finds in the
 * other direction which key types a character. bios_key sends grey keys to grey_key, settles shift
 * and lock keys itself, then picks main_key, function_key_code or keypad_key by make-code range.
 * Those three test Alt before Ctrl, so Ctrl+Alt+F1 gives the Alt code 104. layout_make answers
 * ASCII from an index built out of main_keys, so editing a row there changes both directions.
 * Nothing is remembered between calls: the held keys arrive in mods each time.
 */
#include "console/pc_scan_codes.hpp"

#include <array>

namespace kx590 {
namespace {

// Ctrl codes: a character stored with the key's scan code, or char 0 with another scan code.
constexpr std::int16_t no_code = -1;
// Bit 0x100 marks the value as a scan code to go with character 0. Characters stay below it, so
// one field can hold both kinds: extended(3) is 0x103, which main_key stores as character 0, scan
// code 3.
constexpr std::int16_t extended(int scan) { return static_cast<std::int16_t>(0x100 | scan); }

// A row with alt_scan 0 gives ignored_key under Alt; Space is the exception, handled in main_key.
struct MainKey {
    std::uint8_t base = 0;
    std::uint8_t shifted = 0;
    std::int16_t ctrl = no_code;
    std::uint8_t alt_scan = 0;  // Alt gives char 0 and this scan code
};

// The control code is the letter's place in the alphabet, so 'c' gives 3, and the make code
// doubles as the Alt scan code. c must be lower case, or all three character columns come out
// wrong.
constexpr MainKey letter(char c, std::uint8_t make) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c - 'a' + 'A'),
            static_cast<std::int16_t>(c - 'a' + 1), make};
}

// The typewriter block by make code, US layout, enhanced keyboard services.
constexpr std::array<MainKey, 58> main_keys = {{
    {},                              // 0
    {27, 27, 27, 1},                 // Esc
    {'1', '!', no_code, 120},        // Alt+digits are 120-131, not the digits' scan codes
    {'2', '@', extended(3), 121},    // Ctrl+2 is NUL
    {'3', '#', no_code, 122},
    {'4', '$', no_code, 123},
    {'5', '%', no_code, 124},
    {'6', '^', 30, 125},
    {'7', '&', no_code, 126},
    {'8', '*', no_code, 127},
    {'9', '(', no_code, 128},
    {'0', ')', no_code, 129},
    {'-', '_', 31, 130},
    {'=', '+', no_code, 131},
    {8, 8, 127, 14},                 // Backspace
    {9, 0, extended(148), 165},      // Tab; Shift+Tab is 0, 15
    letter('q', 16), letter('w', 17), letter('e', 18), letter('r', 19), letter('t', 20),
    letter('y', 21), letter('u', 22), letter('i', 23), letter('o', 24), letter('p', 25),
    {'[', '{', 27, 26},
    {']', '}', 29, 27},
    {13, 13, 10, 28},                // Enter; Ctrl+Enter is LF
    {},                              // Ctrl
    letter('a', 30), letter('s', 31), letter('d', 32), letter('f', 33), letter('g', 34),
    letter('h', 35), letter('j', 36), letter('k', 37), letter('l', 38),
    {';', ':', no_code, 39},
    {'\'', '"', no_code, 40},
    {'`', '~', no_code, 41},
    {},                              // left Shift
    {'\\', '|', 28, 43},
    letter('z', 44), letter('x', 45), letter('c', 46), letter('v', 47), letter('b', 48),
    letter('n', 49), letter('m', 50),
    {',', '<', no_code, 51},
    {'.', '>', no_code, 52},
    {'/', '?', no_code, 53},
    {},                              // right Shift
    {},                              // keypad *
    {},                              // Alt
    {' ', ' ', 32, 0},               // Space: the same code with every shift key
}};

// The keypad from 7/Home (71) to ./Del (83), and the cursor block's codes for the same keys.
struct PadKey {
    // Also holds the characters of the minus, plus and point keys, which sit among the digits in
    // make-code order.
    std::uint8_t digit = 0;
    // Shared by the keypad and the cursor block; only the character stored beside it differs.
    std::uint8_t ctrl_scan = 0;
    std::uint8_t alt_scan = 0;  // the cursor block's Alt code; keypad digits with Alt give none
};

constexpr std::array<PadKey, 13> pad_keys = {{
    {'7', 119, 151}, {'8', 141, 152}, {'9', 132, 153}, {'-', 142, 74}, {'4', 115, 155},
    {'5', 143, 0},   {'6', 116, 157}, {'+', 144, 78},  {'1', 117, 159}, {'2', 145, 160},
    {'3', 118, 161}, {'0', 146, 162}, {'.', 147, 163},
}};

// Takes ints so that sums such as 84 + n need no cast at the call. Anything above 255 loses its
// upper bits, so a typed character has to fit one byte.
constexpr KeyPress stored(int character, int scan) {
    return {KeyKind::stored, static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}

bool is_letter(std::uint8_t base) { return base >= 'a' && base <= 'z'; }

// The layout's character in typed counts only without Alt and Ctrl, and then overrides the table,
// Shift and Caps Lock included.
KeyPress main_key(std::uint8_t make, PcModifiers mods, int typed) {
    const MainKey& key = main_keys[make];
    if (mods.alt) {
        if (make == pc_make::space) return stored(' ', make);
        return key.alt_scan ? stored(0, key.alt_scan) : ignored_key;
    }
    if (mods.ctrl) {
        // This test must come before the next one: -1 is not above 0xFF and would be stored as
        // character 255.
        if (key.ctrl == no_code) return ignored_key;
        return key.ctrl > 0xFF ? stored(0, key.ctrl & 0xFF) : stored(key.ctrl, make);
    }
    if (typed >= 0) return stored(typed, make);
    if (make == pc_make::tab && mods.shift) return stored(0, make);
    // Shift and Caps Lock cancel out on letters, so both together give 'a'. Other keys follow
    // Shift alone: Caps Lock leaves '2' as it is.
    const bool upper = is_letter(key.base) ? mods.shift != mods.caps_lock : mods.shift;
    return stored(upper ? key.shifted : key.base, make);
}

// Each shift state has its own run of scan codes in key order: Ctrl+F3 has n = 2 and stores 96.
// F11 and F12 use separate runs of two, so Shift+F12 stores 136.
KeyPress function_key_code(std::uint8_t make, PcModifiers mods) {
    if (make <= pc_make::f10) {
        const int n = make - pc_make::f1;
        if (mods.alt) return stored(0, 104 + n);
        if (mods.ctrl) return stored(0, 94 + n);
        if (mods.shift) return stored(0, 84 + n);
        return stored(0, make);
    }
    const int n = make - pc_make::f11;
    if (mods.alt) return stored(0, 139 + n);
    if (mods.ctrl) return stored(0, 137 + n);
    if (mods.shift) return stored(0, 135 + n);
    return stored(0, 133 + n);
}

KeyPress grey_key(std::uint8_t make, PcModifiers mods) {
    switch (make) {
    case pc_make::enter:
        if (mods.alt) return stored(0, 166);
        // Here E0 replaces the scan code and the character stays real, which tells this Enter from
        // the main one (scan code 28). The cursor block below does the reverse.
        return stored(mods.ctrl ? 10 : 13, 0xE0);
    case pc_make::slash:
        if (mods.alt) return stored(0, 164);
        if (mods.ctrl) return stored(0, 149);
        return stored('/', 0xE0);
    case pc_make::ctrl: return {KeyKind::shift_or_ctrl, 0, make};
    case pc_make::alt: return {KeyKind::alt_or_lock, 0, make};
    case pc_make::keypad_star:  // PrtSc
        if (mods.ctrl && !mods.alt) return {KeyKind::ctrl_print_screen, 0, 114};
        return ignored_key;
    case pc_make::num_lock:  // Pause sends Ctrl+Num Lock, and Break with Ctrl held
        if (mods.ctrl) return {KeyKind::ctrl_break, 0, 0};
        if (mods.alt) return {KeyKind::alt_or_lock, 0, make};
        return {KeyKind::ctrl_num_lock, 0, 0};
    case pc_make::scroll_lock: return {KeyKind::ctrl_break, 0, 0};
    default: break;
    }
    // Keeps the pad_keys index within 0 to 12 and drops the three keypad positions that the cursor
    // block has no key for.
    if (make < pc_make::home || make > pc_make::del || make == pc_make::keypad_minus ||
        make == pc_make::keypad_5 || make == pc_make::keypad_plus)
        return ignored_key;
    // The cursor block: E0 in place of the character tells it from the keypad.
    const PadKey& key = pad_keys[make - pc_make::home];
    if (mods.alt) return stored(0, key.alt_scan);
    return stored(0xE0, mods.ctrl ? key.ctrl_scan : make);
}

KeyPress keypad_key(std::uint8_t make, PcModifiers mods, bool keypad_digit) {
    if (make == pc_make::keypad_star) {
        if (mods.alt) return stored(0, make);
        if (mods.ctrl) return {KeyKind::ctrl_print_screen, 0, 150};
        return stored('*', make);
    }
    // The star key has returned by now; its make code 55 lies below home (71) and would index
    // before the table.
    const PadKey& key = pad_keys[make - pc_make::home];
    if (make == pc_make::keypad_minus || make == pc_make::keypad_plus) {
        if (mods.alt) return stored(0, make);
        if (mods.ctrl) return stored(0, key.ctrl_scan);
        return stored(key.digit, make);
    }
    if (mods.alt) return ignored_key;
    if (mods.ctrl) return stored(0, key.ctrl_scan);
    // Num Lock changes only the character: key 71 stores '7' or 0, with scan code 71 both times.
    return keypad_digit ? stored(key.digit, make) : stored(0, make);
}

}  // namespace

// Grey keys go first because they reuse make codes: 53 is the main slash or, when grey, the
// keypad's. The switch must precede the range tests, since Ctrl, the Shifts, the keypad star and
// Alt lie within 1 to 57, where their main_keys rows are empty.
KeyPress bios_key(PcKey key, PcModifiers mods, int typed, bool keypad_digit) {
    const std::uint8_t make = key.make;
    if (key.grey) return grey_key(make, mods);
    switch (make) {
    case pc_make::ctrl:
    case pc_make::left_shift:
    case pc_make::right_shift: return {KeyKind::shift_or_ctrl, 0, make};
    case pc_make::alt:
    case pc_make::caps_lock: return {KeyKind::alt_or_lock, 0, make};
    case pc_make::num_lock:
        if (mods.ctrl && !mods.alt) return {KeyKind::ctrl_num_lock, 0, 0};
        return {KeyKind::alt_or_lock, 0, make};
    case pc_make::scroll_lock:  // Ctrl+Scroll Lock is Break
        if (mods.ctrl && !mods.alt) return {KeyKind::ctrl_break, 0, 0};
        return {KeyKind::alt_or_lock, 0, make};
    case pc_make::keypad_star: return keypad_key(make, mods, keypad_digit);
    default: break;
    }
    if (make >= 1 && make <= pc_make::space) return main_key(make, mods, typed);
    if ((make >= pc_make::f1 && make <= pc_make::f10) || make == pc_make::f11 || make == pc_make::f12)
        return function_key_code(make, mods);
    if (make >= pc_make::home && make <= pc_make::del) return keypad_key(make, mods, keypad_digit);
    return ignored_key;
}

namespace {

// Inverts main_keys at compile time: '1' and '!' both lead to make code 2. Control characters are
// left at 0, so Enter's 13 finds no key here.
constexpr std::array<std::uint8_t, 128> ascii_makes = [] {
    std::array<std::uint8_t, 128> makes{};
    for (std::size_t make = 1; make < main_keys.size(); ++make) {
        const MainKey& key = main_keys[make];
        if (key.base >= 0x20 && key.base < 0x7F) makes[key.base] = static_cast<std::uint8_t>(make);
        if (key.shifted >= 0x20 && key.shifted < 0x7F) makes[key.shifted] = static_cast<std::uint8_t>(make);
    }
    return makes;
}();

// а to я (U+0430-U+044F) on the standard Russian layout.
constexpr std::array<std::uint8_t, 32> russian_makes = {
    33, 51, 32, 22, 38, 20, 39, 25, 48, 16, 19, 37, 47, 21, 36, 34,  // а-п
    35, 46, 49, 18, 30, 26, 17, 45, 23, 24, 27, 31, 50, 40, 52, 44,  // р-я
};

}  // namespace

// Both cases of a letter give the same key, and whether Shift is needed is not reported. For
// example U+042F and U+044F both reach index 31, make code 44, the key of 'z'. The letters in the
// switch lie outside the two contiguous ranges, so the table cannot hold them.
std::uint8_t layout_make(char32_t c) {
    if (c < 0x80) return ascii_makes[c];
    if (c >= 0x410 && c <= 0x42F) return russian_makes[c - 0x410];
    if (c >= 0x430 && c <= 0x44F) return russian_makes[c - 0x430];
    switch (c) {
    case U'ё': case U'Ё': return 41;
    case U'є': case U'Є': return 40;
    case U'ї': case U'Ї': return 27;
    case U'і': case U'І': return 31;
    case U'ў': case U'Ў': return 24;
    case U'ґ': case U'Ґ': return 43;
    case U'№': return 4;
    default: return 0;
    }
}

}  // namespace kx590
