#include "platform/audio_output.hpp"

#include <alsa/asoundlib.h>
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
#include <string_view>
#include <thread>
#include <vector>

#include "platform/square_wave.hpp"
#include "platform/wav_file.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t device_rate = 48000;
constexpr unsigned device_latency_us = 40000;
constexpr std::uint32_t wav_rate = 44100;
// The WAV file is written a block at a time, each when its first sample is due: 10 ms, about
// a device's period.
constexpr std::size_t wav_block = 441;
// The silent clock wakes for this many ticks at a time, as a device's period covers several.
constexpr std::uint64_t silent_batch_ticks = 4;
// After the tune runs dry, silence goes on this long before the stream stops: a device then has
// played out everything it had, and the file ends as the device's sound would.
constexpr std::int64_t linger_ms = 50;
// Behind the clock by more than this, the process was stopped: go on from now, as a device's
// stream would after an underrun, instead of catching up at speed.
constexpr std::int64_t resync_ns = 200'000'000;

std::int64_t now_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Tick k of a run of the silent clock, in nanoseconds from its start.
std::int64_t tick_ns(std::uint64_t k) {
    return static_cast<std::int64_t>(k * player_tick_cycles * 1'000'000'000ull / timer_hz);
}

void silent_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

// An ALSA playback stream, opened without blocking, written without blocking.
struct AlsaPcm {
    snd_pcm_t* pcm = nullptr;
    std::uint32_t rate = device_rate;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;

    bool open(const std::string& name) {
        // The library's own messages would land in the middle of the screen.
        snd_lib_error_set_handler(&silent_alsa_errors);
        if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm = nullptr;
            return false;
        }
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, device_rate, 1,
                               device_latency_us) < 0 ||
            snd_pcm_get_params(pcm, &buffer, &period) < 0 || period == 0) {
            close();
            return false;
        }
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        unsigned actual = device_rate;
        if (snd_pcm_hw_params_current(pcm, hw) == 0 && snd_pcm_hw_params_get_rate(hw, &actual, nullptr) == 0 &&
            actual > 0)
            rate = actual;
        return true;
    }
    // Throws away what the device still holds and makes it ready for a new stream.
    void discard() {
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
    }
    void close() {
        if (!pcm) return;
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    ~AlsaPcm() { close(); }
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

struct AudioOutput::State final : TickClock {
    State(TonePlayer& p, AudioChoice c) : player(p), choice(std::move(c)) {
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
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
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
        AlsaPcm device;
        const bool opened = device.open(choice.name);
        {
            const std::lock_guard lock(phase_lock);
            opening = false;
            if (quit) return;
        }
        if (opened) {
            driver = Driver::alsa;
            if (play_on_device(device)) return;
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
    SquareWave wave(device.rate);
    std::vector<std::int16_t> block(device.period);
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(0, snd_pcm_poll_descriptors_count(device.pcm))) + 1);
    const std::int64_t linger_frames =
        static_cast<std::int64_t>(device.buffer) + std::int64_t{device.rate} * linger_ms / 1000;

    // Waits until the device has room or the player changes.
    const auto wait_for_room = [&] {
        const int n = snd_pcm_poll_descriptors(device.pcm, fds.data(), static_cast<unsigned>(fds.size() - 1));
        fds[static_cast<std::size_t>(n)] = {wake_fd, POLLIN, 0};
        if (::poll(fds.data(), static_cast<nfds_t>(n + 1), 100) <= 0) return;
        if (fds[static_cast<std::size_t>(n)].revents) drain_wake();
    };

    for (;;) {
        wait_for_start();
        if (quitting.load()) return true;
        wave.restart();
        const std::uint16_t stops = player.stops();
        std::int64_t silent_frames = 0;
        while (!stream_over(stops)) {
            wave.render(player, block);
            for (std::size_t done = 0; done < block.size() && !stream_over(stops);) {
                const snd_pcm_sframes_t r = snd_pcm_writei(device.pcm, block.data() + done, block.size() - done);
                if (r == -EAGAIN) {
                    wait_for_room();
                } else if (r < 0) {
                    // Underruns and suspends are recovered; anything else ends the device.
                    if (snd_pcm_recover(device.pcm, static_cast<int>(r), 1) < 0) return false;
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

// True when the thread is to end, false when the file cannot be written.
bool AudioOutput::State::play_to_wav() {
    SquareWave wave(wav->sample_rate());
    std::array<std::int16_t, wav_block> block;
    const std::int64_t linger_frames = std::int64_t{wav->sample_rate()} * linger_ms / 1000;
    for (;;) {
        wait_for_start();
        if (quitting.load()) return true;
        wave.restart();
        const std::uint16_t stops = player.stops();
        std::int64_t origin = now_ns();
        std::uint64_t written = 0;
        std::int64_t silent_frames = 0;
        while (!stream_over(stops)) {
            wave.render(player, block);
            if (!wav->append(block)) return false;
            written += block.size();
            if (player.running()) {
                silent_frames = 0;
            } else if ((silent_frames += static_cast<std::int64_t>(block.size())) >= linger_frames) {
                break;
            }
            const std::int64_t due =
                origin + static_cast<std::int64_t>(written * 1'000'000'000ull / wav->sample_rate());
            while (!sleep_until(due) && !stream_over(stops)) {
            }
            if (const std::int64_t late = now_ns() - due; late > resync_ns) origin += late;
        }
        if (quitting.load()) return true;
    }
}

void AudioOutput::State::run_silent() {
    for (;;) {
        wait_for_start();
        if (quitting.load()) return;
        std::int64_t origin = now_ns();
        // The first tick falls at once, as on a device's first sample; later wakes run the
        // ticks that have come due, a few at a time.
        std::uint64_t k = 0;
        std::uint64_t wake_at = 0;
        while (player.running() && !quitting.load()) {
            const std::int64_t due = origin + tick_ns(wake_at);
            if (!sleep_until(due)) continue;
            const std::int64_t now = now_ns();
            if (now - due > resync_ns) origin += now - due;
            while (origin + tick_ns(k) <= now && player.running()) player.tick(), ++k;
            wake_at = (k + silent_batch_ticks - 1) / silent_batch_ticks * silent_batch_ticks;
        }
    }
}

AudioOutput::AudioOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<AudioOutput> AudioOutput::open(TonePlayer& player, const char* kx590_audio) {
    return open(player, parse_audio_choice(kx590_audio));
}

std::unique_ptr<AudioOutput> AudioOutput::open(TonePlayer& player, const AudioChoice& choice) {
    auto state = std::make_shared<State>(player, choice);
    if (choice.kind == AudioChoice::Kind::wav) state->wav = WavFile::create(choice.name.c_str(), wav_rate);
    if (choice.kind != AudioChoice::Kind::alsa) state->driver = state->wav ? Driver::wav : Driver::silent;
    player.attach_clock(state.get());

    // Signals go to the program's threads, never to this one.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        state->thread = std::thread([s = state] {
            s->run();
            timespec ts;
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            s->final_cpu_ns = std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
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
            return std::chrono::nanoseconds(std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec);
    }
    return std::chrono::nanoseconds(s.final_cpu_ns.load());
}

}  // namespace kx590
