// The display rule's cases (console/display_rule), one table for every frame writer: the
// terminal's renderer (tests/terminal) and the Windows console's frame (tests/windows) each run
// them against what they draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/display_rule.hpp"

namespace kx590::test {

struct MonochromeCase {
    std::uint8_t attribute;
    MonochromeForm form;
    const char* why;
};

using Look = MonochromeForm::Look;
inline constexpr MonochromeCase monochrome_cases[] = {
    {0x07, {Look::normal, false, false}, "normal"},
    {0x70, {Look::reverse, false, false}, "the menu bar"},
    {0x01, {Look::normal, false, false}, "blue on black is plain: a monochrome display has no underline here"},
    {0x0F, {Look::normal, true, false}, "intensity"},
    {0x87, {Look::normal, false, true}, "blink"},
    {0xF8, {Look::reverse, true, true}, "reverse, intensity and blink together"},
    {0x00, {Look::hidden, false, false}, "black on black shows nothing"},
    {0x08, {Look::hidden, true, false}, "dark grey on black: nothing too"},
    {0x1E, {Look::normal, true, false}, "colours alone look normal"},
    {0x71, {Look::normal, false, false}, "reverse needs black on grey"},
};

// The 80 x 25 model on displays of these sizes; `text` names the display as `@`.
struct NoticeCase {
    ScreenSize display;
    bool shown;
    std::string_view text;
};

inline constexpr NoticeCase notice_cases[] = {
    {{80, 25}, false, ""},
    {{80, 24}, false, ""},  // only the model's last row is cut
    {{100, 40}, false, ""},
    {{79, 24}, true, "KX590 needs a @ of 80 x 24 or larger; this one is 79 x 24"},
    {{80, 23}, true, "KX590 needs a @ of 80 x 24 or larger; this one is 80 x 23"},
    {{30, 10}, true, "Needs 80 x 24, is 30 x 10"},  // the long form does not fit
    {{12, 3}, true, "Needs 80 x 24, is 12 x 3"},    // cut at the display's width
};

// The bottom row a case's display shows: the text with the display's name, blank to the width.
inline std::string notice_row(const NoticeCase& c, std::string_view display_name) {
    std::string row;
    for (const char ch : c.text) {
        if (ch == '@')
            row += display_name;
        else
            row += ch;
    }
    row.resize(static_cast<std::size_t>(c.display.width), ' ');
    return row;
}

}  // namespace kx590::test
