// Turns what the program wrote to a terminal into a picture of the screen: the bytes (a file,
// or standard input) go through a terminal emulator, then each row is printed, and with -a a row
// of colour marks below it: the PC colours as background hex digit, foreground hex digit.
// With -b the picture is the PC's own instead: each cell as its code page 866 byte and its
// attribute byte, row after row, the text-mode memory image that `ansilove -t bin` draws.
//     script -q -c build/kx590 typescript; screen_replay typescript
//     screen_replay -a -s 80x25 < captured.bin
//     screen_replay -b typescript > screen.bin; ansilove -t bin -f cp866 -b 9 -c 80 screen.bin
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "console/code_page.hpp"
#include "terminal/palette.hpp"
#include "terminal/utf8.hpp"

namespace {

using namespace kx590;

// The PC colour of a terminal colour: ANSI order back to PC order, or the nearest VGA entry.
int pc_colour(VTermScreen* screen, VTermColor colour, int fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx < 16 ? ansi_index(colour.indexed.idx) : fallback;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    int best = fallback;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const auto& c = vga_palette[static_cast<std::size_t>(i)];
        const long dr = c.red - colour.rgb.red, dg = c.green - colour.rgb.green, db = c.blue - colour.rgb.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}

// The PC attribute of a cell: colours, reverse video swapped back, bold as intensity, blink.
std::uint8_t pc_attribute(VTermScreen* screen, const VTermScreenCell& cell) {
    int fg = pc_colour(screen, cell.fg, 7), bg = pc_colour(screen, cell.bg, 0);
    if (cell.attrs.reverse) std::swap(fg, bg);
    if (cell.attrs.bold) fg |= 8;
    return static_cast<std::uint8_t>((cell.attrs.blink ? 0x80 : 0) | (bg & 7) << 4 | (fg & 15));
}

// The code page 866 byte that shows a cell's character; '?' for one the code page lacks.
char pc_character(const VTermScreenCell& cell) {
    const auto c = static_cast<char32_t>(cell.chars[0]);
    if (c == 0) return ' ';
    // Bytes below 20h have glyphs of their own in the screen font; the terminal shows those.
    for (std::size_t b = 1; b < 0x20; ++b)
        if (cp866_glyphs[b] == c) return static_cast<char>(b);
    const int b = cp866_byte(c);
    return b < 0x20 ? '?' : static_cast<char>(b);
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 25, columns = 80;
    bool colours = false, memory_image = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-a") == 0)
            colours = true;
        else if (std::strcmp(argv[i], "-b") == 0)
            memory_image = true;
        else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &columns, &rows);
        else
            path = argv[i];
    }
    std::string bytes;
    if (path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "screen_replay: cannot read %s\n", path);
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
    }

    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());

    if (memory_image) {
        std::string image;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                image += pc_character(cell);
                image += static_cast<char>(pc_attribute(screen, cell));
            }
        std::fwrite(image.data(), 1, image.size(), stdout);
        vterm_free(vt);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    for (int r = 0; r < rows; ++r) {
        std::string text, marks;
        for (int c = 0; c < columns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0)
                text += ' ';
            else
                for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) append_utf8(text, cell.chars[k]);
            const std::uint8_t attribute = pc_attribute(screen, cell);
            marks += "0123456789ABCDEF"[attribute >> 4 & 7];
            marks += "0123456789ABCDEF"[attribute & 15];
        }
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%2d|%s\n", r + 1, text.c_str());
        if (colours) std::printf("  |%s\n", marks.c_str());
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    std::printf("cursor %d,%d\n", cursor.row + 1, cursor.col + 1);
    vterm_free(vt);
    return 0;
}
