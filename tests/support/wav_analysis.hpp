// Reading back what the tone generator wrote: a WAV file's samples, and the notes in them
// with their pitch and onset, measured from the samples alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kx590 {

struct WavSamples {
    std::uint32_t sample_rate = 0;
    std::vector<std::int16_t> samples;
    // The data chunk reaches exactly to the end of the file: nothing half written after it.
    bool complete = false;
};

// A 16-bit mono PCM WAV file's contents; nothing when the bytes are not a valid one.
std::optional<WavSamples> read_wav(std::string_view file_bytes);

struct HeardNote {
    double onset_s;   // from the first sample
    double length_s;  // to the next note's onset, or to the silence after it
    double hz;
};

// The notes of a recording of square or sine waves: sound is told from silence by level, and
// one note from the next by the spacing of zero crossings. A change of pitch is placed where
// the two notes' phase lines meet, so it is found to a small part of a cycle.
std::vector<HeardNote> find_notes(std::span<const std::int16_t> samples, std::uint32_t sample_rate);

}  // namespace kx590
