// Code page 866 inside the program, UTF-8 outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx590 {

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t c);

// Every byte as its code page 866 glyph; with `controls_as_glyphs` false, bytes below 20h stay as they are.
std::string cp866_to_utf8(std::string_view bytes, bool controls_as_glyphs);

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

// How long a setting's value echoed in an error line may be.
inline constexpr std::size_t echoed_value_limit = 80;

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
