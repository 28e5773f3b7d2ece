/*
 * Cuts one item, quoted or bare, from a line, and refuses the line when a comma ends a bare item
 * or a non-blank follows the closing quote.
 */
#include "console/text_item.hpp"

#include <algorithm>

namespace kx590 {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_blanks(std::string_view line, std::size_t i) {
    while (i < line.size() && is_blank(line[i])) ++i;
    return i;
}

}  // namespace

std::optional<std::string> take_text_item(std::string_view line) {
    std::size_t i = skip_blanks(line, 0);
    std::string item;
    if (i < line.size() && line[i] == '"') {
        // Quoted: kept exactly, commas and blanks included; an unclosed quote runs to the end.
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        item = line.substr(i + 1, close - i - 1);
        i = skip_blanks(line, close + 1);
    } else {
        const std::size_t comma = std::min(line.find(',', i), line.size());
        item = line.substr(i, comma - i);
        // Trims spaces but not tabs. For an empty item the search gives npos, and npos + 1 wraps
        // to 0, a valid start for erase.
        item.erase(item.find_last_not_of(' ') + 1);
        i = comma;
    }
    if (i != line.size()) return std::nullopt;
    return item;
}

}  // namespace kx590
