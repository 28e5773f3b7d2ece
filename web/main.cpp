// The converter in a browser page. The page calls kx590_run once per run, on the user's start
// gesture, and gets the exit status when the run ends.
#include <emscripten.h>

#include "run/run_program.hpp"
#include "web/web_platform.hpp"
#include "web/web_player.hpp"

extern "C" {

// `no87`: the page's NO87 setting (from its address), or null when it has none; `english`: not 0
// for the screens in English (the page's language).
EMSCRIPTEN_KEEPALIVE int kx590_run(const char* no87, int english) {
    kx590::WebPlayer player;
    kx590::WebPlatform platform(player);
    kx590::Environment environment;
    if (no87) environment.no87 = no87;
    if (english) environment.language = kx590::Language::english;
    const int status = kx590::run_program(platform, player, environment);
    platform.finish();
    return status;
}

}
