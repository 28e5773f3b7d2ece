#include "host/audio_output.hpp"

#include <unistd.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host/alsa_library.hpp"
#include "host/alsa_output.hpp"
#include "host/maths_library.hpp"
#include "host/silent_clock.hpp"
#include "host/sound_clock.hpp"
#include "host/wav_file.hpp"
#include "host/wav_writer.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t wav_rate = 44100;
// How long the player stays idle before ALSA is let go.
constexpr std::int64_t alsa_rest_ns = 1'500'000'000;

// Raised by the thread itself: the sound library and its plugins run here, and a fault in them
// must reach the handler that gives the terminal back. abort() raises SIGABRT on its caller.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal the program's threads take.
sigset_t signals_for_the_program() {
    sigset_t set;
    sigfillset(&set);
    for (const int s : fault_signals) sigdelset(&set, s);
    return set;
}

}  // namespace

std::optional<std::string> AudioOutput::problem(const AudioChoice& choice, AlsaLoader load_alsa) {
    if (choice.kind == AudioChoice::Kind::wav) {
        // The run creates it again, empty, when it starts the sound.
        const int fd = ::open(choice.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return "the file cannot be created: " + std::string(std::strerror(errno));
        ::close(fd);
    } else if (choice.kind == AudioChoice::Kind::alsa && choice.name != "default") {
        const AlsaLibrary* alsa = load_alsa();
        if (!alsa) return std::string("the ALSA library (libasound) is not installed");
        if (!AlsaOutput::open(*alsa, choice.name)) return std::string("the ALSA device cannot be opened");
    }
    return std::nullopt;
}

struct AudioOutput::State {
    State(SharedPlayer& p, AudioChoice c, AlsaLoader load, AlsaReleaser release)
        : player(p), choice(std::move(c)), load_alsa(load), release_alsa(release) {
        opening = choice.kind == AudioChoice::Kind::alsa;
    }

    void run();
    void run_alsa();

    SharedPlayer& player;
    AudioChoice choice;
    AlsaLoader load_alsa;
    AlsaReleaser release_alsa;
    std::unique_ptr<WavFile> wav;
    std::atomic<Driver> driver{Driver::starting};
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
    if (choice.kind == AudioChoice::Kind::alsa) return run_alsa();
    if (wav)
        if (const auto maths = MathsLibrary::load(); maths && play_to_wav(*wav, player, maths->sine_cosine())) return;
    // No file, or it failed: the tune goes on, silent, at the same pace.
    driver = Driver::silent;
    run_silent_clock(player);
}

// The device is opened at once for the start-up tune, then again for the first tone after
// each rest.
void AudioOutput::State::run_alsa() {
    for (;;) {
        const AlsaLibrary* alsa = load_alsa();
        std::unique_ptr<MathsLibrary> maths = alsa ? MathsLibrary::load() : nullptr;
        std::unique_ptr<AlsaOutput> device = maths ? AlsaOutput::open(*alsa, choice.name) : nullptr;
        {
            const std::lock_guard lock(phase_lock);
            opening = false;
            // Ended while the open hung: the player may be gone already.
            if (quit) return;
        }
        AlsaOutput::End end = AlsaOutput::End::failed;
        if (device) {
            driver = Driver::alsa;
            end = device->play(player, release_alsa ? alsa_rest_ns : -1, maths->sine_cosine());
        }
        if (end == AlsaOutput::End::failed) {
            // No device, or it failed: the tune goes on, silent, at the same pace.
            device.reset();
            driver = Driver::silent;
            end = run_silent_clock(player, release_alsa ? alsa_rest_ns : -1) ? AlsaOutput::End::sound_ended
                                                                            : AlsaOutput::End::rested;
        }
        if (end == AlsaOutput::End::sound_ended) return;
        device.reset();
        maths.reset();
        release_alsa();
        // What the library and the device's buffers took goes back to the system.
        ::malloc_trim(0);
        driver = Driver::resting;
        if (!player.begin_run()) return;
        {
            const std::lock_guard lock(phase_lock);
            if (quit) return;
            opening = true;
        }
    }
}

AudioOutput::AudioOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<AudioOutput> AudioOutput::open(SharedPlayer& player, const AudioChoice& choice) {
    return open(player, choice, &system_alsa, &release_system_alsa);
}

std::unique_ptr<AudioOutput> AudioOutput::open(SharedPlayer& player, const AudioChoice& choice,
                                               AlsaLoader load_alsa, AlsaReleaser release_alsa) {
    auto state = std::make_shared<State>(player, choice, load_alsa, release_alsa);
    if (choice.kind == AudioChoice::Kind::wav) state->wav = WavFile::create(choice.name.c_str(), wav_rate);
    if (choice.kind != AudioChoice::Kind::alsa) state->driver = state->wav ? Driver::wav : Driver::silent;

    // The thread starts with the mask it is created with: no signal of the program's can land
    // on it, not even before its first instruction.
    const sigset_t blocked = signals_for_the_program();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    try {
        state->thread = std::thread([s = state] {
            // The faults may have been blocked on the thread that made this one.
            sigset_t faults;
            sigemptyset(&faults);
            for (const int f : fault_signals) sigaddset(&faults, f);
            pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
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
    bool stuck;
    {
        const std::lock_guard lock(s.phase_lock);
        s.quit = true;
        stuck = s.opening;
    }
    s.player.end_sound();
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
