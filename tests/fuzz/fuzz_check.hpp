// What every fuzz target shares: a property that fails aborts with a message, so libFuzzer
// keeps the input as a crash and the replay runner stops on it; and a reader of the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kx590::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// The input bytes, taken from the front; past the end every read gives 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::size_t left() const { return size_ - pos_; }
    std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    // A number from `low` to `high`, both included.
    int in(int low, int high) { return low + byte() % (high - low + 1); }
    std::string_view take(std::size_t n) {
        n = n < left() ? n : left();
        const std::string_view part(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return part;
    }
    std::string_view rest() { return take(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Printable form of bytes for failure messages.
inline std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace kx590::fuzz

// On the checking code of a target: libFuzzer counts no coverage in it, so the time goes to the
// code under test and the corpus grows by what that code does, not by what the check looked at.
#if defined(__clang__)
#define FUZZ_UNCOUNTED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNCOUNTED
#endif

// The detail is built only when the property fails.
#define FUZZ_CHECK(condition, detail)                                                        \
    do {                                                                                     \
        if (!(condition)) ::kx590::fuzz::fail(__FILE__, __LINE__, #condition, (detail));     \
    } while (0)
