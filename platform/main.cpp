// The converter on its real host: the terminal, the keyboard behind it, the tone player.
#include <atomic>
#include <cstdlib>

#include "music/tone_player.hpp"
#include "platform/posix_platform.hpp"
#include "runtime/run_program.hpp"

namespace {

std::atomic<kx590::TonePlayer*> sounding{nullptr};

// Run by the handlers of the signals that end the program: stopping the player is
// async-signal-safe.
void stop_sound() {
    if (kx590::TonePlayer* player = sounding.load()) player->stop_player();
}

}  // namespace

int main() {
    kx590::TonePlayer player;
    // Takes over the terminal; every way out of the process gives it back.
    kx590::PosixPlatform platform;
    sounding = &player;
    kx590::set_stop_sound_hook(stop_sound);

    kx590::Environment environment;
    if (const char* no87 = std::getenv("NO87")) environment.no87 = no87;

    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    kx590::set_stop_sound_hook(nullptr);
    sounding = nullptr;
    return status;
}
