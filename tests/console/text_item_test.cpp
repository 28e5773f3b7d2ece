#include "console/text_item.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kx590 {
namespace {

struct ItemCase {
    std::string_view line;
    std::optional<std::string_view> item;  // nothing: the line holds more than one item
};

constexpr ItemCase item_cases[] = {
    {"36.6", "36.6"},
    {"  12abc  ", "12abc"},         // blanks before skipped, spaces after removed
    {"1 2 3", "1 2 3"},             // blanks inside stay
    {"", ""},
    {"   ", ""},
    {"\t\n 5", "5"},                // tab and line feed are blanks too
    {"36,6", std::nullopt},         // the comma ends the item and more follows
    {"36,", std::nullopt},          // even with nothing after the comma
    {",", std::nullopt},
    {"\"36,6\"", "36,6"},           // quoted: the comma is part of the item
    {"\"36.6\" x", std::nullopt},   // something after the closing quote
    {"\"36.6\"   ", "36.6"},        // blanks after the closing quote skipped
    {"  \" a b \"", " a b "},       // kept exactly inside the quotes
    {"\"ab, c  ", "ab, c  "},       // no closing quote: to the end, trailing spaces kept
    {"\"\"", ""},
    {"\"a\",", std::nullopt},
    {"ab\"c", "ab\"c"},             // a quote inside an unquoted item is an ordinary byte
    {"ab\"c,d\"", std::nullopt},    // and does not protect a comma
    {"12 \t", "12 \t"},             // only spaces are removed at the end
};

TEST(TextItem, Rules) {
    for (const auto& c : item_cases) {
        SCOPED_TRACE(std::string(c.line));
        const auto item = take_text_item(c.line);
        if (c.item) {
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(*item, *c.item);
        } else {
            EXPECT_FALSE(item.has_value()) << "item: " << *item;
        }
    }
}

}  // namespace
}  // namespace kx590
