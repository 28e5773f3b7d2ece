// The WAV file driver of the sound thread, the same on every native host: at each wake the
// file gets the samples whose moment has come, exactly those a device would get, never ahead of
// the program; a stop ends the stream where it came.
#pragma once

#include <cstdint>
#include <span>

#include "native/player_hand_off.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {

// A host's WAV file as the driver writes it: its rate, and the samples appended in order.
class SampleFile {
public:
    virtual std::uint32_t sample_rate() const = 0;
    // False once the file takes no more.
    virtual bool append(std::span<const std::int16_t> samples) = 0;

protected:
    ~SampleFile() = default;
};

// Plays every run of the player into the file, the wave made with `sine_cosine`. True once the
// sound has ended, false when the file cannot be written.
bool play_to_wav(SampleFile& wav, PlayerHandOff& player, SineCosine sine_cosine = standard_sine_cosine);

}  // namespace kx590
