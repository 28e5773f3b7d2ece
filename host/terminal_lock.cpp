#include "host/terminal_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kx590 {
namespace {

const dev_t controlling_terminal = makedev(5, 0);  // /dev/tty

// The device of the terminal open on `fd`: for /dev/tty, the terminal it stands for.
std::optional<dev_t> terminal_device(int fd) {
    struct stat st{};
    if (isatty(fd) != 1 || fstat(fd, &st) != 0) return std::nullopt;
    if (st.st_rdev != controlling_terminal) return st.st_rdev;
    unsigned int real = 0;
    if (ioctl(fd, TIOCGDEV, &real) != 0) return std::nullopt;
    return static_cast<dev_t>(real);
}

bool is_device(const char* path, dev_t device) {
    struct stat st{};
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// A descriptor of the device itself, of this process's own (a lock on a descriptor shared with
// the shell would be shared with every copy it started); -1 when none can be had.
int open_device(dev_t device, const std::vector<int>& known) {
    char path[64];
    for (const int fd : known) {
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        if (is_device(path, device)) return open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    // Only reached as /dev/tty: a pseudo-terminal has its name from its number.
    const unsigned major_number = major(device);
    if (major_number >= 136 && major_number <= 143) {
        std::snprintf(path, sizeof path, "/dev/pts/%u", (major_number - 136) * 256 + minor(device));
        if (is_device(path, device)) return open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return -1;
}

}  // namespace

TerminalLock::~TerminalLock() {
    for (const int fd : held_) close(fd);
}

std::optional<std::string> TerminalLock::take(int input, int output, const char* terminal_path) {
    std::vector<int> uses;
    if (isatty(input) == 1) uses.push_back(input);
    if (isatty(output) == 1) uses.push_back(output);
    int controlling = -1;
    if (isatty(input) != 1 && terminal_path)
        if ((controlling = open(terminal_path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) >= 0) uses.push_back(controlling);
    std::vector<int> known = uses;
    if (isatty(STDERR_FILENO) == 1) known.push_back(STDERR_FILENO);

    std::optional<std::string> refusal;
    std::vector<dev_t> locked;
    for (const int fd : uses) {
        const auto device = terminal_device(fd);
        if (!device || std::find(locked.begin(), locked.end(), *device) != locked.end()) continue;
        const int lock = open_device(*device, known);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
            held_.push_back(lock);
            locked.push_back(*device);
            continue;
        }
        if (errno == EWOULDBLOCK) {
            char name[64] = "";
            if (ttyname_r(lock, name, sizeof name) != 0) std::snprintf(name, sizeof name, "%u:%u", major(*device), minor(*device));
            refusal = "this terminal (" + std::string(name) + ") is in use by another copy of kx590";
        }
        close(lock);
        if (refusal) break;
    }
    if (controlling >= 0) close(controlling);
    return refusal;
}

}  // namespace kx590
