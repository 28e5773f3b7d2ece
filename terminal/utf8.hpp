// Code page 866 inside the program, UTF-8 outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/code_page.hpp"

namespace kx590 {

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t c);

// Every byte as its code page 866 glyph; with `controls_as_glyphs` false, bytes below 20h stay as they are.
std::string cp866_to_utf8(std::string_view bytes, bool controls_as_glyphs);

// One byte's UTF-8 form, as standard output takes it.
struct Utf8Bytes {
    std::uint8_t size;
    char bytes[3];  // every glyph of the code page is in the Basic Multilingual Plane
};

// Every byte's UTF-8 form with the bytes below 20h and 7Fh as they are: the table standard
// output is converted through, built once by the compiler, so a write allocates nothing.
inline constexpr std::array<Utf8Bytes, 256> cp866_output_utf8 = [] {
    std::array<Utf8Bytes, 256> table{};
    for (int b = 0; b < 256; ++b) {
        Utf8Bytes& out = table[static_cast<std::size_t>(b)];
        const char32_t c = b < 0x20 || b == 0x7F ? static_cast<char32_t>(b) : cp866_glyphs[static_cast<std::size_t>(b)];
        if (c < 0x80) {
            out = {1, {static_cast<char>(c), 0, 0}};
        } else if (c < 0x800) {
            out = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
        } else {
            if (c > 0xFFFF) throw "a glyph outside the Basic Multilingual Plane";
            out = {3, {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))}};
        }
    }
    return table;
}();

// A code point decoded from `size` bytes is in its shortest form, and one Unicode allows.
inline bool valid_utf8(char32_t c, int size) {
    switch (size) {
    case 2: return c >= 0x80;
    case 3: return c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
    default: return c >= 0x10000 && c <= 0x10FFFF;
    }
}

// A text for the user's terminal: every byte that is not part of a printable UTF-8 character
// as \xHH, so that no argument or setting echoed back can send the terminal a command. A text
// longer than `limit` bytes is shown up to a character boundary within them, then "...".
std::string printable(std::string_view text, std::size_t limit = std::string_view::npos);

// Redirected standard input: UTF-8 letters of code page 866 become that byte; bytes that are not
// valid UTF-8 pass through unchanged, so a file in code page 866 reads as it stands.
class Utf8Reader {
public:
    void feed(std::string_view bytes, std::string& cp866_out);
    // End of input: an incomplete sequence passes through as its bytes.
    void finish(std::string& cp866_out);

private:
    void flush(std::string& cp866_out);

    char pending_[4] = {};
    std::uint8_t size_ = 0;
    std::uint8_t needed_ = 0;
};

}  // namespace kx590
