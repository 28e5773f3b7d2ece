#include "host/alsa_output.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "host/process_clock.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t device_rate = 48000;
// The device holds two periods and wakes the stream each time one has played: every 50 ms,
// with 50 ms in hand. Each wake costs more than the samples it makes, most of all through
// PulseAudio's plugin. (A wake-up threshold above a period does not help: that plugin reports
// room at every period all the same.)
constexpr unsigned device_buffer_us = 100000;
constexpr unsigned device_period_us = 50000;

}  // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::open(const AlsaLibrary& alsa, const std::string& name) {
    std::unique_ptr<AlsaOutput> out(new AlsaOutput(alsa));
    if (alsa.pcm_open(&out->pcm_, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        out->pcm_ = nullptr;
        return nullptr;
    }
    if (!out->set_hardware() || !out->set_software()) return nullptr;
    return out;
}

AlsaOutput::~AlsaOutput() { close(); }

bool AlsaOutput::set_hardware() {
    snd_pcm_hw_params_t* hw = nullptr;
    if (alsa_.pcm_hw_params_malloc(&hw) < 0) return false;
    unsigned buffer_us = device_buffer_us;
    unsigned period_us = device_period_us;
    const bool set = alsa_.pcm_hw_params_any(pcm_, hw) >= 0 &&
                     alsa_.pcm_hw_params_set_rate_resample(pcm_, hw, 1) >= 0 &&
                     alsa_.pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                     alsa_.pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16) >= 0 &&
                     alsa_.pcm_hw_params_set_channels(pcm_, hw, 1) >= 0 &&
                     alsa_.pcm_hw_params_set_rate(pcm_, hw, device_rate, 0) >= 0 &&
                     alsa_.pcm_hw_params_set_buffer_time_near(pcm_, hw, &buffer_us, nullptr) >= 0 &&
                     alsa_.pcm_hw_params_set_period_time_near(pcm_, hw, &period_us, nullptr) >= 0 &&
                     alsa_.pcm_hw_params(pcm_, hw) >= 0 && alsa_.pcm_hw_params_get_buffer_size(hw, &buffer_) >= 0 &&
                     alsa_.pcm_hw_params_get_period_size(hw, &period_, nullptr) >= 0 && period_ > 0 &&
                     buffer_ >= period_;
    alsa_.pcm_hw_params_free(hw);
    return set;
}

// Starts playing once the buffer is full; wakes when a period has room.
bool AlsaOutput::set_software() {
    snd_pcm_sw_params_t* sw = nullptr;
    if (alsa_.pcm_sw_params_malloc(&sw) < 0) return false;
    const bool set = alsa_.pcm_sw_params_current(pcm_, sw) >= 0 &&
                     alsa_.pcm_sw_params_set_start_threshold(pcm_, sw, buffer_ / period_ * period_) >= 0 &&
                     alsa_.pcm_sw_params_set_avail_min(pcm_, sw, period_) >= 0 && alsa_.pcm_sw_params(pcm_, sw) >= 0;
    alsa_.pcm_sw_params_free(sw);
    return set;
}

void AlsaOutput::discard() {
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_prepare(pcm_);
}

void AlsaOutput::close() {
    if (!pcm_) return;
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_close(pcm_);
    pcm_ = nullptr;
}

bool AlsaOutput::wait_for_room(std::span<pollfd> fds, const SharedPlayer& player) {
    const int n = std::max(0, alsa_.pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(fds.size() - 1)));
    const auto ours = static_cast<std::size_t>(n);
    fds[ours] = {player.wake_fd(), POLLIN, 0};
    // A device that never says so is tried again now and then.
    if (::poll(fds.data(), static_cast<nfds_t>(n + 1), 100) <= 0 || n == 0) return true;
    const bool woken = fds[ours].revents != 0;
    if (woken) player.take_wake();
    unsigned short revents = 0;
    if (alsa_.pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(n), &revents) < 0) return true;
    // An error state too: the write reports it.
    return (revents & (POLLOUT | POLLERR | POLLNVAL)) != 0 || !woken;
}

AlsaOutput::End AlsaOutput::play(SharedPlayer& player, std::int64_t rest_ns, SineCosine sine_cosine) {
    SquareWave wave(device_rate, sine_cosine);
    std::vector<std::int16_t> block(period_);
    std::vector<SpeakerState> speaker;
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(0, alsa_.pcm_poll_descriptors_count(pcm_))) + 1);
    const std::int64_t linger_frames = static_cast<std::int64_t>(buffer_) + std::int64_t{device_rate} * linger_ms / 1000;

    for (;;) {
        const auto start = player.begin_run_by(rest_ns < 0 ? -1 : now_ns() + rest_ns);
        if (start == SharedPlayer::RunStart::ended) return End::sound_ended;
        if (start == SharedPlayer::RunStart::idle) return End::rested;
        wave.restart();
        std::int64_t silent_frames = 0;
        while (player.in_run()) {
            // Each period is made once the device has room for it.
            if (!wait_for_room(fds, player)) continue;
            speaker.resize(wave.ticks_within(block.size()) + 1);
            player.tick_into(speaker);
            wave.render(speaker, block);
            const bool running = player.now().running;
            for (std::size_t done = 0; done < block.size() && player.in_run();) {
                const snd_pcm_sframes_t r = alsa_.pcm_writei(pcm_, block.data() + done, block.size() - done);
                if (r == -EAGAIN) {
                    wait_for_room(fds, player);
                } else if (r < 0) {
                    // Underruns and suspends are recovered; anything else ends the device.
                    if (alsa_.pcm_recover(pcm_, static_cast<int>(r), 1) < 0) return End::failed;
                } else {
                    done += static_cast<std::size_t>(r);
                }
            }
            if (running) {
                silent_frames = 0;
            } else if ((silent_frames += static_cast<std::int64_t>(block.size())) >= linger_frames) {
                break;
            }
        }
        if (player.sound_ended()) return End::sound_ended;
        // A stop cuts the sound at once; after the tune's end only silence is left to throw away.
        discard();
    }
}

}  // namespace kx590
