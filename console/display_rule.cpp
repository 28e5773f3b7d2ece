/*
 * Decides whether a display is too small for the screen model and words the one-row notice that
 * gives the needed size.
 */
#include "console/display_rule.hpp"

#include <algorithm>

namespace kx590 {

bool needs_size_notice(int model_width, int model_height, ScreenSize display) {
    // For an 80 x 25 model, 80 x 24 gets no notice but 79 x 25 does.
    return display.width > 0 && display.height > 0 &&
           (display.width < model_width || display.height < model_height - 1);
}

std::string size_notice(int model_width, int model_height, ScreenSize display, std::string_view display_name) {
    const auto size = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
    // The model's last row may be cut without a notice, so a row less is enough.
    const int needed_height = model_height - 1;
    std::string text = "KX590 needs a ";
    text += display_name;
    text += " of " + size(model_width, needed_height) + " or larger; this one is " + size(display.width, display.height);
    // For a 60 x 20 "terminal" and an 80 x 25 model the long form takes 64 bytes, so the 25-byte
    // short one replaces it.
    if (static_cast<int>(text.size()) > display.width)
        text = "Needs " + size(model_width, needed_height) + ", is " + size(display.width, display.height);
    // Blanks fill the rest of the row; a display narrower than the short form cuts it. Without
    // max, a negative width would turn into a huge size.
    text.resize(static_cast<std::size_t>(std::max(display.width, 0)), ' ');
    return text;
}

}  // namespace kx590
