#include "windows/process_ends.hpp"

#include <windows.h>

#include <cstdlib>
#include <exception>

namespace kx590 {
namespace {

std::atomic<RestoreFunction> steps[restore_step_count]{};
// One end at a time. A crash inside a restore must not wait for itself: a thread that already
// holds it goes on.
std::atomic<DWORD> restoring_thread{0};
std::atomic<int> restore_depth{0};

std::atomic<HANDLE> break_signal{nullptr};
std::atomic<bool> break_waiting{false};
std::atomic<bool> ctrl_c_waiting{false};
std::terminate_handler previous_terminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

BOOL WINAPI on_control(DWORD event) {
    // Ctrl+Break never ends the program (the keyboard empties its type-ahead), and Ctrl+C is a
    // key: only line entry takes it as a break. A console that reports them as events (wine
    // does, for Ctrl+C too) has them delivered as keys.
    if (event == CTRL_BREAK_EVENT || event == CTRL_C_EVENT) {
        (event == CTRL_BREAK_EVENT ? break_waiting : ctrl_c_waiting) = true;
        if (HANDLE h = break_signal.load()) SetEvent(h);
        return TRUE;
    }
    // The window closed, log-off, shut-down: the console goes back as found and the process
    // ends at once, as the console's default would end it.
    run_restore_steps();
    TerminateProcess(GetCurrentProcess(), control_c_exit);
    return TRUE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    run_restore_steps();
    // The crash goes on as without the program's handler: a debugger, error reporting, the end.
    if (previous_filter) return previous_filter(exception);
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_terminate() {
    run_restore_steps();
    if (previous_terminate) previous_terminate();
    std::abort();
}

extern "C" void restore_at_exit() { run_restore_steps(); }

}  // namespace

void set_restore_step(RestoreStep step, RestoreFunction function) {
    steps[static_cast<int>(step)].store(function);
}

void run_restore_steps() {
    const DWORD self = GetCurrentThreadId();
    if (restoring_thread.load() != self) {
        DWORD free = 0;
        while (!restoring_thread.compare_exchange_weak(free, self)) {
            free = 0;
            Sleep(1);
        }
    }
    ++restore_depth;
    const DWORD saved_error = GetLastError();
    for (auto& step : steps)
        if (const RestoreFunction function = step.load()) function();
    SetLastError(saved_error);
    if (--restore_depth == 0) restoring_thread.store(0);
}

ProcessEnds::ProcessEnds() {
    break_signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    // Room for the crash handler after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    previous_filter = SetUnhandledExceptionFilter(on_crash);
    previous_terminate = std::set_terminate(on_terminate);
    static const bool at_exit_registered = std::atexit(restore_at_exit) == 0;
    (void)at_exit_registered;
}

ProcessEnds::~ProcessEnds() {
    SetConsoleCtrlHandler(on_control, FALSE);
    SetUnhandledExceptionFilter(previous_filter);
    std::set_terminate(previous_terminate);
    if (HANDLE h = break_signal.exchange(nullptr)) CloseHandle(h);
}

void* ProcessEnds::break_event() const { return break_signal.load(); }

bool ProcessEnds::take_break() { return break_waiting.exchange(false); }

bool ProcessEnds::take_ctrl_c() { return ctrl_c_waiting.exchange(false); }

}  // namespace kx590
