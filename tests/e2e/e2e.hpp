// What the end-to-end tests share: the program under test and the texts it shows, as UTF-8.
#pragma once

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
}  // namespace shown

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
