// What the end-to-end tests share: the program under test and the texts it shows, as UTF-8.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/pty_terminal.hpp"

namespace kx590::test {

inline ProgramOptions program() {
    ProgramOptions options;
    options.binary = KX590_BINARY;
    return options;
}

namespace shown {
constexpr std::string_view title = "Quorbelt (R) Temperature Converter 1.08";
constexpr std::string_view greeting = "Hello, boys & girls!";
constexpr std::string_view about_1 = "Temperature Converter - программа для перевода температуры из шкалы Цельсия";
constexpr std::string_view about_2 = "в шкалу Кельвина, Фаренгейта или Реомюра и наоборот :)";
constexpr std::string_view press_any_key = "Нажмите any key...";
constexpr std::string_view menu_title = "Выберите то, что Вас интересует";
constexpr std::string_view entry_1 = "1. Перевести температуру из шкалы Цельсия в шкалу Кельвина";
constexpr std::string_view entry_2 = "2. Перевести температуру из шкалы Цельсия в шкалу Фаренгейта";
constexpr std::string_view menu_hint = "[стрелки - выбор, enter - запуск, q - выход]";
constexpr std::string_view rights = "All rights reserved.";
constexpr std::string_view again_question = "Будем еще считать? [y - да, n - нет, q - выход]";
constexpr std::string_view redo = "Redo from start";
constexpr std::string_view end_prompt = "Hit any key to return to system";
constexpr std::string_view break_notice = "*Break*";
}  // namespace shown

// The scales in the menu's order, and what the dialogue says for each.
enum class Scale { celsius, kelvin, fahrenheit, reaumur };

namespace shown {
constexpr std::string_view prompts[] = {
    "Введите значение температуры по шкале Цельсия ",
    "Введите значение температуры по шкале Кельвина ",
    "Введите значение температуры по шкале Фаренгейта ",
    "Введите значение температуры по шкале Реомюра ",
};
constexpr std::string_view labels[] = {
    "Температура по шкале Цельсия равна",
    "Температура по шкале Кельвина равна",
    "Температура по шкале Фаренгейта равна",
    "Температура по шкале Реомюра равна",
};
inline std::string_view prompt(Scale source) { return prompts[static_cast<int>(source)]; }
inline std::string_view label(Scale target) { return labels[static_cast<int>(target)]; }
}  // namespace shown

// One menu entry: its scales and where its label stands.
struct MenuEntry {
    Scale from, to;
    int row, column;
};
inline MenuEntry menu_entry(int number) {
    using enum Scale;
    static constexpr Scale sources[] = {celsius, kelvin, fahrenheit, reaumur};
    const Scale from = sources[(number - 1) / 3];
    // The targets in the same order, skipping the source.
    int target = (number - 1) % 3;
    if (target >= static_cast<int>(from)) ++target;
    return {from, sources[target], number + 4, number < 10 ? 10 : 9};
}

// Terminal columns a UTF-8 text takes: one for each character.
inline int columns(std::string_view utf8) {
    int n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The program started in a terminal and shown its splash screen.
inline void reach_splash(PtyTerminal& terminal) {
    ASSERT_TRUE(terminal.wait_for_text(15, 63, shown::press_any_key)) << terminal.picture();
    // A frame may take more than one read.
    terminal.settle(10ms);
}

// On to the menu with one key.
inline void reach_menu(PtyTerminal& terminal) {
    reach_splash(terminal);
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    terminal.settle(10ms);
}

// The bar on `number` in the menu, once its frame has come.
inline bool bar_on(PtyTerminal& terminal, int number, std::chrono::milliseconds timeout = PtyTerminal::patience) {
    const MenuEntry entry = menu_entry(number);
    return terminal.wait_until([&] { return terminal.cell(entry.row, entry.column).background == 7; }, timeout);
}

// From the menu with the bar on `from`, the bar moved to `to` and the conversion started:
// the prompt of its source scale on row 2.
inline void start_conversion(PtyTerminal& terminal, int from, int to) {
    for (int i = from; i < to; ++i) terminal.key(VTERM_KEY_DOWN);
    for (int i = from; i > to; --i) terminal.key(VTERM_KEY_UP);
    ASSERT_TRUE(bar_on(terminal, to)) << terminal.picture();
    terminal.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(terminal.wait_for_text(2, 1, shown::prompt(menu_entry(to).from))) << terminal.picture();
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().visible; })) << "the entry waits with the cursor shown";
}

// A value typed at the prompt and Enter; then the result on row 5.
inline void enter_value(PtyTerminal& terminal, std::string_view value) {
    terminal.type(value);
    terminal.key(VTERM_KEY_ENTER);
}

// A pipe for the program's standard input or output.
struct Pipe {
    Pipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (fds[0] >= 0) close(fds[0]), fds[0] = -1;
    }
    void close_write() {
        if (fds[1] >= 0) close(fds[1]), fds[1] = -1;
    }
    void write_all(std::string_view bytes) { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    std::string read_all() {
        std::string out;
        char bytes[4096];
        for (ssize_t n; (n = ::read(fds[0], bytes, sizeof bytes)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
        return out;
    }
    int fds[2];
};

// The terminal in raw mode: the program has it, and has not given it back yet.
inline bool raw_mode(PtyProcess& process) { return (process.modes().c_lflag & ICANON) == 0; }

// The terminal as the shell needs it back: modes as before, the cursor shown, auto-wrap on.
inline void expect_terminal_restored(PtyTerminal& terminal) {
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
    EXPECT_TRUE(terminal.cursor().visible);
    // The shape the terminal reported at start: libvterm starts with a blinking block.
    EXPECT_EQ(terminal.cursor().shape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(terminal.cursor().blinking);
    const std::string& out = terminal.transcript();
    EXPECT_GT(out.rfind("\x1b[?7h"), out.rfind("\x1b[?7l")) << "auto-wrap left off";
    EXPECT_GT(out.rfind("\x1b[0m"), out.rfind("\x1b[?25l"));
}

}  // namespace kx590::test
