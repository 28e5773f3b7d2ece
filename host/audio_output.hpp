// The tone generator and tick clock of the real host. One thread owns both: with a sound
// device it ticks the player at exact sample positions while it makes the samples; with none
// it ticks the player on a silent real-time clock. Either way it sleeps while the player is idle.
//
// Chosen by KX590_AUDIO:
//   unset or "default"  ALSA's default PCM (PulseAudio or PipeWire on a desktop)
//   "alsa:NAME"         an ALSA PCM by name
//   "wav:PATH"          a 16-bit mono WAV file, written in real time with the samples a device
//                       would get; complete and valid however the program ends
//   "none"              the silent clock
// Anything else means the default device. A device that cannot be opened, or fails later,
// leaves the silent clock in its place; nothing is ever printed.
//
// In main, before the run and outliving it (the player outlives both):
//     TonePlayer player;
//     auto audio = AudioOutput::open(player, std::getenv("KX590_AUDIO"));
//     ... run_program(platform, player, environment) ...
// The end sequence stops the tune; destroying the AudioOutput then ends its thread. open()
// returns at once: ALSA is loaded and the device opened on the audio thread, so the first
// screen never waits for either. The thread blocks every signal, so handlers run on the
// program's threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "music/tone_player.hpp"

namespace kx590 {

struct AlsaLibrary;

struct AudioChoice {
    enum class Kind { alsa, wav, none };
    Kind kind = Kind::alsa;
    std::string name = "default";  // the ALSA PCM, or the WAV file's path
};

AudioChoice parse_audio_choice(const char* kx590_audio);

// Between the ends of entries the program sees nothing change but the tick counts, so the
// silent clock and the WAV writer wake at each entry's end and otherwise once in this many
// ticks (82 ms), running the ticks that have come due in one batch.
inline constexpr std::uint64_t wake_every_ticks = 48;

// The next tick, counted from a run's first, that such a clock must run on time once it has
// run `ticks_run` ticks: the one that ends the sounding entry (the next entry is taken, or the
// player goes idle), or the next multiple of wake_every_ticks if that comes first.
std::uint64_t next_wake_tick(std::uint64_t ticks_run, std::uint16_t ticks_left);

class AudioOutput {
public:
    // What drives the player at the moment.
    enum class Driver { starting, alsa, wav, silent };

    // Never fails and never waits for a device.
    static std::unique_ptr<AudioOutput> open(TonePlayer& player, const char* kx590_audio);
    static std::unique_ptr<AudioOutput> open(TonePlayer& player, const AudioChoice& choice);
    // With ALSA from `load_alsa`, called on the audio thread; a null library is a machine
    // without ALSA.
    using AlsaLoader = const AlsaLibrary* (*)();
    static std::unique_ptr<AudioOutput> open(TonePlayer& player, const AudioChoice& choice, AlsaLoader load_alsa);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Driver driver() const;

    // Async-signal-safe, for the platform's handlers of deadly signals: brings a WAV file's
    // header up to date with every sample written. (The header is kept valid as the file
    // grows, so this only adds the last block.) TonePlayer::stop_player is async-signal-safe
    // too, and silences a device at once.
    void finalise_from_signal() const noexcept;

    // CPU time used by the audio thread so far; for benchmarks.
    std::chrono::nanoseconds thread_cpu_time() const;

    struct State;

private:
    explicit AudioOutput(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace kx590
