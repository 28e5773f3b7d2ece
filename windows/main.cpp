// The converter on a Windows console: the console window, the keyboard behind it, the tone
// player and the sound that plays it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/convert_mode.hpp"
#include "run/run_program.hpp"
#include "terminal/settings.hpp"
#include "terminal/utf8.hpp"
#include "windows/command_line.hpp"
#include "windows/console_alone.hpp"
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

std::vector<std::string> arguments(int count, wchar_t** words) {
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(kx590::narrow(words[i]));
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
    // A sound device that holds the sound thread in its reset or close does not hold the end:
    // the console is given back by now, and the process ends without it.
    if (!sound->end(std::chrono::milliseconds(kx590::SoundOutput::hung_bound_ms)))
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::silence_sound, nullptr);
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::finalise_wav, nullptr);
    sound_output = nullptr;
    sounding = nullptr;
    return status;
}

// The one process on its console: started from Explorer, a shortcut or a file dropped on it. Its
// window closes when it ends, so the last screen, a refusal or the conversions' results wait
// for a key first.
void keep_window_open() {
    if (!kx590::alone_on_console()) return;
    kx590::wait_for_any_key(L"Press any key to close this window.");
}

int interactive(const std::span<const char* const> given) {
    // --help and --version answer before the console or the sound is touched.
    if (const auto answer = kx590::answer_command_line(given, kx590::console_usage)) {
        if (!answer->out.empty() && !kx590::write_text(kx590::standard_output(), answer->out)) {
            kx590::write_text(kx590::standard_error(), "kx590: cannot write to standard output: " +
                                                           kx590::system_message(GetLastError()) + "\n");
            return 2;
        }
        if (!answer->err.empty()) kx590::write_text(kx590::standard_error(), answer->err);
        if (answer->status != 0) keep_window_open();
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
        keep_window_open();
        return 2;
    }
    const int status = run(settings, *choice);
    keep_window_open();
    return status;
}

}  // namespace

// The wide command line from the C run-time (-municode): no shell32.dll to load for it.
int wmain(int argc, wchar_t** argv) {
    const std::vector<std::string> words = arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& word : words) pointers.push_back(word.c_str());
    const std::span<const char* const> given(pointers);
    // --convert needs no console: nothing of it or of the sound is touched, and only the
    // arithmetic of the settings counts.
    if (const auto conversion = kx590::conversion_arguments(given)) {
        kx590::WindowsConversionStreams streams;
        const int status = kx590::run_conversions(*conversion, read_environment(), streams);
        keep_window_open();
        return status;
    }
    return interactive(given);
}
