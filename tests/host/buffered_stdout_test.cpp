// Redirected standard output: gathered, written when full or asked, by the restore list at an
// end, every byte once and in order; a write error drops the rest.
#include "host/buffered_stdout.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/process_ends.hpp"

namespace kx590::test {
namespace {

// Owns both ends of a pipe. A descriptor of -1 means already closed, so the destructor closes each
// end at most once.
struct Pipe {
    Pipe() { [[maybe_unused]] int r = pipe2(fds, O_CLOEXEC); }
    ~Pipe() {
        for (const int fd : fds)
            if (fd >= 0) close(fd);
    }
    void close_read() { close(fds[0]), fds[0] = -1; }
    // What the pipe holds now, without waiting.
    std::string take() const {
        std::string out;
        char bytes[4096];
        for (;;) {
            // The zero timeout keeps an empty pipe from blocking the read while its write end is
            // still open.
            pollfd readable{fds[0], POLLIN, 0};
            if (poll(&readable, 1, 0) <= 0) return out;
            const ssize_t n = ::read(fds[0], bytes, sizeof bytes);
            if (n <= 0) return out;
            out.append(bytes, static_cast<std::size_t>(n));
        }
    }
    int fds[2]{-1, -1};
};

TEST(BufferedStdout, AFullBufferIsWrittenOnAWholeSequenceAndTheRestWhenAsked) {
    Pipe pipe;
    BufferedStdout out(pipe.fds[1], true);
    // One byte, then two-byte letters: a full buffer would end inside a letter.
    const std::string text = "a" + std::string(BufferedStdout::capacity / 2, '\x8f');
    // Each \x8f is one byte in code page 866 and two in UTF-8, so the text comes to about one byte
    // more than the buffer holds once converted.
    out.write(text);
    const std::string first = pipe.take();
    EXPECT_GE(first.size(), BufferedStdout::capacity - 2);
    EXPECT_LE(first.size(), BufferedStdout::capacity);
    // One byte for the "a" plus two for each whole letter is odd; an even size would mean a letter
    // cut in half.
    EXPECT_EQ(first.size() % 2, 1u) << "the last letter is whole";
    EXPECT_TRUE(out.pending());
    out.flush();
    std::string expected = "a";
    for (std::size_t i = 0; i < BufferedStdout::capacity / 2; ++i) expected += "П";
    EXPECT_EQ(first + pipe.take(), expected);
}

TEST(BufferedStdout, TheRestoreListWritesWhatIsBufferedOnce) {
    Pipe pipe;
    BufferedStdout out(pipe.fds[1], true);
    out.write("\x91\xa5\xa3\xae\xa4\xad\xef \xe5\xae\xab\xae\xa4\xad\xae\r\n");
    EXPECT_EQ(pipe.take(), "");
    run_restore_steps();
    EXPECT_EQ(pipe.take(), "Сегодня холодно\r\n");
    // The second run and the flush find an empty buffer, and a write after them must still go out.
    run_restore_steps();
    out.flush();
    out.write("-5");
    out.flush();
    EXPECT_EQ(pipe.take(), "-5") << "nothing written twice";
}

TEST(BufferedStdout, UnbufferedWritesAtOnce) {
    Pipe pipe;
    BufferedStdout out(pipe.fds[1], false);
    out.write("\xf8\x43");
    EXPECT_EQ(pipe.take(), "°C");
}

TEST(BufferedStdout, ASlowReaderIsWaitedForAndGetsEveryByte) {
    Pipe pipe;
    fcntl(pipe.fds[1], F_SETPIPE_SZ, 4096);
    std::string text;
    std::string expected;
    // The running number makes each line different, so a lost, repeated or misplaced piece shows
    // in the comparison.
    for (int i = 0; text.size() < 3 * BufferedStdout::capacity; ++i) {
        text += std::to_string(i) + "\xa3\r\n";
        expected += std::to_string(i) + "г\r\n";
    }
    std::string read;
    // Only this thread touches the string until the join, so it needs no lock.
    std::thread reader([&] {
        char bytes[1000];
        for (ssize_t n; (n = ::read(pipe.fds[0], bytes, sizeof bytes)) > 0;) {
            read.append(bytes, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    {
        // No flush is called: the end of this scope has to send the tail, while the descriptor is
        // still open.
        BufferedStdout out(pipe.fds[1], true);
        out.write(text);
    }
    // Closing the write end gives the reader its end of file; without it the join would wait
    // forever. The -1 keeps the destructor from closing the number again.
    close(pipe.fds[1]), pipe.fds[1] = -1;
    reader.join();
    EXPECT_EQ(read, expected);
}

// A reader gone (SIGPIPE ignored, as a shell's pipeline may have it) and a full disk.
TEST(BufferedStdout, AWriteErrorDropsTheRest) {
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    // With the default action the write to a pipe without a reader would kill the test process;
    // ignored, it fails with EPIPE.
    sigaction(SIGPIPE, &ignore, &previous);
    {
        Pipe pipe;
        pipe.close_read();
        BufferedStdout out(pipe.fds[1], true);
        out.write("36.6");
        out.flush();
        EXPECT_FALSE(out.pending());
        // Several buffers' worth, so dropping is also checked where a full buffer would normally
        // be written.
        out.write(std::string(4 * BufferedStdout::capacity, 'x'));
        EXPECT_FALSE(out.pending());
        // Kept to be said after the run.
        EXPECT_EQ(out.failure(), EPIPE);
    }
    {
        // Opening this device succeeds and every write to it fails with ENOSPC.
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        BufferedStdout out(full, true);
        EXPECT_EQ(out.failure(), 0);
        out.write("36.6");
        out.flush();
        // No flush follows: after the error the text must not even be buffered.
        out.write("98.6");
        EXPECT_FALSE(out.pending());
        EXPECT_EQ(out.failure(), ENOSPC);
        run_restore_steps();
        close(full);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace kx590::test
