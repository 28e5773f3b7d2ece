// The converter's fixed texts, in code page 866.
#pragma once

#include <array>
#include <string_view>

#include "console/code_page.hpp"
#include "converter/conversions.hpp"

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
inline constexpr std::array<std::string_view, conversion_count> menu_records = {
    menu_record_1,  menu_record_2,  menu_record_3,  menu_record_4,  menu_record_5,  menu_record_6,
    menu_record_7,  menu_record_8,  menu_record_9,  menu_record_10, menu_record_11, menu_record_12,
};

// The dialogue: a prompt by the source scale, a result label by the target scale; a negative
// result's label has one more blank, since the number's own text then starts with "-".
inline constexpr auto prompt_celsius = cp866("Введите значение температуры по шкале Цельсия ");
inline constexpr auto prompt_kelvin = cp866("Введите значение температуры по шкале Кельвина ");
inline constexpr auto prompt_fahrenheit = cp866("Введите значение температуры по шкале Фаренгейта ");
inline constexpr auto prompt_reaumur = cp866("Введите значение температуры по шкале Реомюра ");
inline constexpr auto label_celsius = cp866("Температура по шкале Цельсия равна ");
inline constexpr auto label_kelvin = cp866("Температура по шкале Кельвина равна ");
inline constexpr auto label_fahrenheit = cp866("Температура по шкале Фаренгейта равна ");
inline constexpr auto label_reaumur = cp866("Температура по шкале Реомюра равна ");

constexpr std::string_view prompt(Scale source) {
    switch (source) {
    case Scale::celsius: return prompt_celsius;
    case Scale::kelvin: return prompt_kelvin;
    case Scale::fahrenheit: return prompt_fahrenheit;
    case Scale::reaumur: break;
    }
    return prompt_reaumur;
}

constexpr std::string_view negative_result_label(Scale target) {
    switch (target) {
    case Scale::celsius: return label_celsius;
    case Scale::kelvin: return label_kelvin;
    case Scale::fahrenheit: return label_fahrenheit;
    case Scale::reaumur: break;
    }
    return label_reaumur;
}

constexpr std::string_view result_label(Scale target) {
    const std::string_view label = negative_result_label(target);
    return label.substr(0, label.size() - 1);
}

}  // namespace kx590::texts
