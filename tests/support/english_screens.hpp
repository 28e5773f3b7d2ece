// The screens in English (KX590_LANG=en) as they must look, row by row, in plain text: the
// fake platform's runs and the real program in a terminal are both held to this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx590::test::english {

// A text that starts in `column`.
inline std::string at(int column, std::string_view text) { return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text); }

inline const std::vector<std::string> splash = {
    "",
    at(22, "Quorbelt (R) Temperature Converter 1.08"),
    "",
    "",
    at(32, "Hello, boys & girls!"),
    "",
    at(6, "Temperature Converter - a program for converting from the Celsius scale"),
    at(14, "to the Kelvin, Fahrenheit or Reaumur scale and back :)"),
    "", "", "", "", "", "",
    at(65, "Press any key..."),  // ends in column 80
};

struct Entry {
    int row, column;
    std::string_view label;
};
inline constexpr Entry entries[] = {
    {5, 10, "1. Convert a temperature from the Celsius scale to the Kelvin scale"},
    {6, 10, "2. Convert a temperature from the Celsius scale to the Fahrenheit scale"},
    {7, 10, "3. Convert a temperature from the Celsius scale to the Reaumur scale"},
    {8, 10, "4. Convert a temperature from the Kelvin scale to the Celsius scale"},
    {9, 10, "5. Convert a temperature from the Kelvin scale to the Fahrenheit scale"},
    {10, 10, "6. Convert a temperature from the Kelvin scale to the Reaumur scale"},
    {11, 10, "7. Convert a temperature from the Fahrenheit scale to the Celsius scale"},
    {12, 10, "8. Convert a temperature from the Fahrenheit scale to the Kelvin scale"},
    {13, 10, "9. Convert a temperature from the Fahrenheit scale to the Reaumur scale"},
    {14, 9, "10. Convert a temperature from the Reaumur scale to the Celsius scale"},
    {15, 9, "11. Convert a temperature from the Reaumur scale to the Kelvin scale"},
    {16, 9, "12. Convert a temperature from the Reaumur scale to the Fahrenheit scale"},  // to column 80
};
inline const Entry& entry(int number) { return entries[number - 1]; }

inline constexpr std::string_view menu_title = "Choose what interests you";
inline constexpr std::string_view menu_hint = "[arrows - choose, enter - start, q - leave]";

// The menu's rows, whichever entry the bar is on.
inline std::vector<std::string> menu() {
    std::vector<std::string> rows = {"", at(29, menu_title), at(29, std::string(25, '-')), ""};
    for (const Entry& e : entries) rows.push_back(at(e.column, e.label));
    rows.insert(rows.end(), {"", "", at(27, menu_hint)});
    return rows;
}

// The prompt and the result of one value: the prompt on row 2 with the typed value, the result
// on row 5. Each target scale with a negative and a positive result, every source's prompt.
struct Conversion {
    int entry;
    std::string_view value;
    std::string_view prompt_row;
    std::string_view result_row;
};
inline constexpr Conversion conversions[] = {
    {11, "0", "Enter the temperature value on the Reaumur scale 0", "The temperature on the Kelvin scale is 273.16"},
    {1, "-300", "Enter the temperature value on the Celsius scale -300", "The temperature on the Kelvin scale is -26.84"},
    {7, "98.6", "Enter the temperature value on the Fahrenheit scale 98.6", "The temperature on the Celsius scale is 37"},
    {4, "0", "Enter the temperature value on the Kelvin scale 0", "The temperature on the Celsius scale is -273.16"},
    {2, "100", "Enter the temperature value on the Celsius scale 100", "The temperature on the Fahrenheit scale is 212"},
    {12, "-40", "Enter the temperature value on the Reaumur scale -40", "The temperature on the Fahrenheit scale is -58"},
    {6, "373.16", "Enter the temperature value on the Kelvin scale 373.16", "The temperature on the Reaumur scale is 80"},
    {9, "-40", "Enter the temperature value on the Fahrenheit scale -40", "The temperature on the Reaumur scale is -32"},
};

inline constexpr std::string_view again_question = "Shall we calculate again? [y - yes, n - no, q - leave]";

// The exit screen is the same in both languages.
inline const std::vector<std::string> exit_screen = {
    "",
    at(4, "Quorbelt (R) Temperature Converter 1.08  (C) 1996 Quorbelt Software Group"),
    "",
    "",
    at(31, "All rights reserved."),
};

}  // namespace kx590::test::english
