// Screens as pictures: one UTF-8 string per row, so a failing comparison shows a diff of rows.
#pragma once

#include <string>
#include <vector>

#include "console/text_screen.hpp"

namespace kx590::test {

// Row `row` as text, trailing blanks removed.
std::string row_text(const TextScreen& screen, int row);

// Every row, trailing blanks removed and trailing empty rows dropped.
std::vector<std::string> picture(const TextScreen& screen);

// One mark per cell of the row, trailing '.' removed: '.' attribute 07h, '#' 70h, '?' anything else.
std::string attribute_marks(const TextScreen& screen, int row);

// UTF-8 text in code page 866, for writing test inputs in plain text.
std::string cp866_of(std::string_view utf8);

}  // namespace kx590::test
