#include "console/redirected_output.hpp"

#include "console/text_screen.hpp"

namespace kx590 {

void RedirectedOutput::fit(std::size_t length) {
    if (starts_new_row(width_, column_, length)) new_line();
}

// CR and LF both end a line; the column starts again after it. The text between line ends goes
// out as it stands.
void RedirectedOutput::write_text(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (i > start) platform_.write_stdout(text.substr(start, i - start));
        new_line();
        start = i + 1;
    }
    if (start == text.size()) return;
    platform_.write_stdout(text.substr(start));
    column_ += static_cast<int>(text.size() - start);
}

void RedirectedOutput::new_line() {
    column_ = 1;
    platform_.write_stdout("\r\n");
}

}  // namespace kx590
