// Turns the screen model into terminal bytes. Keeps what the terminal shows and sends only what
// changed, with few cursor moves and attribute changes; one call gives one frame.
#pragma once

#include <string>

#include "console/text_screen.hpp"
#include "platform/platform.hpp"

namespace kx590 {

struct TerminalCaps {
    bool direct_colour = false;        // COLORTERM truecolor/24bit: the exact VGA palette
    bool synchronized_output = false;  // wrap each frame in mode 2026
    bool linux_console = false;        // TERM=linux: its own cursor-size sequence for the half block
};

class Renderer {
public:
    explicit Renderer(TerminalCaps caps);

    // The bytes that bring the terminal from what it shows to `screen`, cursor included.
    // The model sits at the top left; cells beyond `terminal` are clipped. The first frame,
    // and the first after `invalidate`, clears the whole terminal and paints every cell.
    // Returns nothing when nothing changed.
    std::string frame(const TextScreen& screen, ScreenSize terminal);

    // What the terminal shows is unknown (resize, return from a stop): repaint everything.
    void invalidate();
};

}  // namespace kx590
