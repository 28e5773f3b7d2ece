// Redirected standard input on any bytes: each whole UTF-8 letter of code page 866 becomes its
// byte and every other byte passes unchanged, however the bytes are split into reads; and text
// written out in UTF-8 reads back as the bytes it came from.
//
// Input: one byte that seeds the read sizes, then the bytes of standard input.
#include <cstdint>
#include <string>

#include "console/code_page.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

// The rule on the whole input at once: at each place, a complete shortest-form sequence of a
// code point that code page 866 has above 7Fh is that byte; anything else is its first byte.
std::string expected_cp866(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const int size = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (size && i + size <= in.size()) {
            char32_t c = lead & (0x7F >> size);
            bool whole = true;
            for (int k = 1; k < size; ++k) {
                const auto b = static_cast<unsigned char>(in[i + k]);
                whole = whole && (b & 0xC0) == 0x80;
                c = (c << 6) | (b & 0x3F);
            }
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            const bool shortest = c >= least[size] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
            const int byte = whole && shortest ? cp866_byte(c) : -1;
            if (byte >= 0x80) {
                out += static_cast<char>(byte);
                i += static_cast<std::size_t>(size);
                continue;
            }
        }
        out += in[i++];
    }
    return out;
}

std::string read_in_pieces(std::string_view bytes, std::uint32_t seed, std::uint32_t most) {
    Utf8Reader reader;
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % most, bytes.size() - at);
        reader.feed(bytes.substr(at, n), out);
        at += n;
    }
    reader.finish(out);
    return out;
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    fuzz::Bytes in(data, size);
    const std::uint8_t seed = in.byte();
    const std::string_view bytes = in.rest();

    const std::string want = expected_cp866(bytes);
    for (const std::uint32_t most : {1u, 2u, 5u, 4096u}) {
        const std::string got = read_in_pieces(bytes, seed, most);
        FUZZ_CHECK(got == want, "reads of up to " + std::to_string(most) + " bytes give " + fuzz::escaped(got) +
                                    "\nwanted " + fuzz::escaped(want) + "\nfrom " + fuzz::escaped(bytes));
    }

    // The program's own output, as a file fed back in: every byte comes back.
    const std::string utf8 = cp866_to_utf8(bytes, false);
    const std::string back = read_in_pieces(utf8, seed, 3);
    FUZZ_CHECK(back == bytes, "written as " + fuzz::escaped(utf8) + "\nread back as " + fuzz::escaped(back) +
                                  "\nfrom " + fuzz::escaped(bytes));
    return 0;
}
