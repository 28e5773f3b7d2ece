/*
 * Gathers the environment into Settings, words the refusal to start, and works out the terminal's
 * capabilities. Parsing and the shared checks are left to read_settings and settings_refusal; this
 * side adds the file reads and the ALSA check. For colours, terminal_caps_for starts from TERM and
 * COLORTERM, then lets NO_COLOR, a terminfo entry or the terminal's name decide, in that order,
 * whether the screen is monochrome.
 */
#include "host/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/alsa_library.hpp"
#include "host/audio_output.hpp"
#include "terminal/terminfo.hpp"

namespace kx590 {

namespace {

// The whole file at `path`, or nothing when it cannot be opened or read. Plain system calls:
// the start does not wait for the stream library's set-up.
std::optional<std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char piece[4096];
    for (;;) {
        // A read interrupted by a signal (EINTR) goes round again; any other error discards the
        // part already read, so a caller never gets a truncated file.
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n > 0) {
            bytes.append(piece, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

Settings settings_from_environment() {
    SettingValues values;
    values.term = std::getenv("TERM");
    values.colorterm = std::getenv("COLORTERM");
    values.no_color = std::getenv("NO_COLOR");
    values.no87 = std::getenv("NO87");
    values.kx590_audio = std::getenv("KX590_AUDIO");
    values.kx590_columns = std::getenv("KX590_COLUMNS");
    values.kx590_lang = std::getenv("KX590_LANG");
    values.escdelay = std::getenv("ESCDELAY");
    values.terminfo = std::getenv("TERMINFO");
    values.home = std::getenv("HOME");
    values.terminfo_dirs = std::getenv("TERMINFO_DIRS");
    return read_settings(values);
}

const HostSound terminal_sound{
    "default, alsa:NAME, wav:PATH or none",
    true,
    [](const AudioChoice& choice) { return AudioOutput::problem(choice, &system_alsa); },
};

std::optional<std::string> refusal(const Settings& settings, bool draws_on_terminal) {
    return settings_refusal(settings, terminal_sound, draws_on_terminal ? dumb_terminal(settings.term) : std::nullopt);
}

std::optional<std::string> read_terminfo(std::string_view name, const std::vector<std::string>& folders) {
    // TERM names a file: a name that could climb out of the folders is not looked up.
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    // Unsigned, so that a byte above 127 cannot become a negative index into `hex`.
    const auto first = static_cast<unsigned char>(name.front());
    const std::string letter(1, name.front());
    // An entry sits under its first letter or under that byte in hex: xterm is looked for as
    // x/xterm, then 78/xterm, in each folder before the next.
    const std::string code{hex[first >> 4], hex[first & 0xF]};
    for (const std::string& folder : folders)
        for (const std::string& sub : {letter, code}) {
            auto bytes = read_file(folder + "/" + sub + "/" + std::string(name));
            // A file in which terminfo_colours finds nothing does not end the search; a later
            // folder may still have a usable entry.
            if (bytes && terminfo_colours(*bytes)) return bytes;
        }
    return std::nullopt;
}

TerminalCaps terminal_caps_for(const Settings& settings) {
    const char* term = settings.term.c_str();
    TerminalCaps caps = terminal_caps(term, settings.colorterm.c_str());
    if (settings.no_color) {
        caps.monochrome = true;
    } else if (const auto entry = read_terminfo(settings.term, settings.terminfo_folders)) {
        // Eight colours are the least that count as colour: 8 stays coloured, 7 or fewer is
        // monochrome.
        caps.monochrome = terminfo_colours(*entry).value_or(0) < 8;
    } else {
        caps.monochrome = colourless_terminal(term);
    }
    // Comes after all three branches, so direct colour cannot survive in a monochrome result,
    // whatever terminal_caps had set.
    if (caps.monochrome) caps.direct_colour = false;
    return caps;
}

}  // namespace kx590
