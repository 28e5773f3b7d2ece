// What the user set for a run, read once at start from the variables' values (the host reads
// the environment): every host on a terminal takes this one value. A setting that is wrong is the
// user's mistake; the host ends the program with one line saying which and why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx590 {

// The variables the program reads, as found; null when unset.
struct SettingValues {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* no87 = nullptr;
    const char* kx590_audio = nullptr;
    const char* kx590_columns = nullptr;
    const char* kx590_lang = nullptr;
    const char* escdelay = nullptr;
    // Where compiled terminfo entries are looked for.
    const char* terminfo = nullptr;
    const char* home = nullptr;
    const char* terminfo_dirs = nullptr;
};

// Where the tune goes (KX590_AUDIO).
struct AudioChoice {
    enum class Kind { alsa, wav, none };
    Kind kind = Kind::alsa;
    std::string name = "default";  // the ALSA PCM, or the WAV file's path
};

struct Settings {
    std::string term;                   // TERM, empty when unset
    std::string colorterm;              // COLORTERM, likewise
    int columns = 80;                   // KX590_COLUMNS: the 40-column mode only when asked for
    std::optional<int> lone_escape_ms;  // ESCDELAY, when it is a number from 1 to 10000
    bool no_color = false;              // NO_COLOR set and not empty
    bool english = false;               // KX590_LANG=en: the screens in English
    std::optional<std::string> no87;    // NO87, when it is set
    std::optional<AudioChoice> audio = AudioChoice{};  // nothing when KX590_AUDIO has no known form
    std::string audio_setting;          // KX590_AUDIO as written
    std::vector<std::string> terminfo_folders;  // in the order they are tried
    std::optional<std::string> error;   // a wrong KX590_COLUMNS or KX590_LANG: one line, without "kx590: "
};

Settings read_settings(const SettingValues& values);

// ESCDELAY's milliseconds; anything but a number from 1 to 10000 is ignored.
std::optional<int> escdelay_ms(const char* escdelay);

// Nothing for a value of another form: the user's mistake.
std::optional<AudioChoice> parse_audio_choice(const char* kx590_audio);

// TERM=dumb cannot place text: the reason not to draw, or nothing.
std::optional<std::string> dumb_terminal(std::string_view term);

// The folders that hold compiled terminfo entries, in the order the terminal libraries try them.
std::vector<std::string> terminfo_folders(const char* terminfo, const char* home, const char* terminfo_dirs);

}  // namespace kx590
