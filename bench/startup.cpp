// Start-up, key and idle figures of the real program in a pseudo-terminal:
//   - start to the first complete splash frame,
//   - an arrow key in the menu to the last byte of its frame,
//   - CPU used while idle for 5 s at the splash screen and at the menu, with the tune and after it.
// The program runs as a job of a pty session (tests/support/pty_process); this side answers the
// device attributes query as a terminal would, so the program never waits for an answer.
// Usage: bench_startup [path to kx590] [runs] [start]
//   "start" measures only the start to the first frame, for comparing builds turn about.
// KX590_AUDIO is none unless set; it, ALSA_CONFIG_PATH, PULSE_SERVER and XDG_RUNTIME_DIR are
// handed on to the program.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "tests/support/pty_process.hpp"

namespace {

using namespace std::chrono_literals;
using kx590::test::ProgramOptions;
using kx590::test::PtyProcess;
using Clock = std::chrono::steady_clock;

constexpr std::string_view splash_last_text = "Нажмите any key...";
constexpr std::string_view menu_hint = "[стрелки - выбор, enter - запуск, q - выход]";

using Output = kx590::bench::ProgramOutput;

using kx590::bench::cpu_ns;

struct Summary {
    double min, median, p90, max;
};

Summary summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]; };
    return {values.front(), at(0.5), at(0.9), values.back()};
}

void print(const char* what, const char* unit, const Summary& s, std::size_t runs) {
    std::printf("%-44s min %8.3f  median %8.3f  p90 %8.3f  max %8.3f %s  (%zu runs)\n", what, s.min, s.median, s.p90,
                s.max, unit, runs);
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void first_frame(const ProgramOptions& options, int runs) {
    std::vector<double> times;
    std::vector<double> cpu;
    std::vector<double> main_cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        PtyProcess process(options);
        Output out(process);
        const auto done = out.until(splash_last_text, 0);
        if (!done) {
            std::fprintf(stderr, "no splash screen\n");
            return;
        }
        times.push_back(ms_between(start, *done));
        // Waiting for the key costs nothing, so this is the CPU time from fork to the frame.
        cpu.push_back(static_cast<double>(cpu_ns(process.pid())) / 1e6);
        main_cpu.push_back(static_cast<double>(cpu_ns(process.pid(), true)) / 1e6);
    }
    print("start to complete splash frame", "ms", summarise(times), times.size());
    print("CPU time of the program up to then", "ms", summarise(cpu), cpu.size());
    print("  of it on the main thread", "ms", summarise(main_cpu), main_cpu.size());
}

void key_to_frame(const ProgramOptions& options, int keys) {
    PtyProcess process(options);
    Output out(process);
    if (!out.until(splash_last_text, 0)) return;
    process.write("x");
    if (!out.until(menu_hint, 0, 20ms)) return;

    std::vector<double> first_byte;
    std::vector<double> whole_frame;
    // The main thread only: the tune is still playing on the sound thread.
    const auto cpu_start = cpu_ns(process.pid(), true);
    for (int i = 0; i < keys; ++i) {
        // Down from entry 1, Up from entry 2: every key moves the bar.
        const std::size_t from = out.text.size();
        out.first_since_mark = {};
        const auto sent = Clock::now();
        process.write(i % 2 == 0 ? "\x1b[B" : "\x1b[A");
        const auto give_up = sent + 2s;
        while (out.text.size() == from && Clock::now() < give_up) out.take(process.read(100ms));
        for (std::string more; !(more = process.read(2ms)).empty();) out.take(more);
        if (out.text.size() == from) return;
        first_byte.push_back(ms_between(sent, out.first_since_mark) * 1000);
        whole_frame.push_back(ms_between(sent, out.last) * 1000);
    }
    print("arrow key to the first byte of its frame", "us", summarise(first_byte), first_byte.size());
    print("arrow key to the last byte of its frame", "us", summarise(whole_frame), whole_frame.size());
    std::printf("%-44s %.1f us\n", "CPU time of the main thread per arrow key",
                static_cast<double>(cpu_ns(process.pid(), true) - cpu_start) / 1000.0 / keys);
}

struct Idle {
    double all_threads;
    double main_thread;
};

// The program's share of one core while nothing is typed for `span`.
Idle idle_share(PtyProcess& process, Output& out, std::chrono::seconds span) {
    const auto all_start = cpu_ns(process.pid());
    const auto main_start = cpu_ns(process.pid(), true);
    const auto start = Clock::now();
    while (Clock::now() - start < span) out.take(process.read(200ms));
    const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return {100.0 * static_cast<double>(cpu_ns(process.pid()) - all_start) / wall_ns,
            100.0 * static_cast<double>(cpu_ns(process.pid(), true) - main_start) / wall_ns};
}

void print(const char* what, Idle idle) {
    std::printf("%-44s %.4f %% of one core, main thread %.4f %%\n", what, idle.all_threads, idle.main_thread);
}

// The start-up tune plays for 7.3 s from the splash screen on.
void idle_cpu(const ProgramOptions& options) {
    {
        PtyProcess process(options);
        Output out(process);
        if (!out.until(splash_last_text, 0, 50ms)) return;
        print("idle 5 s at the splash screen, tune playing", idle_share(process, out, 5s));
        idle_share(process, out, 3s);
        print("idle 5 s at the splash screen after the tune", idle_share(process, out, 5s));
        process.write("x");
        if (!out.until(menu_hint, 0, 50ms)) return;
        print("idle 5 s at the menu after the tune", idle_share(process, out, 5s));
    }
    PtyProcess process(options);
    Output out(process);
    if (!out.until(splash_last_text, 0, 50ms)) return;
    process.write("x");
    if (!out.until(menu_hint, 0, 50ms)) return;
    print("idle 5 s at the menu, tune playing", idle_share(process, out, 5s));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = kx590::bench::program_path(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    ProgramOptions options;
    options.binary = binary;
    // The sound output as chosen here, with what it needs to reach a sound server.
    for (const char* name : {"KX590_AUDIO", "ALSA_CONFIG_PATH", "PULSE_SERVER", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) options.set(name, value);

    std::printf("kx590 (%s)\n", binary.c_str());
    const bool start_only = argc > 3 && std::string_view(argv[3]) == "start";
    first_frame(options, runs);
    if (!start_only) {
        key_to_frame(options, runs * 4);
        idle_cpu(options);
    }

    // The same measurements on a program that does nothing but show the texts and echo keys.
    const auto slash = std::string(argv[0]).rfind('/');
    ProgramOptions floor = options;
    floor.binary = (slash == std::string::npos ? std::string(".") : std::string(argv[0]).substr(0, slash)) +
                   "/bench_startup_baseline";
    if (access(floor.binary.c_str(), X_OK) != 0) return 0;
    std::printf("floor: same libraries, the same splash frame in one write, keys echoed (%s)\n", floor.binary.c_str());
    first_frame(floor, runs);
    if (!start_only) key_to_frame(floor, runs * 4);
}
