// The ALSA device driver of the sound thread: a playback stream opened without blocking, made a
// period at a time as the device has room, so the player runs no further ahead of the sound than
// the device holds. A stop cuts the sound at once.
#pragma once

#include <poll.h>

#include <memory>
#include <span>
#include <string>

#include "host/alsa_library.hpp"
#include "host/shared_player.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {

class AlsaOutput {
public:
    // 16-bit mono at 48000 Hz, resampled by the library where the device cannot; nullptr when
    // the PCM cannot be opened or set up. Never blocks.
    static std::unique_ptr<AlsaOutput> open(const AlsaLibrary& alsa, const std::string& name);
    ~AlsaOutput();
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // Plays every run of the player, until the sound has ended, the device failed, or the
    // player stayed idle for `rest_ns` after a run (-1: never). The wave is made with
    // `sine_cosine`.
    enum class End { sound_ended, rested, failed };
    End play(SharedPlayer& player, std::int64_t rest_ns, SineCosine sine_cosine);

private:
    explicit AlsaOutput(const AlsaLibrary& alsa) : alsa_(alsa) {}
    bool set_hardware();
    bool set_software();
    // Waits until the device has room or the player wakes the thread. False when only the
    // player did.
    bool wait_for_room(std::span<pollfd> fds, const SharedPlayer& player);
    // Throws away what the device still holds and makes it ready for a new stream.
    void discard();
    void close();

    const AlsaLibrary& alsa_;
    snd_pcm_t* pcm_ = nullptr;
    snd_pcm_uframes_t buffer_ = 0;
    snd_pcm_uframes_t period_ = 0;
};

}  // namespace kx590
