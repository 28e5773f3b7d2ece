// Redirected standard input read on its own thread: one block when asked, nothing read ahead,
// and the end of the pipe reported once everything before it was taken.
#include "windows/redirected_input.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kx590 {
namespace {

constexpr DWORD generous_ms = 20'000;

class Pipe {
public:
    Pipe() { EXPECT_TRUE(CreatePipe(&read_, &write_, nullptr, 0)); }
    ~Pipe() {
        close_writer();
        CloseHandle(read_);
    }
    HANDLE reader() const { return read_; }
    void write(const std::string& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
        ASSERT_EQ(n, bytes.size());
    }
    void close_writer() {
        if (write_) CloseHandle(write_);
        write_ = nullptr;
    }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

// Asks for a block and waits for it: what was taken, and whether the input ended.
bool next_block(RedirectedInput& input, std::string& bytes) {
    input.ask();
    EXPECT_TRUE(input.asked());
    EXPECT_EQ(WaitForSingleObject(input.ready(), generous_ms), WAIT_OBJECT_0);
    const bool ended = input.take(bytes);
    EXPECT_FALSE(input.asked());
    return ended;
}

TEST(RedirectedInput, ReadsWhenAskedAndReportsTheEnd) {
    Pipe pipe;
    RedirectedInput input(pipe.reader());
    // Nothing is read before it is asked for.
    pipe.write("12.5\r\n");
    EXPECT_EQ(WaitForSingleObject(input.ready(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::string bytes;
    EXPECT_FALSE(next_block(input, bytes));
    EXPECT_EQ(bytes, "12.5\r\n");
    // Taken: not ready again until the next block is asked for and there.
    EXPECT_EQ(WaitForSingleObject(input.ready(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    pipe.write("3");
    EXPECT_FALSE(next_block(input, bytes));
    EXPECT_EQ(bytes, "12.5\r\n3");

    pipe.close_writer();
    EXPECT_TRUE(next_block(input, bytes));
    EXPECT_EQ(bytes, "12.5\r\n3");
    // Once the end is taken, asking reads nothing more.
    input.ask();
    EXPECT_FALSE(input.asked());
}

TEST(RedirectedInput, AnEmptyPipeEndsAtOnce) {
    Pipe pipe;
    pipe.close_writer();
    RedirectedInput input(pipe.reader());
    std::string bytes;
    EXPECT_TRUE(next_block(input, bytes));
    EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace kx590
