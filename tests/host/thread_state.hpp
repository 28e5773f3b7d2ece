// What a thread is doing, read from /proc: tests wait until a thread has come to rest in a system
// call instead of sleeping for a time guessed to be long enough.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kx590::test {

// The system call the thread named `name` of process `pid` (the process's first thread when the
// name is empty) is blocked in; -1 while it runs or when there is no such thread.
inline long blocked_call(pid_t pid, std::string_view name = {}) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (name.empty()) {
            if (task.path().filename() != std::to_string(pid)) continue;
        } else {
            std::string comm;
            std::getline(std::ifstream(task.path() / "comm"), comm);
            if (comm != name) continue;
        }
        // "running", or the call's number and its arguments.
        std::string call;
        std::ifstream(task.path() / "syscall") >> call;
        return !call.empty() && call != "running" && call.find_first_not_of("0123456789") == std::string::npos
                   ? std::stol(call)
                   : -1;
    }
    return -1;
}

}  // namespace kx590::test
