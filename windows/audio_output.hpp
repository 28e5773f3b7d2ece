// The sound thread of the Windows host: the tune through the Windows audio API (waveOut, 16-bit
// mono blocks from the square wave), into a WAV file written in real time, or on the silent
// clock. A device that cannot be opened, or fails, leaves the silent clock in its place.
//
// Chosen by KX590_AUDIO, as on the terminal host:
//   unset or "default"  the default audio device (the wave mapper)
//   "wav:PATH"          a 16-bit mono WAV file with the samples a device would get, complete and
//                       valid however the program ends
//   "none"              the silent clock
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "windows/shared_player.hpp"
#include "windows/wave_out.hpp"

namespace kx590 {

struct WindowsAudioChoice {
    enum class Kind { device, wav, none };
    Kind kind = Kind::device;
    std::string path;  // the WAV file's, UTF-8
};

class AudioOutput {
public:
    enum class Driver { starting, device, wav, silent };

    // Why the choice cannot be had, asked before anything is drawn: a WAV file that cannot be
    // created. The default device may be missing without a word.
    static std::optional<std::string> problem(const WindowsAudioChoice& choice);
    // Returns at once; the device is opened on the sound thread, through the system's waveOut
    // unless `wave_out` is given.
    static std::unique_ptr<AudioOutput> open(SharedPlayer& player, const WindowsAudioChoice& choice,
                                             const WaveOutCalls* wave_out = nullptr);
    // Stops the sound and waits for the sound thread, at most `bound`: false when a device held
    // it longer (a driver that hangs in its reset or close). The process must then end without
    // waiting for it, and before the player goes.
    bool end(std::chrono::milliseconds bound);
    static constexpr int hung_bound_ms = 2000;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Driver driver() const;
    // From any end, on any thread: brings a WAV file's header up to date with every sample.
    void finalise_wav() const noexcept;

    struct State;

private:
    explicit AudioOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace kx590
