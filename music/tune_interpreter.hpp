// The tune interpreter: reads tune strings in the music notation, keeps the tune settings
// from one string to the next, and feeds the tone queue.
#pragma once

#include <cstdint>
#include <string_view>

#include "music/player_port.hpp"
#include "music/tune_waits.hpp"

namespace kx590 {

struct TuneSettings {
    enum class Mode : std::uint8_t { foreground, background };
    enum class Articulation : std::uint8_t { legato, normal, staccato };

    Mode mode = Mode::foreground;
    std::uint8_t tempo = 120;      // 32-255
    std::uint8_t length = 4;       // the default length, 1-64; 4 is a quarter note
    std::uint8_t octave = 4;       // 0-6
    Articulation articulation = Articulation::normal;
    // A note's sounding part is queued but its gap is not yet: the repeat after a full queue
    // adds only the gap.
    bool note_half_queued = false;

    friend bool operator==(const TuneSettings&, const TuneSettings&) = default;
};

// Interprets the whole string, queueing its notes and rests, and starts the player if it
// queued any. Waits (through the host) while the queue is full, and in foreground mode until
// at most the last note is left. A malformed string raises error 5.
void play_tune(TuneSettings& settings, PlayerPort& player, TuneWaits& host, std::string_view tune);

// Silences everything at once and puts the settings back to their start values.
void stop_tune(TuneSettings& settings, PlayerPort& player);

// The pitch in whole hertz of a semitone (1 = C ... 12 = B) in an octave 0-6.
std::uint16_t note_hz(int octave, int semitone);

}  // namespace kx590
