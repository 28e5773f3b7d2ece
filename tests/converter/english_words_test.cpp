// The README's tables, the manual page and the page's Help give the English screens' own words.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "converter/menu.hpp"
#include "converter/texts.hpp"

namespace kx590 {
namespace {

std::string read_source(const std::string& path) {
    std::ifstream in(std::string(KX590_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every run of blanks and line ends as one blank, as a reader sees the text; a "|" stands
// between table cells and paragraphs, with no blank beside it.
std::string one_blank(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("\\s+"), " "), std::regex(" ?\\| ?"), "|");
}

std::string readme() { return one_blank(read_source("README.md")); }

// The text lines of the page source, its escapes undone; each request a break between them.
std::string manual() {
    std::istringstream lines(read_source("docs/kx590.1.in"));
    std::string text;
    for (std::string line; std::getline(lines, line);)
        text += line.starts_with(".") || line.starts_with("'") ? "|" : line + "\n";
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\&)"), "");
    return one_blank(text);
}

// The Help section's text, its tags and entities gone.
std::string help() {
    std::string page = read_source("web/site/index.html");
    const auto start = page.find("<section id=\"help\"");
    page = page.substr(start, page.find("</section>", start) - start);
    page = std::regex_replace(page, std::regex("<[^>]*>"), "|");
    for (const auto& [entity, text] : std::vector<std::pair<std::string, std::string>>{
             {"&hellip;", "…"}, {"&eacute;", "é"}, {"&rarr;", "→"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}})
        page = std::regex_replace(page, std::regex(entity), text);
    return one_blank(page);
}

// Every English text the screens show that differs from the Russian set, as a reader finds it:
// the blanks a prompt or a label ends with and the entries' numbers are no words.
std::vector<std::string> english_words() {
    const texts::TextSet& en = texts::english;
    std::vector<std::string> words;
    for (const texts::Placed& p : {en.about_1, en.about_2, en.press_any_key, en.menu_title, en.menu_hint})
        words.emplace_back(p.text);
    for (const std::string_view record : en.menu_records) {
        const std::string label = read_menu_record(record).label;
        words.push_back(label.substr(label.find(". ") + 2));
    }
    for (const std::string_view prompt : en.prompts) words.emplace_back(prompt.substr(0, prompt.size() - 1));
    for (int s = 0; s < 4; ++s) words.emplace_back(texts::result_label(en, static_cast<Scale>(s)));
    words.emplace_back(en.again_question);
    return words;
}

TEST(EnglishWords, TheDocumentsGiveTheScreensWords) {
    const std::vector<std::string> words = english_words();
    ASSERT_EQ(words.size(), 5u + 12 + 4 + 4 + 1);
    const std::pair<const char*, std::string> documents[] = {
        {"README.md", readme()}, {"docs/kx590.1.in", manual()}, {"web/site/index.html's Help", help()}};
    for (const auto& [name, text] : documents) {
        ASSERT_GT(text.size(), 1000u) << name << " not read";
        // A whole cell, item or quotation: no more and no less than the screen's text.
        for (const std::string& word : words)
            EXPECT_TRUE(text.find("|" + word + "|") != std::string::npos || text.find("\"" + word + "\"") != std::string::npos)
                << name << " lacks \"" << word << "\"";
    }
}

}  // namespace
}  // namespace kx590
