// How the screen model shows on a display that is not the PC's own, the one rule of every frame
// writer (the terminal's renderer, the Windows console's frame): the form each attribute takes on
// a monochrome display, and the notice of a display too small for the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace kx590 {

// A monochrome display has normal and reverse text (07h and 70h), and intensity and blink on top;
// black on black shows nothing. Every other attribute is normal text: no colour, no underline.
struct MonochromeForm {
    enum class Look : std::uint8_t { normal, reverse, hidden };
    Look look = Look::normal;
    bool bright = false;
    bool blink = false;

    friend bool operator==(const MonochromeForm&, const MonochromeForm&) = default;
};

constexpr MonochromeForm monochrome_form(std::uint8_t attribute) {
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    MonochromeForm form;
    if (foreground == 0 && background == 7) form.look = MonochromeForm::Look::reverse;
    if (foreground == 0 && background == 0) form.look = MonochromeForm::Look::hidden;
    form.bright = (attribute & 0x08) != 0;
    form.blink = (attribute & 0x80) != 0;
    return form;
}

// A display smaller than the model, its last row aside, shows on its own bottom row and in reverse
// video the size the model needs; the notice is no part of the model. A size of 0 is unknown.
bool needs_size_notice(int model_width, int model_height, ScreenSize display);
// The display's bottom row, from 1.
inline int size_notice_row(ScreenSize display) { return display.height; }
// The notice's text, the display's width of it: the long form where it fits, else the short one.
// `display_name` is what the user calls the display ("terminal", "console window").
std::string size_notice(int model_width, int model_height, ScreenSize display, std::string_view display_name);

}  // namespace kx590
