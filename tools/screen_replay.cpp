// Turns what the program wrote to a terminal into a picture of the screen: the bytes (a file,
// or standard input) go through a terminal emulator, then each row is printed, and with -a a row
// of colour marks below it: the PC colours as background hex digit, foreground hex digit.
//     script -q -c build/kx590 typescript; screen_replay typescript
//     screen_replay -a -s 80x25 < captured.bin
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    int rows = 25, columns = 80;
    bool colours = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-a") == 0)
            colours = true;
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

    for (int r = 0; r < rows; ++r) {
        std::string text, marks;
        for (int c = 0; c < columns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0)
                text += ' ';
            else
                for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) append_utf8(text, cell.chars[k]);
            const int fg = pc_colour(screen, cell.fg, 7), bg = pc_colour(screen, cell.bg, 0);
            marks += "0123456789ABCDEF"[bg & 15];
            marks += "0123456789ABCDEF"[fg & 15];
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
