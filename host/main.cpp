// The converter on its real host: the terminal, the keyboard behind it, the tone player and
// the sound that plays it.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/audio_output.hpp"
#include "host/command_line.hpp"
#include "host/conversion_streams.hpp"
#include "host/posix_platform.hpp"
#include "host/process_ends.hpp"
#include "host/settings.hpp"
#include "host/shared_player.hpp"
#include "host/terminal_lock.hpp"
#include "native/convert_mode.hpp"
#include "run/run_program.hpp"
#include "runtime/fatal_error.hpp"

namespace {

// How long the end waits for the sound thread once the terminal is given back: a device that
// stopped taking samples (a stuck sound server, a headset gone) holds it inside a write forever.
constexpr std::int64_t sound_end_patience_ns = 150'000'000;

std::atomic<kx590::SharedPlayer*> sounding{nullptr};
std::atomic<const kx590::AudioOutput*> audio_output{nullptr};

// Restore steps: every end runs them, the handlers of the signals that end the program too, so
// both are async-signal-safe.
void stop_sound() {
    if (kx590::SharedPlayer* player = sounding.load()) player->end_sound();
}

// A WAV file is left complete with every sample written.
void finalise_wav() {
    if (const kx590::AudioOutput* audio = audio_output.load()) audio->finalise_from_signal();
}

struct Outcome {
    int status = 0;
    bool hung_up = false;  // the terminal went away
    std::optional<std::string> wav_shortfall;  // a WAV file that stopped short, and why
    std::optional<std::string> refused;        // the run ended before drawing: why
    int output_failure = 0;                    // redirected standard output stopped taking bytes
    bool sound_held = false;                   // the sound thread is still inside its device
};

void say(const std::string& what) {
    const std::string line = kx590::refusal_line(what);
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
}

// `player` outlives the run: a sound thread that a device holds may still use it at the end.
Outcome run(const kx590::Settings& settings, kx590::SharedPlayer& player) {
    kx590::ProcessEnds ends;
    // Takes over the terminal; every way out of the process gives it back.
    kx590::PosixPlatform platform(settings);
    Outcome outcome;
    if (const int refused = platform.raw_refused()) {
        // A cooked terminal would echo every key over the screen: nothing is drawn.
        outcome.refused = std::string("the terminal cannot be put in raw mode: ") + std::strerror(refused);
        outcome.status = 2;
        return outcome;
    }
    // Returns at once: the device is opened on the sound thread, so the first screen never waits.
    const auto audio = kx590::AudioOutput::open(player, *settings.audio);
    sounding = &player;
    audio_output = audio.get();
    kx590::set_restore_step(kx590::RestoreStep::silence_sound, stop_sound);
    kx590::set_restore_step(kx590::RestoreStep::finalise_wav, finalise_wav);

    const kx590::Environment environment{settings.no87, settings.english ? kx590::Language::english : kx590::Language::russian};

    try {
        outcome.status = kx590::run_program(platform, player, environment);
    } catch (const kx590::ProgramEnd& end) {
        // The terminal went away during the end sequence itself (at the end prompt, say).
        if (end.how != kx590::ProgramEnd::How::hang_up) throw;
    }
    outcome.hung_up = platform.hung_up();
    if (const int refused = platform.raw_lost()) {
        outcome.refused = std::string("the terminal cannot be put back in raw mode after the stop: ") + std::strerror(refused);
        outcome.status = 2;
    }
    platform.finish();
    outcome.output_failure = platform.output_failure();
    outcome.sound_held = !audio->finish(sound_end_patience_ns);
    outcome.wav_shortfall = audio->shortfall();
    kx590::set_restore_step(kx590::RestoreStep::silence_sound, nullptr);
    kx590::set_restore_step(kx590::RestoreStep::finalise_wav, nullptr);
    audio_output = nullptr;
    sounding = nullptr;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    // One heap for both threads: what the sound thread's ALSA took goes back to the system at
    // its rest (malloc_trim) instead of staying in an arena of its own.
    mallopt(M_ARENA_MAX, 1);
    const kx590::Settings settings = kx590::settings_from_environment();
    // --convert needs no screen: nothing of the terminal or the sound is touched, and only the
    // arithmetic of the settings counts.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    if (const auto conversion = kx590::conversion_arguments(arguments))
        return kx590::convert_on_posix(*conversion, settings);
    // --help and --version answer before the terminal or the sound is touched.
    if (const auto status = kx590::take_command_line(argc, argv)) return *status;
    // Settings that are wrong, and a terminal that cannot show the screen, stop the program
    // before anything is drawn.
    if (const auto refusal = kx590::refusal(settings, isatty(STDOUT_FILENO) == 1)) {
        say(*refusal);
        return kx590::refusal_status;
    }
    // Nothing opened from here on takes a closed stream's number.
    kx590::open_closed_standard_streams();
    kx590::TerminalLock lock;
    if (const auto busy = lock.take(STDIN_FILENO, STDOUT_FILENO, "/dev/tty")) {
        say(*busy);
        return 2;
    }
    auto player = std::make_unique<kx590::SharedPlayer>();
    const Outcome outcome = run(settings, *player);
    if (outcome.refused) say(*outcome.refused);
    // Said once the terminal is the shell's again; the status stays the run's.
    if (outcome.wav_shortfall)
        say(kx590::audio_line(settings.audio_setting, *outcome.wav_shortfall));
    // As the conversions on the command line say it.
    const int status = outcome.output_failure != 0 ? 2 : outcome.status;
    if (outcome.output_failure != 0)
        say(std::string("cannot write to standard output: ") + std::strerror(outcome.output_failure));
    // Everything was given back and destroyed on the way out; a terminal that went away ends
    // the process as its hang-up would have.
    if (outcome.hung_up) kx590::die_of(SIGHUP);
    if (outcome.sound_held) {
        // The held thread may still touch the player: the process ends around it, destroying nothing.
        [[maybe_unused]] kx590::SharedPlayer* left = player.release();
        _exit(status);
    }
    return status;
}
