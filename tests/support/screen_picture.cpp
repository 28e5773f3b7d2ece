/*
 * Turns a TextScreen into strings that tests can compare, and turns readable UTF-8 into the code
 * page 866 bytes the screen holds. picture() builds on row_text(), while attribute_marks() does
 * the same for colours.
 */
#include "tests/support/screen_picture.hpp"

#include <stdexcept>

#include "console/code_page.hpp"
#include "terminal/utf8.hpp"

namespace kx590::test {

std::string row_text(const TextScreen& screen, int row) {
    std::string bytes;
    for (int c = 1; c <= screen.width(); ++c) bytes += static_cast<char>(screen.cell(row, c).character);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return cp866_to_utf8(bytes, true);
}

// Blank rows between text stay, so element r - 1 is still row r: text on rows 1 and 3 gives three
// strings.
std::vector<std::string> picture(const TextScreen& screen) {
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.height(); ++r) rows.push_back(row_text(screen, r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Attributes 07h, 07h, 70h, 07h give "..#"; a row entirely in 07h gives an empty string.
std::string attribute_marks(const TextScreen& screen, int row) {
    std::string marks;
    for (int c = 1; c <= screen.width(); ++c) {
        const auto a = screen.cell(row, c).attribute;
        marks += a == 0x07 ? '.' : a == 0x70 ? '#' : '?';
    }
    marks.erase(marks.find_last_not_of('.') + 1);
    return marks;
}

std::string cp866_of(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t c = b0;
        std::size_t n = 1;
        if (b0 >= 0xF0) c = b0 & 0x07u, n = 4;
        else if (b0 >= 0xE0) c = b0 & 0x0Fu, n = 3;
        else if (b0 >= 0xC0) c = b0 & 0x1Fu, n = 2;
        // Each continuation byte adds six bits: D0 AF gives (0x10 << 6) | 0x2F = 0x42F.
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += n;
        const int b = cp866_byte(c);
        // Throwing makes a mistyped test input fail at once instead of turning into different
        // text.
        if (b < 0) throw std::invalid_argument("not in code page 866");
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace kx590::test
