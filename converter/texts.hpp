// The converter's fixed texts, in code page 866.
#pragma once

#include <array>
#include <string_view>

#include "console/code_page.hpp"

namespace kx590::texts {

inline constexpr auto title = cp866("Quorbelt (R) Temperature Converter 1.08");
inline constexpr auto greeting = cp866("Hello, boys & girls!");
inline constexpr auto about_1 = cp866("Temperature Converter - программа для перевода температуры из шкалы Цельсия");
inline constexpr auto about_2 = cp866("в шкалу Кельвина, Фаренгейта или Реомюра и наоборот :)");
inline constexpr auto press_any_key = cp866("Нажмите any key...");

inline constexpr auto again_question = cp866("Будем еще считать? [y - да, n - нет, q - выход]");

// The title and the maker's notice make one 73-character line.
inline constexpr auto title_with_maker = cp866("Quorbelt (R) Temperature Converter 1.08  (C) 1996 Quorbelt Software Group");
inline constexpr auto rights = cp866("All rights reserved.");

inline constexpr auto menu_title = cp866("Выберите то, что Вас интересует");
inline constexpr auto menu_rule = cp866("-------------------------------");
inline constexpr auto menu_hint = cp866("[стрелки - выбор, enter - запуск, q - выход]");

// The menu table as the program holds it: one text record per entry, read once at start.
inline constexpr auto menu_record_1 = cp866(" \"1. Перевести температуру из шкалы Цельсия в шкалу Кельвина\",5, 10");
inline constexpr auto menu_record_2 = cp866(" \"2. Перевести температуру из шкалы Цельсия в шкалу Фаренгейта\",6, 10");
inline constexpr auto menu_record_3 = cp866(" \"3. Перевести температуру из шкалы Цельсия в шкалу Реомюра\",7, 10");
inline constexpr auto menu_record_4 = cp866(" \"4. Перевести температуру из шкалы Кельвина в шкалу Цельсия\",8, 10");
inline constexpr auto menu_record_5 = cp866(" \"5. Перевести температуру из шкалы Кельвина в шкалу Фаренгейта\",9, 10");
inline constexpr auto menu_record_6 = cp866(" \"6. Перевести температуру из шкалы Кельвина в шкалу Реомюра\",10, 10");
inline constexpr auto menu_record_7 = cp866(" \"7. Перевести температуру из шкалы Фаренгейта в шкалу Цельсия\",11, 10");
inline constexpr auto menu_record_8 = cp866(" \"8. Перевести температуру из шкалы Фаренгейта в шкалу Кельвина\",12, 10");
inline constexpr auto menu_record_9 = cp866(" \"9. Перевести температуру из шкалы Фаренгейта в шкалу Реомюра\",13, 10");
inline constexpr auto menu_record_10 = cp866(" \"10. Перевести температуру из шкалы Реомюра в шкалу Цельсия\",14, 9");
inline constexpr auto menu_record_11 = cp866(" \"11. Перевести температуру из шкалы Реомюра в шкалу Кельвина\",15, 9");
inline constexpr auto menu_record_12 = cp866(" \"12. Перевести температуру из шкалы Реомюра в шкалу Фаренгейта\",16, 9");
inline constexpr std::array<std::string_view, 12> menu_records = {
    menu_record_1,  menu_record_2,  menu_record_3,  menu_record_4,  menu_record_5,  menu_record_6,
    menu_record_7,  menu_record_8,  menu_record_9,  menu_record_10, menu_record_11, menu_record_12,
};

}  // namespace kx590::texts
