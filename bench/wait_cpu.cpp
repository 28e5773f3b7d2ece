// CPU used by the real program while it waits in the conversion dialogue: at the value's prompt
// (line entry waiting for a key) and at the result screen (the wait for any key), 5 s each, once
// the start-up tune has ended and once while it plays.
// The program runs as a job of a pty session (tests/support/pty_process); this side answers the
// device attributes query as a terminal would and reads everything the program writes.
// Usage: bench_wait_cpu [path to kx590] [runs]   (KX590_AUDIO=none unless set)
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "tests/support/pty_process.hpp"

namespace {

using namespace std::chrono_literals;
using kx590::test::ProgramOptions;
using kx590::test::PtyProcess;
using Clock = std::chrono::steady_clock;

// Texts without blanks: the renderer may skip blank cells that are blank already.
constexpr std::string_view splash_marker = "Нажмите";
constexpr std::string_view menu_marker = "[стрелки";
constexpr std::string_view prompt_marker = "Введите";
constexpr std::string_view result_marker = "97.88";
constexpr auto tune_length = 7300ms;
constexpr auto span = 5s;

using Output = kx590::bench::ProgramOutput;

using kx590::bench::cpu_ns;

struct Share {
    double all_threads = 0;  // percent of one core
    double main_thread = 0;
};

// Nothing typed for the span; output is read (there should be none).
Share idle_share(PtyProcess& process, Output& out) {
    const auto all_start = cpu_ns(process.pid());
    const auto main_start = cpu_ns(process.pid(), true);
    const auto start = Clock::now();
    while (Clock::now() - start < span) out.take(process.read(200ms));
    const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return {100.0 * static_cast<double>(cpu_ns(process.pid()) - all_start) / wall_ns,
            100.0 * static_cast<double>(cpu_ns(process.pid(), true) - main_start) / wall_ns};
}

double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Run {
    std::optional<Share> prompt, result;
    double whole_run_ms = 0;  // the program's CPU from exec to exit, by getrusage
    double wall_s = 0;
};

// One run: splash, menu, entry 2; then the prompt and the result screen, each left alone for
// the span. After the tune, the run first waits until the tune is over.
std::optional<Run> one_run(const ProgramOptions& options, bool after_tune, bool prompt, bool result) {
    const double cpu_before = children_cpu_ms();
    Run run;
    {
        const auto start = Clock::now();
        PtyProcess process(options);
        Output out(process);
        if (!out.until(splash_marker, 0, 20ms)) return std::nullopt;
        process.write("x");
        if (!out.until(menu_marker, 0, 20ms)) return std::nullopt;
        process.write("\x1b[B\r");
        if (!out.until(prompt_marker, 0, 20ms)) return std::nullopt;
        if (after_tune) std::this_thread::sleep_until(start + tune_length + 300ms);
        if (prompt) run.prompt = idle_share(process, out);
        const std::size_t from = out.text.size();
        process.write("36.6\r");
        if (!out.until(result_marker, from, 20ms)) return std::nullopt;
        if (result) run.result = idle_share(process, out);
        process.write("q");
        const auto give_up = Clock::now() + 5s;
        while (!process.exit_status() && Clock::now() < give_up) out.take(process.read(20ms));
        if (!process.exit_status()) return std::nullopt;
        run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    }
    run.whole_run_ms = children_cpu_ms() - cpu_before;
    return run;
}

void print(const char* what, const std::vector<Share>& shares) {
    if (shares.empty()) return;
    const auto [lo, hi] = std::minmax_element(shares.begin(), shares.end(),
                                              [](const Share& a, const Share& b) { return a.all_threads < b.all_threads; });
    double main_max = 0;
    for (const Share& s : shares) main_max = std::max(main_max, s.main_thread);
    std::printf("%-48s %.4f-%.4f %% of one core (main thread at most %.4f %%)  (%zu runs)\n", what, lo->all_threads,
                hi->all_threads, main_max, shares.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = kx590::bench::program_path(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    ProgramOptions options;
    options.binary = binary;
    if (const char* audio = std::getenv("KX590_AUDIO")) options.set("KX590_AUDIO", audio);
    std::printf("kx590 (%s), KX590_AUDIO=%s, %d s per wait\n", binary.c_str(),
                std::getenv("KX590_AUDIO") ? std::getenv("KX590_AUDIO") : "none", static_cast<int>(span.count()));

    std::vector<Share> prompt_after, result_after, prompt_during, result_during;
    std::vector<double> whole;
    double wall = 0;
    for (int i = 0; i < runs; ++i) {
        const auto after = one_run(options, true, true, true);
        // The tune lasts 7.3 s: one wait of 5 s fits under it per run.
        const auto during_prompt = one_run(options, false, true, false);
        const auto during_result = one_run(options, false, false, true);
        if (!after || !during_prompt || !during_result) {
            std::fprintf(stderr, "a run did not reach its screen\n");
            return 1;
        }
        prompt_after.push_back(*after->prompt);
        result_after.push_back(*after->result);
        prompt_during.push_back(*during_prompt->prompt);
        result_during.push_back(*during_result->result);
        whole.push_back(after->whole_run_ms);
        wall = std::max(wall, after->wall_s);
    }
    print("prompt, after the tune", prompt_after);
    print("result screen, after the tune", result_after);
    print("prompt, tune playing", prompt_during);
    print("result screen, tune playing", result_during);
    const auto [lo, hi] = std::minmax_element(whole.begin(), whole.end());
    std::printf("%-48s %.1f-%.1f ms in at most %.1f s (getrusage of the child: start-up, the 7.3 s tune, both waits)\n",
                "whole run with the waits after the tune", *lo, *hi, wall);
}
