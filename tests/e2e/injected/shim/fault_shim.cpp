// Faults put into the real program from outside, for the tests beside this folder: loaded with
// LD_PRELOAD, it wraps a few C library calls and misbehaves where its variables say.
//   KX590_SHIM_TSTP_AT=N, KX590_SHIM_TSTP_WHEN=before|after
//       SIGTSTP raised just before or just after the Nth tcsetattr (counted from 1), once
//   KX590_SHIM_TSTP_READ=PATH
//       SIGTSTP raised just before the first read of a terminal after the file PATH appears; the
//       file is removed then, so the test places each stop by making the file again
//   KX590_SHIM_REFUSE_TCSETATTR=N, KX590_SHIM_REFUSALS=COUNT
//       the Nth tcsetattr and the COUNT-1 after it (1 unless said) fail with EIO, changing nothing
//   KX590_SHIM_NO_THREADS=1     pthread_create fails with EAGAIN
//   KX590_SHIM_OVERFLOW=TEXT    dlopen of a file whose name holds TEXT overflows the stack
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::atomic<int> tcsetattr_calls{0};

int number(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

// Deeper than any stack, in frames smaller than a guard page. Ends only in a fault.
int overflow(int depth) {
    volatile char page[512];
    page[0] = static_cast<char>(depth);
    if (depth < 0) return page[0];
    return overflow(depth + 1) + page[0];
}

}  // namespace

extern "C" int tcsetattr(int fd, int actions, const termios* modes) {
    static const auto real = next<int (*)(int, int, const termios*)>("tcsetattr");
    static const int at = number("KX590_SHIM_TSTP_AT");
    static const char* when = std::getenv("KX590_SHIM_TSTP_WHEN");
    static const int refuse = number("KX590_SHIM_REFUSE_TCSETATTR");
    static const int refusals = std::getenv("KX590_SHIM_REFUSALS") ? number("KX590_SHIM_REFUSALS") : 1;
    const int call = ++tcsetattr_calls;
    if (refuse > 0 && call >= refuse && call < refuse + refusals) {
        errno = EIO;
        return -1;
    }
    const bool hit = at > 0 && call == at;
    const bool before = hit && when && std::strcmp(when, "before") == 0;
    if (before) raise(SIGTSTP);
    const int result = real(fd, actions, modes);
    const int saved = errno;
    if (hit && !before) raise(SIGTSTP);
    errno = saved;
    return result;
}

extern "C" ssize_t read(int fd, void* bytes, size_t size) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    static const char* trigger = std::getenv("KX590_SHIM_TSTP_READ");
    if (trigger && *trigger) {
        const int saved = errno;
        if (isatty(fd) == 1 && unlink(trigger) == 0) raise(SIGTSTP);
        errno = saved;
    }
    return real(fd, bytes, size);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const auto real = next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    if (std::getenv("KX590_SHIM_NO_THREADS")) return EAGAIN;
    return real(thread, attr, start, arg);
}

extern "C" void* dlopen(const char* file, int mode) {
    static const auto real = next<void* (*)(const char*, int)>("dlopen");
    const char* text = std::getenv("KX590_SHIM_OVERFLOW");
    if (text && *text && file && std::strstr(file, text)) std::exit(overflow(0));
    return real(file, mode);
}
