#include "host/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "terminal/terminfo.hpp"

namespace kx590 {
namespace {

std::string_view text(const char* value) { return value ? value : ""; }

std::optional<int> whole_number(std::string_view v) {
    int n = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (error != std::errc{} || end != v.data() + v.size() || v.empty()) return std::nullopt;
    return n;
}

// The folders that hold compiled entries, in the order the terminal libraries try them.
std::vector<std::string> terminfo_folders() {
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TERMINFO"); own && *own) folders.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.terminfo");
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                             "/usr/lib/terminfo"};
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) {
        std::string_view rest = dirs;
        for (;;) {
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // An empty member stands for the system's own folders.
            if (dir.empty())
                folders.insert(folders.end(), system.begin(), system.end());
            else
                folders.emplace_back(dir);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        folders.insert(folders.end(), system.begin(), system.end());
    }
    return folders;
}

}  // namespace

std::optional<int> escdelay_ms(const char* escdelay) {
    const auto n = whole_number(text(escdelay));
    if (!n || *n < 1 || *n > 10000) return std::nullopt;
    return n;
}

Settings read_settings(const char* kx590_columns, const char* escdelay, const char* no_color) {
    Settings s;
    s.lone_escape_ms = escdelay_ms(escdelay);
    s.no_color = !text(no_color).empty();
    if (const std::string_view columns = text(kx590_columns); !columns.empty()) {
        const auto n = whole_number(columns);
        if (n == 40 || n == 80)
            s.columns = *n;
        else
            s.error = "KX590_COLUMNS=" + std::string(columns) + ": the screen is 40 or 80 columns wide";
    }
    return s;
}

std::optional<std::string> dumb_terminal(const char* term) {
    if (text(term) != "dumb") return std::nullopt;
    return "this terminal (TERM=dumb) cannot show a full screen; use a terminal emulator, or redirect standard output";
}

std::optional<std::string> read_terminfo(const char* term) {
    const std::string_view name = text(term);
    // TERM names a file: a name that could climb out of the folders is not looked up.
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name.front());
    const std::string letter(1, name.front());
    const std::string code{hex[first >> 4], hex[first & 0xF]};
    for (const std::string& folder : terminfo_folders())
        for (const std::string& sub : {letter, code}) {
            std::ifstream in(folder + "/" + sub + "/" + std::string(name), std::ios::binary);
            if (!in) continue;
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (terminfo_colours(bytes)) return bytes;
        }
    return std::nullopt;
}

TerminalCaps terminal_caps_for(const char* term, const char* colorterm, bool no_color) {
    TerminalCaps caps = terminal_caps(term, colorterm);
    if (no_color) {
        caps.monochrome = true;
    } else if (const auto entry = read_terminfo(term)) {
        caps.monochrome = terminfo_colours(*entry).value_or(0) < 8;
    } else {
        caps.monochrome = colourless_terminal(term);
    }
    if (caps.monochrome) caps.direct_colour = false;
    return caps;
}

}  // namespace kx590
