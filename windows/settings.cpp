/*
 * Gathers the environment's values for the shared reader, then maps the audio choice it yields to
 * this host's own. The refusal goes through the same mapping, and the audio output is asked about
 * a problem only for a choice that maps.
 */
#include "windows/settings.hpp"

#include "windows/text_io.hpp"

namespace kx590 {

Settings settings_from_environment() {
    // The order counts: the indexes below pick each value by its place here.
    static const wchar_t* const names[] = {L"NO_COLOR", L"NO87", L"KX590_AUDIO", L"KX590_COLUMNS", L"KX590_LANG"};
    constexpr int count = sizeof names / sizeof names[0];
    std::optional<std::string> values[count];
    for (int i = 0; i < count; ++i) {
        std::string value;
        if (environment_value(names[i], value)) values[i] = value;
    }
    // Null stands for a variable that is not set. The pointers lead into `values`, which must stay
    // unchanged until read_settings returns.
    const auto c = [](const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; };
    SettingValues found;
    found.no_color = c(values[0]);
    found.no87 = c(values[1]);
    found.kx590_audio = c(values[2]);
    found.kx590_columns = c(values[3]);
    found.kx590_lang = c(values[4]);
    return read_settings(found);
}

std::optional<WindowsAudioChoice> windows_audio(const Settings& settings) {
    if (!settings.audio) return std::nullopt;
    return windows_audio(*settings.audio);
}

std::optional<WindowsAudioChoice> windows_audio(const AudioChoice& audio) {
    using Kind = AudioChoice::Kind;
    switch (audio.kind) {
    case Kind::alsa:
        // Only the name "default" maps, to a default-constructed choice; a named device gives
        // nothing.
        if (audio.name != "default") return std::nullopt;
        return WindowsAudioChoice{};
    case Kind::wav: return WindowsAudioChoice{WindowsAudioChoice::Kind::wav, audio.name};
    case Kind::none: return WindowsAudioChoice{WindowsAudioChoice::Kind::none, ""};
    }
    return std::nullopt;
}

const HostSound console_sound{
    "default, wav:PATH or none",
    false,
    [](const AudioChoice& choice) -> std::optional<std::string> {
        const auto windows = windows_audio(choice);
        return windows ? AudioOutput::problem(*windows) : std::nullopt;
    },
};

std::optional<std::string> refusal(const Settings& settings) { return settings_refusal(settings, console_sound); }

}  // namespace kx590
