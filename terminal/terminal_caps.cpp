#include "terminal/terminal_caps.hpp"

#include <string_view>

namespace kx590 {

bool colourless_terminal(const char* term) {
    const std::string_view t = term ? term : "";
    for (const std::string_view kind : {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420", "vt510"})
        if (t == kind || (t.starts_with(kind) && t[kind.size()] == '-')) return true;
    return false;
}

TerminalCaps terminal_caps(const char* term, const char* colorterm) {
    const std::string_view t = term ? term : "";
    const std::string_view c = colorterm ? colorterm : "";
    TerminalCaps caps;
    caps.linux_console = t == "linux" || t.starts_with("linux-");
    // The Linux console squeezes RGB into its 16 colours, its own map rather than the PC's.
    caps.direct_colour = !caps.linux_console && (c == "truecolor" || c == "24bit");
    return caps;
}

}  // namespace kx590
