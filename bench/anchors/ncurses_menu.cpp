// An anchor for the benchmarks, never installed: the converter's menu as one would write it with
// ncurses today. The same title, twelve labels and key hint in the same places, a bar moved with
// the arrow keys (reverse video), Enter or q to leave; nothing else.
#include <curses.h>

#include <clocale>

namespace {

constexpr const char* labels[] = {
    "1. Перевести температуру из шкалы Цельсия в шкалу Кельвина",
    "2. Перевести температуру из шкалы Цельсия в шкалу Фаренгейта",
    "3. Перевести температуру из шкалы Цельсия в шкалу Реомюра",
    "4. Перевести температуру из шкалы Кельвина в шкалу Цельсия",
    "5. Перевести температуру из шкалы Кельвина в шкалу Фаренгейта",
    "6. Перевести температуру из шкалы Кельвина в шкалу Реомюра",
    "7. Перевести температуру из шкалы Фаренгейта в шкалу Цельсия",
    "8. Перевести температуру из шкалы Фаренгейта в шкалу Кельвина",
    "9. Перевести температуру из шкалы Фаренгейта в шкалу Реомюра",
    "10. Перевести температуру из шкалы Реомюра в шкалу Цельсия",
    "11. Перевести температуру из шкалы Реомюра в шкалу Кельвина",
    "12. Перевести температуру из шкалы Реомюра в шкалу Фаренгейта",
};
constexpr int entries = 12;

void draw(int selected) {
    for (int i = 0; i < entries; ++i) {
        if (i == selected) attron(A_REVERSE);
        mvaddstr(4 + i, i < 9 ? 9 : 8, labels[i]);
        if (i == selected) attroff(A_REVERSE);
    }
    refresh();
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    mvaddstr(1, 25, "Выберите то, что Вас интересует");
    mvaddstr(2, 25, "-------------------------------");
    mvaddstr(18, 26, "[стрелки - выбор, enter - запуск, q - выход]");
    int selected = 0;
    draw(selected);
    for (;;) {
        const int key = getch();
        if (key == 'q' || key == 'Q' || key == '\n' || key == KEY_ENTER || key == ERR) break;
        if ((key == KEY_UP || key == KEY_LEFT) && selected > 0) --selected;
        if ((key == KEY_DOWN || key == KEY_RIGHT) && selected < entries - 1) ++selected;
        draw(selected);
    }
    endwin();
}
