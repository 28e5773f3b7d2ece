// The tune under the splash screen: four strings handed to play_tune one after another.
#pragma once

#include <array>
#include <string_view>

namespace kx590 {

// The first string's settings (background, tempo 180, legato, length 6) carry over to the
// other three; each later string sets octave 2 again before its first note.
inline constexpr std::array<std::string_view, 4> start_up_tune = {
    "mb t180 ml l6 O2 g>df#l3g l6df#g",
    "O2 g>df#l3g l6df#g",
    "O2 g>d#f#l3g l6d#f#g",
    "O2 g>d#f#l3g l6d#f#g",
};

}  // namespace kx590
