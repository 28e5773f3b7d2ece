#include "host/audio_output.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "host/alsa_library.hpp"
#include "sound/square_wave.hpp"
#include "host/wav_file.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t device_rate = 48000;
// The device holds two periods and wakes the stream each time one has played: every 50 ms,
// with 50 ms in hand. Each wake costs more than the samples it makes, most of all through
// PulseAudio's plugin. (A wake-up threshold above a period does not help: that plugin reports
// room at every period all the same.)
constexpr unsigned device_buffer_us = 100000;
constexpr unsigned device_period_us = 50000;
constexpr std::uint32_t wav_rate = 44100;
// The WAV file is written up to the moment at each wake, in pieces of at most this many
// samples: one piece a wake, the wakes being at most 82 ms apart.
constexpr std::size_t wav_piece = 4096;
// After the tune runs dry, silence goes on this long before the stream stops: a device then has
// played out everything it had, and the file ends as the device's sound would.
constexpr std::int64_t linger_ms = 50;
// Behind the clock by more than this, the process was stopped: go on from now, as a device's
// stream would after an underrun, instead of catching up at speed.
constexpr std::int64_t resync_ns = 200'000'000;
constexpr std::int64_t ns_per_s = 1'000'000'000;

std::int64_t now_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec;
}

// a x b / c, rounded down, without overflow for any run of the program.
std::int64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return static_cast<std::int64_t>(a / c * b + a % c * b / c);
}

// Tick k of a run of the silent clock, in nanoseconds from its start.
std::int64_t tick_ns(std::uint64_t k) { return scale(k * player_tick_cycles, ns_per_s, timer_hz); }

// An ALSA playback stream, opened without blocking, written without blocking.
struct AlsaPcm {
    explicit AlsaPcm(const AlsaLibrary& library) : alsa(library) {}

    bool open(const std::string& name) {
        if (alsa.pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm = nullptr;
            return false;
        }
        if (!set_hardware() || !set_software()) {
            close();
            return false;
        }
        return true;
    }
    // 16-bit mono at exactly our rate (resampled by the library where the device cannot).
    bool set_hardware() {
        snd_pcm_hw_params_t* hw = nullptr;
        if (alsa.pcm_hw_params_malloc(&hw) < 0) return false;
        unsigned buffer_us = device_buffer_us;
        unsigned period_us = device_period_us;
        const bool set = alsa.pcm_hw_params_any(pcm, hw) >= 0 &&
                         alsa.pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
                         alsa.pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                         alsa.pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) >= 0 &&
                         alsa.pcm_hw_params_set_channels(pcm, hw, 1) >= 0 &&
                         alsa.pcm_hw_params_set_rate(pcm, hw, device_rate, 0) >= 0 &&
                         alsa.pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr) >= 0 &&
                         alsa.pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr) >= 0 &&
                         alsa.pcm_hw_params(pcm, hw) >= 0 && alsa.pcm_hw_params_get_buffer_size(hw, &buffer) >= 0 &&
                         alsa.pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0 && period > 0 &&
                         buffer >= period;
        alsa.pcm_hw_params_free(hw);
        return set;
    }
    // Starts playing once the buffer is full; wakes when a period has room.
    bool set_software() {
        snd_pcm_sw_params_t* sw = nullptr;
        if (alsa.pcm_sw_params_malloc(&sw) < 0) return false;
        const bool set = alsa.pcm_sw_params_current(pcm, sw) >= 0 &&
                         alsa.pcm_sw_params_set_start_threshold(pcm, sw, buffer / period * period) >= 0 &&
                         alsa.pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 && alsa.pcm_sw_params(pcm, sw) >= 0;
        alsa.pcm_sw_params_free(sw);
        return set;
    }
    // Throws away what the device still holds and makes it ready for a new stream.
    void discard() {
        alsa.pcm_drop(pcm);
        alsa.pcm_prepare(pcm);
    }
    void close() {
        if (!pcm) return;
        alsa.pcm_drop(pcm);
        alsa.pcm_close(pcm);
        pcm = nullptr;
    }
    ~AlsaPcm() { close(); }
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    const AlsaLibrary& alsa;
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
};

}  // namespace

AudioChoice parse_audio_choice(const char* value) {
    const std::string_view v = value ? value : "";
    if (v == "none") return {AudioChoice::Kind::none, ""};
    if (v.starts_with("wav:")) {
        if (v.size() == 4) return {AudioChoice::Kind::none, ""};
        return {AudioChoice::Kind::wav, std::string(v.substr(4))};
    }
    if (v.starts_with("alsa:") && v.size() > 5) return {AudioChoice::Kind::alsa, std::string(v.substr(5))};
    return {};
}

std::uint64_t next_wake_tick(std::uint64_t ticks_run, std::uint16_t ticks_left) {
    // Before a run's first tick nothing is loaded: that tick is due at once.
    const std::uint64_t entry_end = ticks_run + std::max<std::uint16_t>(ticks_left, 1) - 1;
    const std::uint64_t batch_end = (ticks_run + wake_every_ticks - 1) / wake_every_ticks * wake_every_ticks;
    return std::min(entry_end, batch_end);
}

struct AudioOutput::State final : TickClock {
    State(TonePlayer& p, AudioChoice c, AlsaLoader load) : player(p), choice(std::move(c)), load_alsa(load) {
        wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        opening = choice.kind == AudioChoice::Kind::alsa;
    }
    ~State() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // From start_player and stop_player on the program's thread, or a signal handler.
    void player_changed() override { wake(); }
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }
    void drain_wake() const {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
    }

    // Sleeps until the moment on the monotonic clock, or a wake. False when woken.
    bool sleep_until(std::int64_t deadline) const {
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) return true;
        const timespec timeout{static_cast<time_t>(left / ns_per_s), static_cast<long>(left % ns_per_s)};
        pollfd p{wake_fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &timeout, nullptr);
        if (r == 0) return true;
        if (r > 0) drain_wake();
        return false;
    }
    // No CPU while the player is idle. Without a wake descriptor it has to look now and then.
    void wait_for_start() const {
        while (!quitting.load() && !player.running()) {
            pollfd p{wake_fd, POLLIN, 0};
            if (::poll(&p, 1, wake_fd >= 0 ? -1 : 20) > 0) drain_wake();
        }
    }
    bool stream_over(std::uint16_t stops) const { return quitting.load() || player.stops() != stops; }

    void run();
    bool play_on_device(AlsaPcm& device);
    bool play_to_wav();
    void run_silent();

    TonePlayer& player;
    AudioChoice choice;
    AlsaLoader load_alsa;
    int wake_fd = -1;
    std::unique_ptr<WavFile> wav;
    std::atomic<Driver> driver{Driver::starting};
    std::atomic<bool> quitting{false};
    // The device is opened on the thread; an open that hangs must not hold up the end.
    std::mutex phase_lock;
    bool opening = false;
    bool quit = false;

    std::thread thread;
    clockid_t cpu_clock{};
    std::atomic<bool> finished{false};
    std::atomic<std::int64_t> final_cpu_ns{0};
};

void AudioOutput::State::run() {
    if (choice.kind == AudioChoice::Kind::alsa) {
        const AlsaLibrary* alsa = load_alsa();
        std::optional<AlsaPcm> device;
        if (alsa && !device.emplace(*alsa).open(choice.name)) device.reset();
        {
            const std::lock_guard lock(phase_lock);
            opening = false;
            if (quit) return;
        }
        if (device) {
            driver = Driver::alsa;
            if (play_on_device(*device)) return;
        }
    } else if (wav) {
        if (play_to_wav()) return;
    }
    // No device, or it failed: the tune goes on, silent, at the same pace.
    driver = Driver::silent;
    run_silent();
}

// True when the thread is to end, false when the device failed.
bool AudioOutput::State::play_on_device(AlsaPcm& device) {
    const AlsaLibrary& alsa = device.alsa;
    SquareWave wave(device_rate);
    std::vector<std::int16_t> block(device.period);
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(0, alsa.pcm_poll_descriptors_count(device.pcm))) + 1);
    const std::int64_t linger_frames =
        static_cast<std::int64_t>(device.buffer) + std::int64_t{device_rate} * linger_ms / 1000;

    // Waits until the device has room or the player changes. False when only the player did.
    const auto wait_for_room = [&] {
        const int n = std::max(
            0, alsa.pcm_poll_descriptors(device.pcm, fds.data(), static_cast<unsigned>(fds.size() - 1)));
        const auto ours = static_cast<std::size_t>(n);
        fds[ours] = {wake_fd, POLLIN, 0};
        // A device that never says so is tried again now and then.
        if (::poll(fds.data(), static_cast<nfds_t>(n + 1), 100) <= 0 || n == 0) return true;
        const bool woken = fds[ours].revents != 0;
        if (woken) drain_wake();
        unsigned short revents = 0;
        if (alsa.pcm_poll_descriptors_revents(device.pcm, fds.data(), static_cast<unsigned>(n), &revents) < 0)
            return true;
        // An error state too: the write reports it.
        return (revents & (POLLOUT | POLLERR | POLLNVAL)) != 0 || !woken;
    };

    for (;;) {
        wait_for_start();
        if (quitting.load()) return true;
        wave.restart();
        const std::uint16_t stops = player.stops();
        std::int64_t silent_frames = 0;
        while (!stream_over(stops)) {
            // Each period is made once the device has room for it: the player runs no further
            // ahead of the sound than the device holds.
            if (!wait_for_room()) continue;
            wave.render(player, block);
            for (std::size_t done = 0; done < block.size() && !stream_over(stops);) {
                const snd_pcm_sframes_t r = alsa.pcm_writei(device.pcm, block.data() + done, block.size() - done);
                if (r == -EAGAIN) {
                    wait_for_room();
                } else if (r < 0) {
                    // Underruns and suspends are recovered; anything else ends the device.
                    if (alsa.pcm_recover(device.pcm, static_cast<int>(r), 1) < 0) return false;
                } else {
                    done += static_cast<std::size_t>(r);
                }
            }
            if (player.running()) {
                silent_frames = 0;
            } else if ((silent_frames += static_cast<std::int64_t>(block.size())) >= linger_frames) {
                break;
            }
        }
        if (quitting.load()) return true;
        // A stop cuts the sound at once; after the tune's end only silence is left to throw away.
        device.discard();
    }
}

// The file gets the samples whose moment has come, at each wake: never ahead of the program,
// and a stop ends it where the stop came.
// True when the thread is to end, false when the file cannot be written.
bool AudioOutput::State::play_to_wav() {
    const std::uint32_t rate = wav->sample_rate();
    SquareWave wave(rate);
    std::array<std::int16_t, wav_piece> piece;
    const std::uint64_t linger_samples = std::uint64_t{rate} * linger_ms / 1000;
    // Nanoseconds from the stream's start to sample s.
    const auto sample_ns = [rate](std::uint64_t s) { return scale(s, ns_per_s, rate); };

    for (;;) {
        wait_for_start();
        if (quitting.load()) return true;
        wave.restart();
        const std::uint16_t stops = player.stops();
        std::int64_t origin = now_ns();
        std::uint64_t written = 0;
        std::optional<std::uint64_t> silent_from;  // where the player was first seen idle
        for (;;) {
            const bool over = stream_over(stops);
            const std::int64_t now = now_ns();
            if (const std::int64_t late = now - (origin + sample_ns(written)); late > resync_ns) origin += late;
            // Sample s is due once its moment has come.
            const auto since = static_cast<std::uint64_t>(now - origin);
            const auto due = static_cast<std::uint64_t>(scale(since, rate, ns_per_s)) + 1;
            while (written < due) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, piece.size()));
                const std::span<std::int16_t> part(piece.data(), n);
                // Stopped while the thread slept: up to now the speaker went on sounding.
                if (over)
                    wave.render_held(part);
                else
                    wave.render(player, part);
                if (!wav->append(part)) return false;
                written += n;
            }
            if (over) break;
            std::uint64_t wake_at;
            if (player.running()) {
                silent_from.reset();
                wake_at = wave.tick_position(next_wake_tick(wave.ticks(), player.ticks_left()));
            } else {
                if (!silent_from) silent_from = written;
                if (written - *silent_from >= linger_samples) break;
                wake_at = *silent_from + linger_samples;
            }
            sleep_until(origin + sample_ns(wake_at));
        }
        if (quitting.load()) return true;
    }
}

void AudioOutput::State::run_silent() {
    for (;;) {
        wait_for_start();
        if (quitting.load()) return;
        std::int64_t origin = now_ns();
        // The first tick falls at once, as on a device's first sample.
        std::uint64_t k = 0;
        std::uint16_t stops = player.stops();
        while (player.running() && !quitting.load()) {
            const std::int64_t due = origin + tick_ns(next_wake_tick(k, player.ticks_left()));
            const bool on_time = sleep_until(due);
            const std::int64_t now = now_ns();
            // The ticks still owed to a stopped run are not the new run's: it ticks on from now.
            if (player.stops() != stops) {
                stops = player.stops();
                while (origin + tick_ns(k) < now) ++k;
                continue;
            }
            // Woken by a start: look again.
            if (!on_time) continue;
            if (now - due > resync_ns) origin += now - due;
            while (origin + tick_ns(k) <= now && player.running() && player.stops() == stops) player.tick(), ++k;
        }
    }
}

AudioOutput::AudioOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<AudioOutput> AudioOutput::open(TonePlayer& player, const char* kx590_audio) {
    return open(player, parse_audio_choice(kx590_audio));
}

std::unique_ptr<AudioOutput> AudioOutput::open(TonePlayer& player, const AudioChoice& choice) {
    return open(player, choice, &system_alsa);
}

std::unique_ptr<AudioOutput> AudioOutput::open(TonePlayer& player, const AudioChoice& choice, AlsaLoader load_alsa) {
    auto state = std::make_shared<State>(player, choice, load_alsa);
    if (choice.kind == AudioChoice::Kind::wav) state->wav = WavFile::create(choice.name.c_str(), wav_rate);
    if (choice.kind != AudioChoice::Kind::alsa) state->driver = state->wav ? Driver::wav : Driver::silent;
    player.attach_clock(state.get());

    // Signals go to the program's threads, never to this one.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        state->thread = std::thread([s = state] {
            // Told apart from the program's thread in top and the debugger; named from
            // within, which costs the program's thread nothing.
            pthread_setname_np(pthread_self(), "kx590-sound");
            s->run();
            timespec ts;
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            s->final_cpu_ns = std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec;
            s->finished = true;
        });
        pthread_getcpuclockid(state->thread.native_handle(), &state->cpu_clock);
    } catch (const std::system_error&) {
        // No thread, no clock: the player stays idle and the program goes on without its tune.
        state->driver = Driver::silent;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(state)));
}

AudioOutput::~AudioOutput() {
    State& s = *state_;
    s.player.attach_clock(nullptr);
    bool stuck;
    {
        const std::lock_guard lock(s.phase_lock);
        s.quit = true;
        stuck = s.opening;
    }
    s.quitting = true;
    s.wake();
    if (!s.thread.joinable()) return;
    // Still inside the device's open: it finds the quit when it returns and touches nothing.
    if (stuck)
        s.thread.detach();
    else
        s.thread.join();
}

AudioOutput::Driver AudioOutput::driver() const { return state_->driver.load(); }

void AudioOutput::finalise_from_signal() const noexcept {
    if (state_->wav) state_->wav->finalise_from_signal();
}

std::chrono::nanoseconds AudioOutput::thread_cpu_time() const {
    const State& s = *state_;
    if (!s.finished.load() && s.thread.joinable()) {
        timespec ts;
        if (::clock_gettime(s.cpu_clock, &ts) == 0)
            return std::chrono::nanoseconds(std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec);
    }
    return std::chrono::nanoseconds(s.final_cpu_ns.load());
}

}  // namespace kx590
