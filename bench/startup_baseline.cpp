// The floor for bench_startup: a program with the same libraries that paints the splash screen's
// 80 x 25 cells in one write, as the renderer's first frame does, in raw mode, and echoes every
// key straight back. What bench_startup measures on it is process start, dynamic linking, one
// frame of the same size through the pty, and the pty's round trip.
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

struct Text {
    int row;
    int column;
    std::string_view text;
    int cells;
};

constexpr Text texts[] = {
    {2, 22, "Quorbelt (R) Temperature Converter 1.08", 39},
    {5, 32, "Hello, boys & girls!", 20},
    {7, 4, "Temperature Converter - программа для перевода температуры из шкалы Цельсия", 75},
    {8, 14, "в шкалу Кельвина, Фаренгейта или Реомюра и наоборот :)", 54},
    {15, 63, "Нажмите any key...", 18},
    {19, 27, "[стрелки - выбор, enter - запуск, q - выход]", 44},
};

}  // namespace

int main() {
    termios raw{};
    tcgetattr(0, &raw);
    const termios saved = raw;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);

    std::string frame = "\x1b[?7l\x1b[?25l\x1b[0;37;40m\x1b[2J";
    for (int row = 1; row <= 25; ++row) {
        frame += "\x1b[" + std::to_string(row) + ";1H";
        int column = 1;
        for (const Text& t : texts)
            if (t.row == row) {
                frame.append(static_cast<std::size_t>(t.column - column), ' ');
                frame += t.text;
                column = t.column + t.cells;
            }
        frame.append(static_cast<std::size_t>(81 - column), ' ');
    }
    if (write(1, frame.data(), frame.size()) < 0) return 1;

    char bytes[4096];
    for (ssize_t n; (n = read(0, bytes, sizeof bytes)) > 0;) {
        if (bytes[0] == 'q') break;
        if (write(1, bytes, static_cast<std::size_t>(n)) < 0) break;
    }
    tcsetattr(0, TCSANOW, &saved);
}
