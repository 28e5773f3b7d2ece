/*
 * Builds the menu table from text records, draws it and turns key presses into a choice. The table
 * must be loaded before drawing, because the entry count, not the size of the table, bounds the
 * loops. Each key handled leads to a full redraw, and the selection stays in MenuState, where the
 * caller finds the entry to convert.
 */
#include "converter/menu.hpp"

#include "converter/statements.hpp"
#include "converter/texts.hpp"

namespace kx590 {
namespace {

// The numbers of a record are plain whole numbers.
float read_number(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    float value = 0;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
        value = value * 10 + static_cast<float>(rest.front() - '0');
        rest.remove_prefix(1);
    }
    // Taking the comma along leaves the view at the next field: from "5, 20" the first call gives
    // 5 and the second 20. A field without digits gives 0.
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    return value;
}

// Rounded to the nearest, halves away from zero, as lround rounds; the menu's numbers are small.
int whole(float value) {
    // The cast cuts towards zero and the remainder keeps its sign: 2.5 gives 2 + 1 = 3, and -2.5
    // gives -2 - 1 = -3.
    const auto whole = static_cast<int>(value);
    const float rest = value - static_cast<float>(whole);
    return whole + (rest >= 0.5f) - (rest <= -0.5f);
}

}  // namespace

void draw_menu(RunContext& run, const MenuState& menu) {
    Console& console = run.console;
    for (int i = 1; i <= whole(menu.entry_count); ++i) {
        const MenuEntry& entry = menu.entries[static_cast<std::size_t>(i - 1)];
        at(run, Statement::menu_entry);
        // The bar is only a change of colours, so redrawing all labels also restores the one it
        // has left.
        console.set_color(static_cast<float>(i) == menu.selection ? menu.highlight : menu.normal);
        console.locate(whole(entry.row), whole(entry.column));
        console.print_line(entry.label);
    }
    at(run, Statement::menu_texts);
    const texts::TextSet& t = run.texts();
    console.locate(2, t.menu_title.column);
    console.set_color(menu.normal);
    console.print_line(t.menu_title.text);
    console.locate(3, t.menu_rule.column);
    console.set_color(menu.normal);
    console.print_line(t.menu_rule.text);
    console.locate(19, t.menu_hint.column);
    console.set_color(menu.normal);
    console.print_line(t.menu_hint.text);
}

MenuEntry read_menu_record(std::string_view record) {
    MenuEntry entry{};
    while (!record.empty() && record.front() == ' ') record.remove_prefix(1);
    if (!record.empty() && record.front() == '"') {
        record.remove_prefix(1);
        const auto close = record.find('"');
        entry.label = std::string(record.substr(0, close));
        // Without a closing quote the rest of the record becomes the label and nothing is left, so
        // row and column come out as 0. The npos test keeps close + 1 from wrapping to 0.
        record.remove_prefix(close == std::string_view::npos ? record.size() : close + 1);
    }
    if (!record.empty() && record.front() == ',') record.remove_prefix(1);
    entry.row = read_number(record);
    entry.column = read_number(record);
    return entry;
}

void load_menu_table(MenuState& menu, Language language) {
    const auto& records = texts::text_set(language).menu_records;
    // Clearing first lets a second load replace the entries instead of adding to them.
    menu.entries.clear();
    for (int i = 0; i < whole(menu.entry_count); ++i)
        menu.entries.push_back(read_menu_record(records[static_cast<std::size_t>(i)]));
}

MenuChoice run_menu(RunContext& run, MenuState& menu) {
    for (;;) {
        draw_menu(run, menu);
        KeyString key;
        at(run, Statement::menu_poll);
        do key = run.console.poll_key();
        while (key.empty());

        if (key == menu.left || key == menu.up) {
            // The selection stops at both ends and does not wrap, which keeps it a valid entry
            // number from 1 to the count.
            if (menu.selection > 1) menu.selection -= 1;
        } else if (key == menu.right || key == menu.down) {
            if (menu.selection < menu.entry_count) menu.selection += 1;
        } else if (key == menu.enter) {
            return MenuChoice::convert;
        } else if (key == KeyString::character('q') || key == KeyString::character('Q')) {
            return MenuChoice::quit;
        }
    }
}

}  // namespace kx590
