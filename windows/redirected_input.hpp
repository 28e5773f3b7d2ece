// Redirected standard input on a thread of its own: a pipe cannot be waited on. It reads one
// block each time the platform asks, so while there is no room the rest stays in the pipe.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

namespace kx590 {

class RedirectedInput {
public:
    explicit RedirectedInput(HANDLE input);
    ~RedirectedInput();
    RedirectedInput(const RedirectedInput&) = delete;
    RedirectedInput& operator=(const RedirectedInput&) = delete;

    // Signalled when the block asked for is there (or the input has ended).
    HANDLE ready() const { return ready_; }
    // Asks for the next block, once; `ready` is signalled when it is there.
    void ask();
    bool asked() const { return asked_; }
    // What was read, appended to `bytes`, and whether the input has ended.
    bool take(std::string& bytes);

private:
    static DWORD WINAPI main(void* self);

    HANDLE input_;
    HANDLE want_;
    HANDLE ready_;
    HANDLE thread_ = nullptr;
    std::mutex lock_;
    std::string block_;
    bool ended_ = false;
    bool ended_taken_ = false;
    bool asked_ = false;
    std::atomic<bool> quit_{false};
};

}  // namespace kx590
