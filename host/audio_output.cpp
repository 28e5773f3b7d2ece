#include "host/audio_output.hpp"

#include <unistd.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "host/alsa_library.hpp"
#include "host/alsa_output.hpp"
#include "host/maths_library.hpp"
#include "host/process_clock.hpp"
#include "host/process_ends.hpp"
#include "host/wav_file.hpp"
#include "native/player_hand_off.hpp"
#include "native/wav_playback.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t wav_rate = 44100;
// How long the player stays idle before ALSA is let go.
constexpr std::int64_t alsa_rest_ns = 1'500'000'000;

// The sound thread's stack instead of the 8 MiB a thread gets by default: measured at 8 KiB
// with the silent clock, 13-14 KiB through ALSA (its load and configuration, the null and file
// plugins, no device at all) and 22 KiB writing a WAV file, so a tenth of it at most. The
// guard below it is wider than any frame of the program's (the WAV writer's blocks are 8 KiB),
// so that an overflow faults instead of writing past it.
constexpr std::size_t sound_thread_stack_bytes = 256 * 1024;
constexpr std::size_t sound_thread_guard_bytes = 64 * 1024;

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
        // The header written: a full disk shows now. The run creates it again when it starts the sound.
        std::string why;
        if (!WavFile::create(choice.name.c_str(), wav_rate, &why)) return why;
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

    pthread_t thread{};
    bool joinable = false;
    bool held = false;  // the thread did not end within the patience given to finish
    // The thread's own stack for the handlers of its faults, a stack overflow's too.
    std::unique_ptr<char[]> alternate_stack{new char[alternate_stack_bytes]};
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
            // No device, or it failed: the tune goes on, silent, at the same pace, and nothing of
            // the sound is held meanwhile (no device behind a container or an ssh session).
            device.reset();
            maths.reset();
            if (release_alsa) {
                release_alsa();
                ::malloc_trim(0);
            }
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

namespace {

// The sound thread. `arg` is its share of the state, which it owns from here on.
void* sound_thread(void* arg) {
    const std::unique_ptr<std::shared_ptr<AudioOutput::State>> handed(static_cast<std::shared_ptr<AudioOutput::State>*>(arg));
    AudioOutput::State& s = **handed;
    // First of all: a fault here, a stack overflow too, then reaches the handler that gives the
    // terminal back.
    use_alternate_stack(s.alternate_stack.get());
    // The faults may have been blocked on the thread that made this one.
    sigset_t faults;
    sigemptyset(&faults);
    for (const int f : fault_signals) sigaddset(&faults, f);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    // Told apart from the program's thread in top and the debugger; named from within, which
    // costs the program's thread nothing.
    pthread_setname_np(pthread_self(), "kx590-sound");
    s.run();
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    s.final_cpu_ns = std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec;
    s.finished = true;
    // The stack is the state's, which may go with this thread's share of it.
    use_alternate_stack(nullptr);
    return nullptr;
}

}  // namespace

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
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, sound_thread_stack_bytes);
    pthread_attr_setguardsize(&attributes, sound_thread_guard_bytes);
    auto* handed = new std::shared_ptr<State>(state);
    if (pthread_create(&state->thread, &attributes, sound_thread, handed) == 0) {
        state->joinable = true;
        pthread_getcpuclockid(state->thread, &state->cpu_clock);
    } else {
        delete handed;
        // No thread: the player is ticked on the program's calls, silent, at the same pace.
        state->driver = Driver::silent;
        player.tick_on_calls();
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(state)));
}

AudioOutput::~AudioOutput() { finish(); }

bool AudioOutput::finish(std::int64_t patience_ns) {
    State& s = *state_;
    bool stuck;
    {
        const std::lock_guard lock(s.phase_lock);
        s.quit = true;
        stuck = s.opening;
    }
    s.player.end_sound();
    if (!s.joinable) return !s.held;
    s.joinable = false;
    // Still inside the device's open: it finds the quit when it returns and touches nothing.
    if (stuck) return pthread_detach(s.thread), true;
    if (patience_ns < 0) return pthread_join(s.thread, nullptr), true;
    // A device that stopped taking samples holds the thread inside its write: the end goes on
    // without it, and the thread with whatever it holds is left to the process's end.
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    const std::int64_t at = std::int64_t{until.tv_nsec} + patience_ns;
    until.tv_sec += static_cast<time_t>(at / ns_per_s);
    until.tv_nsec = static_cast<long>(at % ns_per_s);
    int joined;
    while ((joined = pthread_timedjoin_np(s.thread, nullptr, &until)) == EINTR) {
    }
    if (joined == 0) return true;
    pthread_detach(s.thread);
    s.held = true;
    return false;
}

AudioOutput::Driver AudioOutput::driver() const { return state_->driver.load(); }

void AudioOutput::finalise_from_signal() const noexcept {
    if (state_->wav) state_->wav->finalise_from_signal();
}

std::optional<std::string> AudioOutput::shortfall() const {
    const State& s = *state_;
    const int failure = s.wav ? s.wav->failure() : 0;
    if (failure == 0) return std::nullopt;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(s.wav->samples_written()) / s.wav->sample_rate());
    return "the file stops short after " + std::string(seconds) + " s of sound: " + std::strerror(failure);
}

std::chrono::nanoseconds AudioOutput::thread_cpu_time() const {
    const State& s = *state_;
    if (!s.finished.load() && s.joinable) {
        timespec ts;
        if (::clock_gettime(s.cpu_clock, &ts) == 0)
            return std::chrono::nanoseconds(std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec);
    }
    return std::chrono::nanoseconds(s.final_cpu_ns.load());
}

}  // namespace kx590
