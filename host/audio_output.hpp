// The sound thread of the real host: it loads ALSA and opens the device, then plays the shared
// player through one driver (the ALSA device, a WAV file, or the silent clock) and falls back to
// the silent clock when a device cannot be had or fails. Either way it sleeps while the player
// is idle. ALSA is held only while tones come: once the player has been idle for a rest
// (1.5 s), the device is closed and the library and its configuration are let go; the next
// tone opens them again, and its sound starts with the new stream.
//
// Chosen by KX590_AUDIO (read into the settings' AudioChoice):
//   unset or "default"  ALSA's default PCM (PulseAudio or PipeWire on a desktop)
//   "alsa:NAME"         an ALSA PCM by name
//   "wav:PATH"          a 16-bit mono WAV file, written in real time with the samples a device
//                       would get; complete and valid however the program ends
//   "none"              the silent clock
// A value of any other form, a WAV file that cannot be created and a named device that cannot be
// opened are found before the run (`problem`), and end the program with status 2. The default
// device may be missing; it, or any device that fails later, leaves the silent clock in its
// place, and nothing is printed.
//
// In main, before the run and outliving it (the player outlives both):
//     SharedPlayer player;
//     auto audio = AudioOutput::open(player, *settings.audio);
//     ... run_program(platform, player, environment) ...
// The end sequence stops the tune; destroying the AudioOutput then ends its thread. open()
// returns at once: ALSA is loaded and the device opened on the sound thread, so the first
// screen never waits for either. The thread blocks every signal but the faults it may raise
// itself, so the program's handlers run on the program's threads, and a fault on this one
// still reaches the handler that gives the terminal back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/shared_player.hpp"
#include "native/settings.hpp"

namespace kx590 {

struct AlsaLibrary;

class AudioOutput {
public:
    // What drives the player at the moment; resting: ALSA let go until the next tone.
    enum class Driver { starting, alsa, wav, silent, resting };

    // Never fails and never waits for a device.
    static std::unique_ptr<AudioOutput> open(SharedPlayer& player, const AudioChoice& choice);
    // With ALSA from `load_alsa`, called on the sound thread; a null library is a machine
    // without ALSA. `release_alsa`, when given, lets it go at each rest.
    using AlsaLoader = const AlsaLibrary* (*)();
    using AlsaReleaser = void (*)();
    static std::unique_ptr<AudioOutput> open(SharedPlayer& player, const AudioChoice& choice, AlsaLoader load_alsa,
                                             AlsaReleaser release_alsa = nullptr);
    // Why the chosen output cannot be had, asked before anything is drawn: a WAV file that cannot
    // be created, a named ALSA device that cannot be opened. The default device may be missing
    // without a word (the tune is then silent): nothing for it.
    static std::optional<std::string> problem(const AudioChoice& choice, AlsaLoader load_alsa);
    ~AudioOutput();
    // Ends the sound and waits for its thread, at most `patience_ns` when that is not -1; true
    // once the thread has ended (or can touch nothing more). False when a device holds it (a
    // write that never returns): then the player and this object may still be in use by it, and
    // the process must end without destroying them. Destroying it finishes without a bound.
    bool finish(std::int64_t patience_ns = -1);
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Driver driver() const;

    // Async-signal-safe, for the platform's handlers of deadly signals: brings a WAV file's
    // header up to date with every sample written. (The header is kept valid as the file
    // grows, so this only adds the last block.) SharedPlayer::end_sound is async-signal-safe
    // too, and silences a device at once.
    void finalise_from_signal() const noexcept;

    // A WAV file that stopped taking samples before the end (a full disk, the file size limit):
    // why, for a line after the terminal is given back; nothing when it holds everything.
    std::optional<std::string> shortfall() const;

    // CPU time used by the sound thread so far; for benchmarks.
    std::chrono::nanoseconds thread_cpu_time() const;

    struct State;

private:
    explicit AudioOutput(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace kx590
