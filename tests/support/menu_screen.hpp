// The converter's menu drawn onto a screen as the program draws it, from its own table and
// texts: for renderer tests and benchmarks that need a real menu screen without a run.
#pragma once

#include <vector>

#include "console/text_screen.hpp"
#include "converter/menu.hpp"
#include "converter/texts.hpp"

namespace kx590::test {

inline const std::vector<MenuEntry>& menu_entries() {
    static const std::vector<MenuEntry> entries = [] {
        MenuState menu;
        load_menu_table(menu);
        return menu.entries;
    }();
    return entries;
}

// Everything drawn over what is there, the bar on entry `selection`.
inline void draw_menu_screen(TextScreen& s, int selection) {
    const auto& entries = menu_entries();
    for (int i = 1; i <= static_cast<int>(entries.size()); ++i) {
        const MenuEntry& e = entries[static_cast<std::size_t>(i - 1)];
        s.set_color(i == selection ? ColorPair{0, 7} : ColorPair{7, 0});
        s.locate(static_cast<int>(e.row), static_cast<int>(e.column));
        s.print_line(e.label);
    }
    s.set_color(7, 0);
    s.locate(2, 26);
    s.print_line(texts::menu_title);
    s.locate(3, 26);
    s.print_line(texts::menu_rule);
    s.locate(19, 27);
    s.print_line(texts::menu_hint);
}

}  // namespace kx590::test
