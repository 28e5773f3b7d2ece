// One copy of the program per terminal: a second copy on a terminal that one is using would take
// the first one's raw modes for the modes it found, and give those back at its end. Each run
// holds an advisory lock (flock) on every terminal it will use, on a descriptor of its own of
// the terminal device itself, so that the lock goes with the process however it ends, SIGKILL
// included, and holds for every user who can open the terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kx590 {

class TerminalLock {
public:
    TerminalLock() = default;
    ~TerminalLock();
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    // Locks the terminals of `input` and `output` (those that are terminals) and, when the input
    // is not one, the controlling terminal at `terminal_path`, which keys then come from. The
    // refusal's line (without "kx590: ") when another copy holds one of them; nothing when all
    // that could be locked are. A terminal that cannot be opened again is left unlocked.
    std::optional<std::string> take(int input, int output, const char* terminal_path);

private:
    std::vector<int> held_;
};

}  // namespace kx590
