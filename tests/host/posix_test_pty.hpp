// A pseudo-terminal made inside the test: the master plays the terminal emulator.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace kx590::test {

// Holds both ends open for its whole life: the code under test works on the slave, while the test
// types into and reads from the master. Copying is deleted because a second copy would close the
// same descriptors again.
struct TestPty {
    explicit TestPty(int columns = 80, int rows = 25) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        openpty(&master, &slave, name, nullptr, &size);
        // Taken before the code under test can touch the modes, so same_modes can later tell
        // whether they came back.
        tcgetattr(slave, &initial);
    }
    ~TestPty() {
        close(master);
        close(slave);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    void type(std::string_view bytes) const { [[maybe_unused]] auto n = ::write(master, bytes.data(), bytes.size()); }
    // What the program wrote so far.
    std::string output() const {
        std::string out;
        char bytes[65536];
        // Reading takes the bytes away, so a later call gives only what came since. It ends at the
        // first 20 ms without output.
        for (pollfd fd{master, POLLIN, 0}; poll(&fd, 1, 20) > 0;) {
            const ssize_t n = ::read(master, bytes, sizeof bytes);
            if (n <= 0) break;
            out.append(bytes, static_cast<std::size_t>(n));
        }
        return out;
    }

    int master = -1;
    int slave = -1;
    char name[128]{};
    termios initial{};
};

// The control characters are compared over all NCCS bytes, zeros included. Line speeds are left
// out.
inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::string_view(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string_view(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

}  // namespace kx590::test
