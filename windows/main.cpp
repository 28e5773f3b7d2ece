// The converter on a Windows console: the console window, the keyboard behind it, the tone
// player and the sound that plays it.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/convert_mode.hpp"
#include "run/run_program.hpp"
#include "terminal/settings.hpp"
#include "terminal/utf8.hpp"
#include "windows/command_line.hpp"
#include "windows/console_ends.hpp"
#include "windows/console_platform.hpp"
#include "windows/conversion_streams.hpp"
#include "windows/locked_player.hpp"
#include "windows/sound_output.hpp"
#include "windows/text_io.hpp"

namespace {

std::atomic<kx590::LockedPlayer*> sounding{nullptr};
std::atomic<const kx590::SoundOutput*> sound_output{nullptr};

void stop_sound() {
    if (kx590::LockedPlayer* player = sounding.load()) player->end_sound();
}

void finalise_wav() {
    if (const kx590::SoundOutput* sound = sound_output.load()) sound->finalise_wav();
}

std::vector<std::string> arguments() {
    std::vector<std::string> out;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return out;
    for (int i = 1; i < count; ++i) out.push_back(kx590::narrow(words[i]));
    LocalFree(words);
    return out;
}

// The environment, read once, as the shared settings value takes it.
kx590::Settings read_environment() {
    static const wchar_t* const names[] = {L"NO_COLOR", L"NO87", L"KX590_AUDIO", L"KX590_COLUMNS", L"ESCDELAY", L"KX590_LANG"};
    std::optional<std::string> values[6];
    for (int i = 0; i < 6; ++i) {
        std::string value;
        if (kx590::environment_value(names[i], value)) values[i] = value;
    }
    const auto c = [](const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; };
    kx590::SettingValues found;
    found.no_color = c(values[0]);
    found.no87 = c(values[1]);
    found.kx590_audio = c(values[2]);
    found.kx590_columns = c(values[3]);
    found.escdelay = c(values[4]);
    found.kx590_lang = c(values[5]);
    return kx590::read_settings(found);
}

// KX590_AUDIO as this host has it: there is no ALSA here, only the default device.
std::optional<kx590::WindowsAudioChoice> windows_audio(const kx590::Settings& settings) {
    using Kind = kx590::AudioChoice::Kind;
    if (!settings.audio) return std::nullopt;
    switch (settings.audio->kind) {
    case Kind::alsa:
        if (settings.audio->name != "default") return std::nullopt;
        return kx590::WindowsAudioChoice{};
    case Kind::wav: return kx590::WindowsAudioChoice{kx590::WindowsAudioChoice::Kind::wav, settings.audio->name};
    case Kind::none: return kx590::WindowsAudioChoice{kx590::WindowsAudioChoice::Kind::none, ""};
    }
    return std::nullopt;
}

int run(const kx590::Settings& settings, const kx590::WindowsAudioChoice& choice) {
    kx590::ConsoleEnds ends;
    kx590::LockedPlayer player;
    // Takes over the console; every way out of the process gives it back.
    kx590::ConsolePlatform platform(kx590::ConsoleSettings{settings.columns, settings.no_color}, ends);
    const auto sound = kx590::SoundOutput::open(player, choice);
    sounding = &player;
    sound_output = sound.get();
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::silence_sound, stop_sound);
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::finalise_wav, finalise_wav);

    kx590::Environment environment;
    environment.no87 = settings.no87;
    if (settings.english) environment.language = kx590::Language::english;
    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::silence_sound, nullptr);
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::finalise_wav, nullptr);
    sound_output = nullptr;
    sounding = nullptr;
    return status;
}

}  // namespace

int main() {
    const std::vector<std::string> words = arguments();
    std::vector<const char*> pointers;
    for (const std::string& word : words) pointers.push_back(word.c_str());
    const std::span<const char* const> given(pointers);
    // --convert needs no console: nothing of it or of the sound is touched, and only the
    // arithmetic of the settings counts.
    if (const auto conversion = kx590::conversion_arguments(given)) {
        kx590::WindowsConversionStreams streams;
        return kx590::run_conversions(*conversion, read_environment(), streams);
    }
    // --help and --version answer before the console or the sound is touched.
    if (const auto answer = kx590::answer_command_line(given, kx590::console_usage)) {
        if (!answer->out.empty() && !kx590::write_text(kx590::standard_output(), answer->out)) {
            kx590::write_text(kx590::standard_error(), "kx590: cannot write to standard output: " +
                                                           kx590::system_message(GetLastError()) + "\n");
            return 2;
        }
        if (!answer->err.empty()) kx590::write_text(kx590::standard_error(), answer->err);
        return answer->status;
    }
    // Settings that are wrong stop the program before anything is drawn.
    const kx590::Settings settings = read_environment();
    std::optional<std::string> refusal = settings.error;
    const auto choice = windows_audio(settings);
    if (!refusal) {
        const auto problem = choice ? kx590::SoundOutput::problem(*choice)
                                    : "not a sound setting; use default, wav:PATH or none";
        if (problem) refusal = "KX590_AUDIO=" + kx590::printable(settings.audio_setting) + ": " + *problem;
    }
    if (refusal) {
        kx590::write_text(kx590::standard_error(), "kx590: " + *refusal + "\n");
        return 2;
    }
    return run(settings, *choice);
}
