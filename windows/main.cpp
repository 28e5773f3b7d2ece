// The converter on a Windows console: the console window, the keyboard behind it, the tone
// player and the sound that plays it.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "run/run_program.hpp"
#include "windows/command_line.hpp"
#include "windows/console_ends.hpp"
#include "windows/console_platform.hpp"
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

// LOCAL STAND-IN for the shared settings value: what the environment asks for, read once.
struct Settings {
    kx590::ConsoleSettings console;
    std::optional<std::string> no87;
    std::optional<std::string> audio;  // KX590_AUDIO as set
    std::optional<std::string> error;  // one line for standard error, without "kx590: "
};

Settings read_settings() {
    Settings s;
    std::string value;
    if (kx590::environment_value(L"KX590_COLUMNS", value) && !value.empty()) {
        int n = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error == std::errc{} && end == value.data() + value.size() && (n == 40 || n == 80))
            s.console.columns = n;
        else
            s.error = "KX590_COLUMNS=" + kx590::printable_text(value) + ": the screen is 40 or 80 columns wide";
    }
    s.console.no_color = kx590::environment_value(L"NO_COLOR", value) && !value.empty();
    if (kx590::environment_value(L"NO87", value)) s.no87 = value;
    if (kx590::environment_value(L"KX590_AUDIO", value)) s.audio = value;
    return s;
}

int run(const Settings& settings, const kx590::WindowsAudioChoice& choice) {
    kx590::ConsoleEnds ends;
    kx590::LockedPlayer player;
    // Takes over the console; every way out of the process gives it back.
    kx590::ConsolePlatform platform(settings.console, ends);
    const auto sound = kx590::SoundOutput::open(player, choice);
    sounding = &player;
    sound_output = sound.get();
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::silence_sound, stop_sound);
    kx590::set_console_restore_step(kx590::ConsoleRestoreStep::finalise_wav, finalise_wav);

    kx590::Environment environment;
    environment.no87 = settings.no87;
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
    // --help and --version answer before the console or the sound is touched.
    const std::vector<std::string> words = arguments();
    if (const auto answer = kx590::answer_windows_command_line(words)) {
        if (!answer->out.empty() && !kx590::write_text(kx590::standard_output(), answer->out)) {
            kx590::write_text(kx590::standard_error(), "kx590: cannot write to standard output: " +
                                                           kx590::system_message(GetLastError()) + "\n");
            return 2;
        }
        if (!answer->err.empty()) kx590::write_text(kx590::standard_error(), answer->err);
        return answer->status;
    }
    // Settings that are wrong stop the program before anything is drawn.
    const Settings settings = read_settings();
    std::optional<std::string> refusal = settings.error;
    const auto choice = kx590::parse_windows_audio(settings.audio ? settings.audio->c_str() : nullptr);
    if (!refusal) {
        const auto problem = choice ? kx590::SoundOutput::problem(*choice)
                                    : "not a sound setting; use default, wav:PATH or none";
        if (problem) refusal = "KX590_AUDIO=" + kx590::printable_text(settings.audio.value_or("")) + ": " + *problem;
    }
    if (refusal) {
        kx590::write_text(kx590::standard_error(), "kx590: " + *refusal + "\n");
        return 2;
    }
    return run(settings, *choice);
}
