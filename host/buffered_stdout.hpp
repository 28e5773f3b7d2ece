// Standard output that is not the terminal: the program's bytes in UTF-8, gathered in one fixed
// buffer and written in few calls, whenever the program is about to wait, when the buffer is
// full, and at every end; a signal's end writes what is buffered from the restore list.
#pragma once

#include <cstddef>
#include <string_view>

namespace kx590 {

class BufferedStdout {
public:
    // What the buffer holds before it is written at once.
    static constexpr std::size_t capacity = 16 * 1024;

    // One for the process at a time: the restore step writes its buffer. `buffered` false writes
    // every piece at once (standard output is the terminal the screen is drawn on). A closed
    // `fd` (-1) takes nothing.
    BufferedStdout(int fd, bool buffered);
    // Writes what is left, then takes the restore step out.
    ~BufferedStdout();
    BufferedStdout(const BufferedStdout&) = delete;
    BufferedStdout& operator=(const BufferedStdout&) = delete;

    // Code page 866 bytes, as UTF-8 with the control bytes as they are.
    void write(std::string_view cp866);
    // Writes everything buffered, waiting for a reader that is slow to take it; the end
    // signals stay free while it waits.
    void flush();
    bool pending() const;
    // The errno of the write that failed (a full disk, a reader gone with SIGPIPE ignored), after
    // which nothing more is written; 0 while every write went out.
    int failure() const;

private:
    bool buffered_;
};

}  // namespace kx590
