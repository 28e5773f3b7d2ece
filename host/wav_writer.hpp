// The WAV file driver of the sound thread: at each wake the file gets the samples whose moment
// has come, exactly those a device would get, never ahead of the program; a stop ends the
// stream where it came.
#pragma once

#include "host/shared_player.hpp"
#include "host/wav_file.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {

// Plays every run of the player into the file, the wave made with `sine_cosine`. True once the
// sound has ended, false when the file cannot be written.
bool play_to_wav(WavFile& wav, SharedPlayer& player, SineCosine sine_cosine);

}  // namespace kx590
