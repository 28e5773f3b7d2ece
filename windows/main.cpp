// The converter on a Windows console: the console window, the keyboard behind it, the tone
// player and the sound that plays it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "native/convert_mode.hpp"
#include "run/run_program.hpp"
#include "windows/audio_output.hpp"
#include "windows/command_line.hpp"
#include "windows/console_alone.hpp"
#include "windows/console_platform.hpp"
#include "windows/conversion_streams.hpp"
#include "windows/settings.hpp"
#include "windows/process_ends.hpp"
#include "windows/shared_player.hpp"
#include "windows/text_io.hpp"

namespace {

std::atomic<kx590::SharedPlayer*> sounding{nullptr};
std::atomic<const kx590::AudioOutput*> audio_output{nullptr};

void stop_sound() {
    if (kx590::SharedPlayer* player = sounding.load()) player->end_sound();
}

void finalise_wav() {
    if (const kx590::AudioOutput* sound = audio_output.load()) sound->finalise_wav();
}

std::vector<std::string> arguments(int count, wchar_t** words) {
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(kx590::narrow(words[i]));
    return out;
}

int run(const kx590::Settings& settings, const kx590::WindowsAudioChoice& choice) {
    kx590::ProcessEnds ends;
    kx590::SharedPlayer player;
    // Takes over the console; every way out of the process gives it back.
    kx590::ConsolePlatform platform(kx590::ConsoleSettings{settings.columns, settings.no_color}, ends);
    const auto sound = kx590::AudioOutput::open(player, choice);
    sounding = &player;
    audio_output = sound.get();
    kx590::set_restore_step(kx590::RestoreStep::silence_sound, stop_sound);
    kx590::set_restore_step(kx590::RestoreStep::finalise_wav, finalise_wav);

    kx590::Environment environment;
    environment.no87 = settings.no87;
    if (settings.english) environment.language = kx590::Language::english;
    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    // A sound device that holds the sound thread in its reset or close does not hold the end:
    // the console is given back by now, and the process ends without it.
    if (!sound->end(std::chrono::milliseconds(kx590::AudioOutput::hung_bound_ms)))
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    kx590::set_restore_step(kx590::RestoreStep::silence_sound, nullptr);
    kx590::set_restore_step(kx590::RestoreStep::finalise_wav, nullptr);
    audio_output = nullptr;
    sounding = nullptr;
    return status;
}

int interactive(const std::span<const char* const> given) {
    // --help and --version answer before the console or the sound is touched.
    if (const auto status = kx590::take_command_line(given)) return *status;
    // Settings that are wrong stop the program before anything is drawn.
    const kx590::Settings settings = kx590::settings_from_environment();
    if (const auto refusal = kx590::refusal(settings)) {
        kx590::write_text(kx590::standard_error(), kx590::refusal_line(*refusal));
        kx590::keep_window_open();
        return kx590::refusal_status;
    }
    const int status = run(settings, *kx590::windows_audio(settings));
    kx590::keep_window_open();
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
        const int status = kx590::run_conversions(*conversion, kx590::settings_from_environment(), streams);
        kx590::keep_window_open();
        return status;
    }
    return interactive(given);
}
