/*
 * Turns the raw variable values into one Settings value and words the line that refuses a wrong
 * one. read_settings never fails: a bad column count or language is stored in `error`, and an
 * unknown audio form leaves `audio` empty. settings_refusal later turns these, with what the host
 * reports, into at most one reason, which refusal_line completes for output.
 */
#include "native/settings.hpp"

#include <charconv>

#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// Null becomes an empty view, so unset and empty look alike to callers. The view borrows the
// caller's characters.
std::string_view text(const char* value) { return value ? value : ""; }

std::optional<int> whole_number(std::string_view v) {
    int n = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole value must be digits, with an optional minus: "80x", " 80", "+80" and a number too
    // large for int all give nothing.
    if (error != std::errc{} || end != v.data() + v.size() || v.empty()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<int> escdelay_ms(const char* escdelay) {
    const auto n = whole_number(text(escdelay));
    if (!n || *n < 1 || *n > 10000) return std::nullopt;
    return n;
}

std::optional<AudioChoice> parse_audio_choice(const char* value) {
    const std::string_view v = text(value);
    if (v.empty() || v == "default") return AudioChoice{};
    if (v == "none") return AudioChoice{AudioChoice::Kind::none, ""};
    // A bare "wav:" has no path and falls through to the refusal; "wav:a.wav" gives the name
    // "a.wav".
    if (v.starts_with("wav:") && v.size() > 4) return AudioChoice{AudioChoice::Kind::wav, std::string(v.substr(4))};
    if (v.starts_with("alsa:") && v.size() > 5) return AudioChoice{AudioChoice::Kind::alsa, std::string(v.substr(5))};
    return std::nullopt;
}

std::vector<std::string> terminfo_folders(const char* terminfo, const char* home, const char* terminfo_dirs) {
    std::vector<std::string> folders;
    if (!text(terminfo).empty()) folders.emplace_back(terminfo);
    if (!text(home).empty()) folders.push_back(std::string(home) + "/.terminfo");
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                             "/usr/lib/terminfo"};
    if (!text(terminfo_dirs).empty()) {
        std::string_view rest = terminfo_dirs;
        for (;;) {
            // With no colon left, substr(0, npos) takes the whole remainder. "/a::/b" gives /a,
            // the four system folders, then /b; a trailing colon adds the system folders last.
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // An empty member stands for the system's own folders.
            if (dir.empty())
                folders.insert(folders.end(), system.begin(), system.end());
            else
                folders.emplace_back(dir);
            // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and
            // the loop would not end.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        folders.insert(folders.end(), system.begin(), system.end());
    }
    return folders;
}

Settings read_settings(const SettingValues& values) {
    Settings s;
    s.term = text(values.term);
    s.colorterm = text(values.colorterm);
    s.lone_escape_ms = escdelay_ms(values.escdelay);
    s.no_color = !text(values.no_color).empty();
    // Unlike NO_COLOR, NO87 set to an empty value still counts as set.
    if (values.no87) s.no87 = values.no87;
    s.audio = parse_audio_choice(values.kx590_audio);
    s.audio_setting = text(values.kx590_audio);
    s.terminfo_folders = terminfo_folders(values.terminfo, values.home, values.terminfo_dirs);
    if (const std::string_view columns = text(values.kx590_columns); !columns.empty()) {
        const auto n = whole_number(columns);
        // An empty optional equals neither number, so text that is not a number takes the error
        // branch too.
        if (n == 40 || n == 80)
            s.columns = *n;
        else
            s.error = "KX590_COLUMNS=" + printable(columns, echoed_value_limit) + ": the screen is 40 or 80 columns wide";
    }
    // Russian unless asked otherwise; ru says so outright.
    if (const std::string_view lang = text(values.kx590_lang); !lang.empty()) {
        // An error already set by the columns is kept, so only the first mistake is reported.
        if (lang == "en")
            s.english = true;
        else if (lang != "ru" && !s.error)
            s.error = "KX590_LANG=" + printable(lang, echoed_value_limit) + ": the screens are in en (English) or ru (Russian)";
    }
    return s;
}

std::optional<std::string> settings_refusal(const Settings& settings, const HostSound& sound,
                                            std::optional<std::string> display) {
    if (settings.error) return settings.error;
    if (display) return display;
    // `audio` is tested before it is dereferenced. On a host without ALSA names, "alsa:default"
    // still passes, since it gives the same choice as "default".
    const bool known = settings.audio && (sound.alsa_names || settings.audio->kind != AudioChoice::Kind::alsa ||
                                          settings.audio->name == "default");
    if (!known) return audio_line(settings.audio_setting, "not a sound setting; use " + std::string(sound.forms));
    // The host's check runs last, only once `audio` is known to hold a choice and nothing else has
    // refused the run.
    if (sound.problem)
        if (const auto problem = sound.problem(*settings.audio)) return audio_line(settings.audio_setting, *problem);
    return std::nullopt;
}

std::string audio_line(std::string_view audio_setting, std::string_view why) {
    return "KX590_AUDIO=" + printable(audio_setting, echoed_value_limit) + ": " + std::string(why);
}

// Adds the program prefix and newline that the other functions leave out of their reasons.
std::string refusal_line(std::string_view refusal) { return "kx590: " + std::string(refusal) + "\n"; }

std::optional<std::string> dumb_terminal(std::string_view term) {
    if (term != "dumb") return std::nullopt;
    return "this terminal (TERM=dumb) cannot show a full screen; use a terminal emulator, or redirect standard output";
}

}  // namespace kx590
