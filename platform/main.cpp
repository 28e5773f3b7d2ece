// The converter on its real host: the terminal, the keyboard behind it, the tone player.
#include <cstdlib>

#include "music/tone_player.hpp"
#include "platform/posix_platform.hpp"
#include "runtime/run_program.hpp"

int main() {
    kx590::TonePlayer player;
    // Takes over the terminal; every way out of the process gives it back.
    kx590::PosixPlatform platform;

    kx590::Environment environment;
    if (const char* no87 = std::getenv("NO87")) environment.no87 = no87;

    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    return status;
}
