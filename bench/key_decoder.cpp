// Decoding speed and heap use of the terminal key decoder on a mix of what terminals send:
// typed text with Cyrillic, cursor keys in several families, keyboard-protocol events, a paste.
// With the name of one key (bench_key_decoder up), that key's sequence alone, 1 MiB of it: for
// the instructions a key costs (callgrind, collecting KeyDecoder::feed only).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {
std::size_t allocations = 0;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// One key of each kind the decoder tells apart.
struct Sample {
    const char* name;
    const char* bytes;
};
constexpr Sample samples[] = {
    {"digit", "7"},
    {"cyrillic", "\xd0\x9f"},
    {"up", "\x1b[A"},
    {"ctrl_right", "\x1b[1;5C"},
    {"shift_f5", "\x1b[15;2~"},
    {"ss3_left", "\x1bOD"},
    {"alt_a", "\x1b" "a"},
    {"protocol_a", "\x1b[97;;97u"},
    {"protocol_shift", "\x1b[57441;2u"},
};

int main(int argc, char** argv) {
    std::string mix =
        "36.6\r\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\x1b[A\x1b[B\x1bOD\x1b[1;5C\x1b[15;2~"
        "\x1b[[A\x1b[7^\x1bOd\x1b"
        "a\x1b[97;;97u\x1b[97;1:3u\x1b[57441;2u\x1b[1092;;1092u\x1b[13u"
        "\x1b[200~pasted text\r\x1b[201~\x1b[?27u";
    std::size_t size = 16 * 1024 * 1024;
    if (argc > 1) {
        const Sample* sample = nullptr;
        for (const Sample& s : samples)
            if (std::strcmp(s.name, argv[1]) == 0) sample = &s;
        if (!sample) {
            std::fprintf(stderr, "usage: bench_key_decoder [KEY]; keys:");
            for (const Sample& s : samples) std::fprintf(stderr, " %s", s.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
        mix = sample->bytes;
        size = 1024 * 1024;
    }
    std::string input;
    while (input.size() < size) input += mix;

    kx590::KeyDecoder decoder;
    std::vector<kx590::DecodedInput> out;
    out.reserve(256);
    constexpr std::size_t read_size = 64;  // about what one read of a busy terminal brings

    std::size_t decoded = 0;
    const std::size_t allocations_before = allocations;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t now = 0;
    for (std::size_t at = 0; at < input.size(); at += read_size) {
        out.clear();
        decoder.feed(std::string_view(input).substr(at, read_size), now++, out);
        decoded += out.size();
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t allocated = allocations - allocations_before;

    std::printf("bytes: %zu in reads of %zu, events: %zu\n", input.size(), read_size, decoded);
    std::printf("time: %.1f ms, %.2f ns per byte, %.0f MB/s\n", seconds * 1e3, seconds * 1e9 / input.size(),
                input.size() / seconds / 1e6);
    std::printf("heap allocations while decoding: %zu\n", allocated);
    std::printf("decoder object: %zu bytes\n", sizeof(kx590::KeyDecoder));
    return 0;
}
