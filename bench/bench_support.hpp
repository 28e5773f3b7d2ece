// What the benchmarks that run the program share: where the program is, and its CPU time.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/pty_process.hpp"

namespace kx590::bench {

using Clock = std::chrono::steady_clock;

// The program to measure: the first argument, or kx590 in the build folder above this benchmark.
inline std::string program_path(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '\0') return argv[1];
    const std::string self = argv[0];
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../kx590";
}

// On-CPU time of `pid`'s threads in nanoseconds, from the scheduler's own accounting
// (/proc/PID/task/*/schedstat): all of them, or only the main one.
inline std::int64_t cpu_ns(pid_t pid, bool main_thread_only = false) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::int64_t total = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            if (main_thread_only && std::to_string(pid) != entry->d_name) continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            std::int64_t on_cpu = 0;
            if (stat >> on_cpu) total += on_cpu;
        }
        closedir(dir);
    }
    return total;
}


// Reads the program's output and answers its device attributes query as xterm does;
// remembers when each piece arrived.
struct ProgramOutput {
    explicit ProgramOutput(test::PtyProcess& p) : process(p) {}

    // Takes output until `marker` has come (from `from` on), then until it has been quiet for
    // `quiet`. Returns the arrival of the last piece, or nothing when the marker never came.
    std::optional<Clock::time_point> until(std::string_view marker, std::size_t from,
                                           std::chrono::milliseconds quiet = std::chrono::milliseconds(3)) {
        const auto give_up = Clock::now() + std::chrono::seconds(5);
        while (text.find(marker, from) == std::string::npos) {
            if (Clock::now() > give_up) return std::nullopt;
            take(process.read(std::chrono::milliseconds(100)));
        }
        for (std::string more; !(more = process.read(quiet)).empty();) take(more);
        return last;
    }

    void take(const std::string& bytes) {
        if (bytes.empty()) return;
        last = Clock::now();
        if (first_since_mark == Clock::time_point{}) first_since_mark = last;
        text += bytes;
        // The device attributes query: answered as xterm does.
        for (auto at = text.find("\x1b[c", answered); at != std::string::npos; at = text.find("\x1b[c", at + 1)) {
            process.write("\x1b[?1;2c");
            answered = at + 1;
        }
    }

    test::PtyProcess& process;
    std::string text;
    std::size_t answered = 0;
    Clock::time_point last{};
    Clock::time_point first_since_mark{};
};

}  // namespace kx590::bench
