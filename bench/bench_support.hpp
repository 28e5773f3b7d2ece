// What the benchmarks that run the program share: where the program is, and its CPU time.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kx590::bench {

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

}  // namespace kx590::bench
