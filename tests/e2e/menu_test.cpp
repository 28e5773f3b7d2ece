// The menu driven with a real terminal's key encodings: the bar moves and stops at the ends,
// other keys only redraw, and only the Latin q leaves.
#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

// The row of the label the bar stands on, or 0.
int lit_row(const PtyTerminal& terminal) {
    for (int row = 5; row <= 16; ++row)
        if (terminal.cell(row, 11).background == 7) return row;
    return 0;
}

// Sends a key and waits until the bar stands on `row`; false when it does not get there.
bool bar_after(PtyTerminal& terminal, const std::function<void()>& send, int row) {
    send();
    return terminal.wait_until([&] { return lit_row(terminal) == row; });
}

// A key that changes nothing shows nothing: a Down after it must move the bar exactly one row,
// and an Up bring it back, or the key moved the bar or ended the menu.
bool changes_nothing(PtyTerminal& terminal, const std::function<void()>& send) {
    const int row = lit_row(terminal);
    send();
    return bar_after(terminal, [&] { terminal.key(VTERM_KEY_DOWN); }, row + 1) &&
           bar_after(terminal, [&] { terminal.key(VTERM_KEY_UP); }, row);
}

TEST(Menu, KeysMoveTheBarWithoutWrappingAndOthersChangeNothing) {
    PtyTerminal terminal(program());
    reach_menu(terminal);
    ASSERT_EQ(lit_row(terminal), 5);

    EXPECT_TRUE(changes_nothing(terminal, [&] { terminal.key(VTERM_KEY_UP); })) << "Up at the first entry";
    EXPECT_TRUE(changes_nothing(terminal, [&] { terminal.key(VTERM_KEY_LEFT); })) << "Left at the first entry";
    EXPECT_TRUE(bar_after(terminal, [&] { terminal.key(VTERM_KEY_RIGHT); }, 6));
    for (int i = 0; i < 12; ++i) terminal.key(VTERM_KEY_DOWN);
    EXPECT_TRUE(bar_after(terminal, [] {}, 16));
    terminal.key(VTERM_KEY_DOWN);  // at the last entry: nothing
    EXPECT_TRUE(bar_after(terminal, [&] { terminal.key(VTERM_KEY_UP); }, 15)) << "Down went past the last entry";
    ASSERT_TRUE(bar_after(terminal, [&] { for (int i = 0; i < 5; ++i) terminal.key(VTERM_KEY_UP); }, 10));

    // Keys that are no menu command: the menu is drawn again, the bar stays.
    const std::pair<const char*, std::function<void()>> others[] = {
        {"F1", [&] { terminal.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))); }},
        {"Home", [&] { terminal.key(VTERM_KEY_HOME); }},
        {"Delete", [&] { terminal.key(VTERM_KEY_DEL); }},
        {"Ctrl+C", [&] { terminal.send("\x03"); }},
        {"Cyrillic й on the q key", [&] { terminal.type("й"); }},
        {"Cyrillic Й", [&] { terminal.type("Й"); }},
        // Esc with a key right behind it would be Alt and that key: a human's pause follows.
        {"Esc", [&] { terminal.key(VTERM_KEY_ESCAPE), terminal.settle(100ms); }},
    };
    for (const auto& [name, send] : others) EXPECT_TRUE(changes_nothing(terminal, send)) << name;

    terminal.type("Q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

TEST(Menu, CtrlBreakFromTheKeyboardProtocolOnlyRedraws) {
    PtyTerminal terminal(program());
    terminal.answer_keyboard_query(true);
    reach_menu(terminal);
    terminal.key(VTERM_KEY_DOWN);
    ASSERT_TRUE(terminal.wait_until([&] { return lit_row(terminal) == 6; })) << terminal.picture();
    // Ctrl+Pause, as the progressive keyboard protocol reports it.
    EXPECT_TRUE(changes_nothing(terminal, [&] { terminal.send("\x1b[57362;5u"); }));
    terminal.send("\x1b[113u");  // q
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

}  // namespace
}  // namespace kx590::test
