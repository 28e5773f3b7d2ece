// What the user set for a run, read once at start from the variables' values (the host reads
// the environment): both native hosts take this one value. A setting that is wrong is the
// user's mistake; the host ends the program with one line saying which and why, written here
// once for both. TERM, COLORTERM, ESCDELAY and the terminfo folders are the terminal host's
// alone; the console host leaves them unset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx590 {

// How long a setting's value echoed in an error line may be, in bytes.
inline constexpr std::size_t echoed_value_limit = 80;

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

// What a host knows of its own sound output: the forms of KX590_AUDIO it takes, named in the
// refusal of any other, and its check that the output chosen can be had.
struct HostSound {
    std::string_view forms;  // as the refusal lists them: "default, wav:PATH or none"
    bool alsa_names = true;  // alsa:NAME is one of them; without it only the default device is
    // Why the output chosen cannot be had (a file that cannot be made, a device not there), or
    // nothing; null when every choice of a known form can be had.
    std::optional<std::string> (*problem)(const AudioChoice& choice) = nullptr;
};

// Why the program cannot run with these settings: one line for standard error, without
// "kx590: ", or nothing. The first wrong setting; then what the host found of its display
// (`display`: a terminal that cannot show the screen); then the sound.
std::optional<std::string> settings_refusal(const Settings& settings, const HostSound& sound,
                                            std::optional<std::string> display = std::nullopt);

// A line about KX590_AUDIO, without "kx590: ": its value escaped and cut short, then `why`.
std::string audio_line(std::string_view audio_setting, std::string_view why);

// A refusal as it ends the program: its line for standard error, and the exit status.
std::string refusal_line(std::string_view refusal);
inline constexpr int refusal_status = 2;

// TERM=dumb cannot place text: the reason not to draw, or nothing.
std::optional<std::string> dumb_terminal(std::string_view term);

// The folders that hold compiled terminfo entries, in the order the terminal libraries try them.
std::vector<std::string> terminfo_folders(const char* terminfo, const char* home, const char* terminfo_dirs);

}  // namespace kx590
