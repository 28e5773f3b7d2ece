#include "host/process_ends.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace kx590 {
namespace {

// Signals whose default ends the process; each runs the restore first.
// The real-time signals end it too (installed by range: their numbers are known at run time).
constexpr int end_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
                               SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO, SIGPWR};
// Faults: handled on their own stack.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// What every end works on: one list per process.
std::atomic<RestoreFunction> steps[restore_step_count]{};
static_assert(std::atomic<RestoreFunction>::is_always_lock_free);

struct Handlers {
    struct sigaction previous[NSIG]{};
    bool installed[NSIG]{};
    std::terminate_handler previous_terminate = nullptr;
};
Handlers handlers;
alignas(16) char alternate_stack[alternate_stack_bytes];

sigset_t restoring_signals(bool with_ttou) {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : end_signals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    if (with_ttou) sigaddset(&set, SIGTTOU);
    return set;
}

extern "C" void on_end_signal(int sig) { die_of(sig); }

void on_terminate() {
    run_restore_steps();
    if (handlers.previous_terminate) handlers.previous_terminate();
    std::abort();
}

extern "C" void restore_at_exit() { run_restore_steps(); }

void install(int sig, int flags, bool keep_ignored) {
    if (install_handler(sig, on_end_signal, flags, keep_ignored, handlers.previous[sig])) handlers.installed[sig] = true;
}

}  // namespace

bool install_handler(int sig, void (*handler)(int), int flags, bool keep_ignored, struct sigaction& previous) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    // Nothing interrupts a handler but a fault inside it.
    sigfillset(&action.sa_mask);
    for (const int s : crash_signals) sigdelset(&action.sa_mask, s);
    // One call sets the handler and tells what was there; an ignored signal is put back as it
    // was, which also drops one that came meanwhile (the caller holds it).
    if (sigaction(sig, &action, &previous) != 0) return false;
    if (keep_ignored && previous.sa_handler == SIG_IGN) {
        sigaction(sig, &previous, nullptr);
        return false;
    }
    return true;
}

void set_restore_step(RestoreStep step, RestoreFunction function) {
    steps[static_cast<int>(step)].store(function);
}

void run_restore_steps() {
    const int saved_errno = errno;
    HeldSignals held(true);
    for (auto& step : steps)
        if (const RestoreFunction function = step.load()) function();
    errno = saved_errno;
}

void die_of(int sig) {
    run_restore_steps();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

HeldSignals::HeldSignals(bool with_ttou) {
    const sigset_t held = restoring_signals(with_ttou);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void use_alternate_stack(void* memory) {
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternate_stack_bytes;
    stack.ss_flags = memory ? 0 : SS_DISABLE;
    sigaltstack(&stack, nullptr);
}

ProcessEnds::ProcessEnds() {
    use_alternate_stack(alternate_stack);

    {
        // An ignored signal that comes while its handler is briefly in place waits, then is dropped.
        const HeldSignals held;
        for (const int s : end_signals) install(s, 0, true);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install(s, 0, true);
    }
    for (const int s : crash_signals) install(s, SA_ONSTACK, false);
    handlers.previous_terminate = std::set_terminate(on_terminate);
    static const bool at_exit_registered = std::atexit(restore_at_exit) == 0;
    (void)at_exit_registered;
}

ProcessEnds::~ProcessEnds() {
    for (int s = 1; s < NSIG; ++s)
        if (handlers.installed[s]) {
            sigaction(s, &handlers.previous[s], nullptr);
            handlers.installed[s] = false;
        }
    std::set_terminate(handlers.previous_terminate);
}

}  // namespace kx590
