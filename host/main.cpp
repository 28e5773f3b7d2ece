// The converter on its real host: the terminal, the keyboard behind it, the tone player and
// the sound that plays it.
#include <atomic>
#include <cstdlib>

#include "host/audio_output.hpp"
#include "host/shared_player.hpp"
#include "host/posix_platform.hpp"
#include "frame/run_program.hpp"

namespace {

std::atomic<kx590::SharedPlayer*> sounding{nullptr};
std::atomic<const kx590::AudioOutput*> audio_output{nullptr};

// Run by the handlers of the signals that end the program; both calls are async-signal-safe.
// A WAV file is left complete with every sample written.
void stop_sound() {
    if (kx590::SharedPlayer* player = sounding.load()) player->end_sound();
    if (const kx590::AudioOutput* audio = audio_output.load()) audio->finalise_from_signal();
}

}  // namespace

int main() {
    kx590::SharedPlayer player;
    // Takes over the terminal; every way out of the process gives it back.
    kx590::PosixPlatform platform;
    // Returns at once: the device is opened on the sound thread, so the first screen never waits.
    const auto audio = kx590::AudioOutput::open(player, std::getenv("KX590_AUDIO"));
    sounding = &player;
    audio_output = audio.get();
    kx590::set_stop_sound_hook(stop_sound);

    kx590::Environment environment;
    if (const char* no87 = std::getenv("NO87")) environment.no87 = no87;

    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    kx590::set_stop_sound_hook(nullptr);
    audio_output = nullptr;
    sounding = nullptr;
    return status;
}
