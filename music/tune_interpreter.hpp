// Placeholder until the tune interpreter lands: the interface the program frame relies on.
#pragma once

#include <string_view>

#include "music/tone_player.hpp"
#include "music/tune_host.hpp"

namespace kx590 {

struct TuneSettings {};

inline void play_tune(TuneSettings&, TonePlayer&, TuneHost&, std::string_view) {}
inline void stop_tune(TuneSettings& settings, TonePlayer& player) {
    player.stop_player();
    settings = {};
}

}  // namespace kx590
