// CPU used by the sound: the synthesiser alone, and the audio thread while the start-up tune
// plays through each tone generator, with the times it went to sleep. Run by hand; the figures
// go into docs/benchmarks.md.
//     build/bench/bench_audio_cpu [ALSA PCM that plays in real time, e.g. pulse]
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "music/start_up_tune.hpp"
#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "host/alsa_library.hpp"
#include "host/audio_output.hpp"
#include "host/shared_player.hpp"
#include "sound/square_wave.hpp"

namespace {

using namespace kx590;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double tune_s = 4228 * 2048.0 / 1193180.0;

struct NoWaits : TuneWaits {
    void act_on_requests() override {}
    void wait_a_tick() override { std::this_thread::sleep_for(1717us); }
};

void queue_start_up_tune(PlayerPort& player) {
    TuneSettings settings;
    NoWaits host;
    for (const std::string_view tune : start_up_tune) play_tune(settings, player, host, tune);
}

double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void synthesiser(std::uint32_t rate) {
    constexpr int runs = 5;
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        TonePlayer player;
        queue_start_up_tune(player);
        SquareWave wave(rate);
        std::vector<std::int16_t> block(512);
        const double start = thread_cpu_s();
        while (player.running()) wave.render(player, block);
        best = std::min(best, thread_cpu_s() - start);
    }
    std::printf("synthesiser, %u Hz: %.1f ms CPU for the %.2f s tune (%.2f%% of one core, %.0fx real time)\n", rate,
                best * 1e3, tune_s, 100 * best / tune_s, tune_s / best);
}

// The process's threads but this one: the audio thread, and any a sound library starts (the
// PulseAudio plugin has one of its own). The times they went to sleep, and their CPU time.
struct OtherThreads {
    long sleeps = 0;
    double cpu_ms = 0;
};

OtherThreads other_threads() {
    OtherThreads total;
    const std::string self = std::to_string(::getpid());
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || self == entry->d_name) continue;
            const std::string task = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream status(task + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("voluntary_ctxt_switches:")) total.sleeps += std::atol(line.c_str() + 24);
            std::ifstream schedstat(task + "/schedstat");
            double on_cpu_ns = 0;
            if (schedstat >> on_cpu_ns) total.cpu_ms += on_cpu_ns / 1e6;
        }
        closedir(dir);
    }
    return total;
}

// KX590_AUDIO read as main reads it.
kx590::AudioChoice chosen(const char* value) {
    kx590::SettingValues values;
    values.kx590_audio = value;
    return kx590::read_settings(values).audio.value();
}

// The audio thread's CPU over the whole tune, through one tone generator.
void audio_thread(const char* label, const char* choice) {
    SharedPlayer player;
    const auto opened = Clock::now();
    auto audio = AudioOutput::open(player, chosen(choice));
    const double open_us = std::chrono::duration<double, std::micro>(Clock::now() - opened).count();
    while (audio->driver() == AudioOutput::Driver::starting) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    const auto idle_from = audio->thread_cpu_time();
    std::this_thread::sleep_for(500ms);
    const auto idle = audio->thread_cpu_time() - idle_from;

    const auto cpu_from = audio->thread_cpu_time();
    const OtherThreads others_from = other_threads();
    const auto start = Clock::now();
    queue_start_up_tune(player);
    while (player.running()) std::this_thread::sleep_for(1ms);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = std::chrono::duration<double>(audio->thread_cpu_time() - cpu_from).count();
    const OtherThreads others = other_threads();
    std::printf("%-34s open() %6.0f us; tune %6.3f s wall, %6.1f ms CPU (%.2f%% of the tune's %.2f s); "
                "all sound threads %6.1f ms CPU, %5ld sleeps; idle 0.5 s: %.3f ms CPU\n",
                label, open_us, wall, cpu * 1e3, 100 * cpu / tune_s, tune_s, others.cpu_ms - others_from.cpu_ms,
                others.sleeps - others_from.sleeps, std::chrono::duration<double, std::milli>(idle).count());
}

}  // namespace

int main(int argc, char** argv) {
    synthesiser(44100);
    synthesiser(48000);
    // A device that takes samples at their pace, before the configuration is pointed elsewhere.
    if (argc > 1) {
        const std::string label = std::string("ALSA ") + argv[1] + ", 48000 Hz, real time";
        audio_thread(label.c_str(), (std::string("alsa:") + argv[1]).c_str());
    }

    const auto dir = std::filesystem::temp_directory_path() / ("kx590-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = "wav:" + (dir / "tune.wav").string();
    audio_thread("silent clock (none)", "none");
    audio_thread("WAV file, 44100 Hz, real time", wav.c_str());

    // A file PCM on a null device takes samples faster than real time.
    std::ofstream(dir / "asound.conf") << "pcm.!default { type file slave.pcm { type null } file \""
                                       << (dir / "out.raw").string() << "\" format \"raw\" }\n";
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    system_alsa()->config_update_free_global();
    audio_thread("ALSA file PCM, 48000 Hz, no pacing", "default");

    std::ofstream(dir / "asound.conf") << "pcm.!default { type hw card 9 }\n";
    system_alsa()->config_update_free_global();
    audio_thread("ALSA, no device: silent fallback", "default");
    std::filesystem::remove_all(dir);
    return 0;
}
