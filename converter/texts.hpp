// The converter's fixed texts, in code page 866: the Russian set the program always had, and an
// English set of its own beside it, placed by the same rules.
#pragma once

#include <array>
#include <string_view>

#include "console/code_page.hpp"
#include "converter/conversions.hpp"

namespace kx590 {

// Russian unless the user asks for English.
enum class Language { russian, english };

namespace texts {

inline constexpr int screen_columns = 80;

// Where the Russian screens centre a text: the odd column left over goes to the left margin.
consteval int centred(std::string_view text) {
    return (screen_columns + 1 - static_cast<int>(text.size())) / 2 + 1;
}

// Where a text starts that ends in the last column.
consteval int ending_in_last_column(std::string_view text) {
    return screen_columns + 1 - static_cast<int>(text.size());
}

// A text and the column it starts in.
struct Placed {
    std::string_view text;
    int column;
};

struct TextSet {
    // The splash screen: the title and the greeting are English in both sets.
    Placed title;
    Placed greeting;
    Placed about_1;
    Placed about_2;
    Placed press_any_key;
    // The menu screen; the rule is the title's length in hyphens, in its column.
    Placed menu_title;
    Placed menu_rule;
    Placed menu_hint;
    // The menu table as the program holds it: one text record per entry, read once at start.
    std::array<std::string_view, conversion_count> menu_records;
    // The dialogue: a prompt by the source scale, a result label by the target scale (in the
    // order of Scale); each label holds the blank a negative result takes, since the number's
    // own text then starts with "-".
    std::array<std::string_view, 4> prompts;
    std::array<std::string_view, 4> negative_result_labels;
    std::string_view again_question;
    // The exit screen, the same in both sets: the title and the maker's notice make one
    // 73-character line.
    Placed title_with_maker;
    Placed rights;
};

inline constexpr auto title = cp866("Quorbelt (R) Temperature Converter 1.08");
inline constexpr auto greeting = cp866("Hello, boys & girls!");
inline constexpr auto title_with_maker = cp866("Quorbelt (R) Temperature Converter 1.08  (C) 1996 Quorbelt Software Group");
inline constexpr auto rights = cp866("All rights reserved.");

namespace ru {
inline constexpr auto about_1 = cp866("Temperature Converter - программа для перевода температуры из шкалы Цельсия");
inline constexpr auto about_2 = cp866("в шкалу Кельвина, Фаренгейта или Реомюра и наоборот :)");
inline constexpr auto press_any_key = cp866("Нажмите any key...");
inline constexpr auto menu_title = cp866("Выберите то, что Вас интересует");
inline constexpr auto menu_rule = cp866("-------------------------------");
inline constexpr auto menu_hint = cp866("[стрелки - выбор, enter - запуск, q - выход]");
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
inline constexpr auto prompt_celsius = cp866("Введите значение температуры по шкале Цельсия ");
inline constexpr auto prompt_kelvin = cp866("Введите значение температуры по шкале Кельвина ");
inline constexpr auto prompt_fahrenheit = cp866("Введите значение температуры по шкале Фаренгейта ");
inline constexpr auto prompt_reaumur = cp866("Введите значение температуры по шкале Реомюра ");
inline constexpr auto label_celsius = cp866("Температура по шкале Цельсия равна ");
inline constexpr auto label_kelvin = cp866("Температура по шкале Кельвина равна ");
inline constexpr auto label_fahrenheit = cp866("Температура по шкале Фаренгейта равна ");
inline constexpr auto label_reaumur = cp866("Температура по шкале Реомюра равна ");
inline constexpr auto again_question = cp866("Будем еще считать? [y - да, n - нет, q - выход]");
}  // namespace ru

// The English words are those of the README's tables, which a test holds them to. Code page
// 866 has no é: the screen spells Reaumur.
namespace en {
inline constexpr std::string_view about_1 = "Temperature Converter - a program for converting from the Celsius scale";
inline constexpr std::string_view about_2 = "to the Kelvin, Fahrenheit or Reaumur scale and back :)";
inline constexpr std::string_view press_any_key = "Press any key...";
inline constexpr std::string_view menu_title = "Choose what interests you";
inline constexpr std::string_view menu_rule = "-------------------------";
inline constexpr std::string_view menu_hint = "[arrows - choose, enter - start, q - leave]";
inline constexpr std::array<std::string_view, conversion_count> menu_records = {
    " \"1. Convert a temperature from the Celsius scale to the Kelvin scale\",5, 10",
    " \"2. Convert a temperature from the Celsius scale to the Fahrenheit scale\",6, 10",
    " \"3. Convert a temperature from the Celsius scale to the Reaumur scale\",7, 10",
    " \"4. Convert a temperature from the Kelvin scale to the Celsius scale\",8, 10",
    " \"5. Convert a temperature from the Kelvin scale to the Fahrenheit scale\",9, 10",
    " \"6. Convert a temperature from the Kelvin scale to the Reaumur scale\",10, 10",
    " \"7. Convert a temperature from the Fahrenheit scale to the Celsius scale\",11, 10",
    " \"8. Convert a temperature from the Fahrenheit scale to the Kelvin scale\",12, 10",
    " \"9. Convert a temperature from the Fahrenheit scale to the Reaumur scale\",13, 10",
    " \"10. Convert a temperature from the Reaumur scale to the Celsius scale\",14, 9",
    " \"11. Convert a temperature from the Reaumur scale to the Kelvin scale\",15, 9",
    " \"12. Convert a temperature from the Reaumur scale to the Fahrenheit scale\",16, 9",
};
inline constexpr std::array<std::string_view, 4> prompts = {
    "Enter the temperature value on the Celsius scale ",
    "Enter the temperature value on the Kelvin scale ",
    "Enter the temperature value on the Fahrenheit scale ",
    "Enter the temperature value on the Reaumur scale ",
};
inline constexpr std::array<std::string_view, 4> negative_result_labels = {
    "The temperature on the Celsius scale is ",
    "The temperature on the Kelvin scale is ",
    "The temperature on the Fahrenheit scale is ",
    "The temperature on the Reaumur scale is ",
};
inline constexpr std::string_view again_question = "Shall we calculate again? [y - yes, n - no, q - leave]";
}  // namespace en

// The Russian screens' columns, as the program always had them; the key hint keeps its column
// in both sets, the last splash text ends in the last column.
inline constexpr TextSet russian{
    .title = {title, 22},
    .greeting = {greeting, 32},
    .about_1 = {ru::about_1, 4},
    .about_2 = {ru::about_2, 14},
    .press_any_key = {ru::press_any_key, 63},
    .menu_title = {ru::menu_title, 26},
    .menu_rule = {ru::menu_rule, 26},
    .menu_hint = {ru::menu_hint, 27},
    .menu_records = {ru::menu_record_1, ru::menu_record_2, ru::menu_record_3, ru::menu_record_4,
                     ru::menu_record_5, ru::menu_record_6, ru::menu_record_7, ru::menu_record_8,
                     ru::menu_record_9, ru::menu_record_10, ru::menu_record_11, ru::menu_record_12},
    .prompts = {ru::prompt_celsius, ru::prompt_kelvin, ru::prompt_fahrenheit, ru::prompt_reaumur},
    .negative_result_labels = {ru::label_celsius, ru::label_kelvin, ru::label_fahrenheit, ru::label_reaumur},
    .again_question = ru::again_question,
    .title_with_maker = {title_with_maker, 4},
    .rights = {rights, 31},
};

inline constexpr TextSet english{
    .title = russian.title,
    .greeting = russian.greeting,
    .about_1 = {en::about_1, centred(en::about_1)},
    .about_2 = {en::about_2, centred(en::about_2)},
    .press_any_key = {en::press_any_key, ending_in_last_column(en::press_any_key)},
    .menu_title = {en::menu_title, centred(en::menu_title)},
    .menu_rule = {en::menu_rule, centred(en::menu_title)},
    .menu_hint = {en::menu_hint, russian.menu_hint.column},
    .menu_records = en::menu_records,
    .prompts = en::prompts,
    .negative_result_labels = en::negative_result_labels,
    .again_question = en::again_question,
    .title_with_maker = russian.title_with_maker,
    .rights = russian.rights,
};

// The rules the English set is placed by are those the Russian screens follow.
static_assert(russian.about_1.column == centred(ru::about_1.view()));
static_assert(russian.about_2.column == centred(ru::about_2.view()));
static_assert(russian.menu_title.column == centred(ru::menu_title.view()));
static_assert(russian.press_any_key.column == ending_in_last_column(ru::press_any_key.view()));
static_assert(ru::menu_rule.view().size() == ru::menu_title.view().size());
static_assert(en::menu_rule.size() == en::menu_title.size());

// The English texts are plain ASCII, the same bytes in code page 866, and every placed text
// ends within the row.
consteval bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}
consteval bool fits_and_ascii(const TextSet& set) {
    const Placed placed[] = {set.title, set.greeting, set.about_1, set.about_2, set.press_any_key, set.menu_title,
                             set.menu_rule, set.menu_hint, set.title_with_maker, set.rights};
    for (const Placed& p : placed)
        if (!ascii(p.text) || p.column < 1 || p.column + static_cast<int>(p.text.size()) - 1 > screen_columns) return false;
    for (const std::string_view text : set.menu_records) if (!ascii(text)) return false;
    for (const std::string_view text : set.prompts) if (!ascii(text)) return false;
    for (const std::string_view text : set.negative_result_labels) if (!ascii(text)) return false;
    return ascii(set.again_question);
}
static_assert(fits_and_ascii(english));

constexpr const TextSet& text_set(Language language) { return language == Language::english ? english : russian; }

constexpr std::string_view prompt(const TextSet& set, Scale source) {
    return set.prompts[static_cast<std::size_t>(source)];
}

constexpr std::string_view negative_result_label(const TextSet& set, Scale target) {
    return set.negative_result_labels[static_cast<std::size_t>(target)];
}

constexpr std::string_view result_label(const TextSet& set, Scale target) {
    const std::string_view label = negative_result_label(set, target);
    return label.substr(0, label.size() - 1);
}

}  // namespace texts
}  // namespace kx590
