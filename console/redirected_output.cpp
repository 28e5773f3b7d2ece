#include "console/redirected_output.hpp"

#include <string>

#include "console/text_screen.hpp"

namespace kx590 {

void RedirectedOutput::fit(std::size_t length) {
    if (starts_new_row(width_, column_, length)) new_line();
}

// CR and LF both end a line; the column starts again after it.
void RedirectedOutput::write_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            column_ = 1;
        } else {
            out += c;
            ++column_;
        }
    }
    platform_.write_stdout(out);
}

void RedirectedOutput::new_line() {
    column_ = 1;
    platform_.write_stdout("\r\n");
}

}  // namespace kx590
