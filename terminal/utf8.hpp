// Code page 866 inside the program, UTF-8 outside it.
#pragma once

#include <string>
#include <string_view>

namespace kx590 {

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t c);

// Every byte as its code page 866 glyph; with `controls_as_glyphs` false, bytes below 20h stay as they are.
std::string cp866_to_utf8(std::string_view bytes, bool controls_as_glyphs);

}  // namespace kx590
