#include "windows/redirected_input.hpp"

namespace kx590 {

RedirectedInput::RedirectedInput(HANDLE input)
    : input_(input), want_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 64 * 1024, &RedirectedInput::main, this, 0, nullptr);
    if (!thread_) ended_ = true, SetEvent(ready_);
}

RedirectedInput::~RedirectedInput() {
    quit_ = true;
    if (thread_) {
        SetEvent(want_);
        // A read that waits on a pipe nobody writes to is cancelled; one that cannot be is
        // left to the end of the process.
        CancelSynchronousIo(thread_);
        if (WaitForSingleObject(thread_, 200) == WAIT_OBJECT_0) CloseHandle(thread_);
    }
}

void RedirectedInput::ask() {
    if (asked_ || ended_taken_) return;
    asked_ = true;
    SetEvent(want_);
}

bool RedirectedInput::take(std::string& bytes) {
    const std::lock_guard hold(lock_);
    bytes += block_;
    block_.clear();
    ResetEvent(ready_);
    asked_ = false;
    if (ended_) ended_taken_ = true;
    return ended_;
}

DWORD WINAPI RedirectedInput::main(void* self) {
    auto& me = *static_cast<RedirectedInput*>(self);
    char bytes[4096];
    while (!me.quit_) {
        WaitForSingleObject(me.want_, INFINITE);
        if (me.quit_) break;
        DWORD n = 0;
        const BOOL ok = ReadFile(me.input_, bytes, sizeof bytes, &n, nullptr);
        const std::lock_guard hold(me.lock_);
        if (ok && n > 0) {
            me.block_.append(bytes, n);
        } else {
            // The end of a file or of a pipe whose writer went away, or an error.
            me.ended_ = true;
        }
        SetEvent(me.ready_);
        if (me.ended_) break;
    }
    return 0;
}

}  // namespace kx590
