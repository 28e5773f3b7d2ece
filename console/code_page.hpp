// Code page 866: the program's one character set. Texts are byte strings in it, one byte a cell;
// this table gives each byte's glyph as a Unicode code point, control-code glyphs included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx590 {

inline constexpr std::array<char32_t, 256> cp866_glyphs = {
    // 00-1F: the screen font's glyphs for the control codes
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20-7F: ASCII, and the house glyph for 7F
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80-AF: А-Я, а-п
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    // B0-DF: shades and box drawing
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // E0-FF: р-я, then Ё ё Є є Ї ї Ў ў and signs
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};

// The control codes that move the cursor: written to the screen they move it, typed in line
// entry they move through the text.
namespace control {
inline constexpr std::uint8_t home = 11;  // to the top left; in line entry, to the start
inline constexpr std::uint8_t cursor_right = 28;
inline constexpr std::uint8_t cursor_left = 29;
inline constexpr std::uint8_t cursor_up = 30;
inline constexpr std::uint8_t cursor_down = 31;
}  // namespace control

// The byte for a character typed or written in Unicode, or -1 when code page 866 lacks it.
// Control codes map to themselves; their glyphs are for display only.
constexpr int cp866_byte(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int b = 0x80; b < 0x100; ++b)
        if (cp866_glyphs[b] == c) return b;
    return -1;
}

// A UTF-8 literal turned into code page 866 at compile time: cp866("Нажмите any key...").
template <std::size_t N>
struct Cp866Text {
    char bytes[N] = {};
    std::size_t size = 0;

    constexpr operator std::string_view() const { return {bytes, size}; }
    constexpr std::string_view view() const { return {bytes, size}; }
};

template <std::size_t N>
consteval Cp866Text<N> cp866(const char (&utf8)[N]) {
    Cp866Text<N> out;
    std::size_t i = 0;
    while (i + 1 < N) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        if (b0 < 0x80) {
            c = b0;
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        } else {
            throw "four-byte UTF-8 has no code page 866 byte";
        }
        const int b = cp866_byte(c);
        if (b < 0) throw "character not in code page 866";
        out.bytes[out.size++] = static_cast<char>(b);
    }
    return out;
}

}  // namespace kx590
