// The conversion menu: the twelve labels, the highlight bar on the selection, the arrow keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key_string.hpp"
#include "console/pc_keys.hpp"
#include "console/text_screen.hpp"
#include "converter/conversions.hpp"
#include "converter/run_context.hpp"

namespace kx590 {

struct MenuEntry {
    std::string label;
    float row;     // whole numbers held as singles, rounded when the cursor is placed
    float column;
};

// The menu's part of the program state, set up once at start and kept for the whole run.
struct MenuState {
    float entry_count = conversion_count;
    float selection = 1;  // 1 to the entry count; kept across conversions
    std::vector<MenuEntry> entries;
    ColorPair normal{7, 0};
    ColorPair highlight{0, 7};
    KeyString left = KeyString::extended(pc_scan::left);
    KeyString right = KeyString::extended(pc_scan::right);
    KeyString up = KeyString::extended(pc_scan::up);
    KeyString down = KeyString::extended(pc_scan::down);
    KeyString enter = KeyString::character(13);
};

// One text record: a blank, the label in double quotes, a comma, the row, a comma, a blank, the column.
MenuEntry read_menu_record(std::string_view record);

// Reads the twelve records of the language's set into the table, in order.
void load_menu_table(MenuState& menu, Language language);

// Draws every label, the bar on the selection, then the title, the rule and the hint, each
// over what the screen holds.
void draw_menu(RunContext& run, const MenuState& menu);

enum class MenuChoice { convert, quit };

// Draws the menu and handles keys until Enter (convert the selection) or q/Q (quit).
MenuChoice run_menu(RunContext& run, MenuState& menu);

}  // namespace kx590
