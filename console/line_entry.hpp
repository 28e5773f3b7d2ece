// Line entry: the prompt, the line editor with its EntryLine, and the text item of the
// accepted line, asking again with "Redo from start" when the line holds more than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx590 {

class Console;

// The state of one entry: the text, the cursor index, insert mode, and the typed characters
// not yet put into the text. Edits report the span of indexes whose cells must be written again.
class EntryLine {
public:
    static constexpr std::size_t max_length = 255;
    static constexpr std::size_t group_size = 16;

    // Indexes [from, to) to write again: text bytes below the length, blanks from there on.
    struct Change {
        std::size_t from = 0;
        std::size_t to = 0;
        bool refused = false;  // it would pass the length limit: nothing taken, one bell
    };

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool insert_mode() const { return insert_; }
    void set_insert_mode(bool on) { insert_ = on; }
    void toggle_insert_mode() { insert_ = !insert_; }

    // Collects a typed character; true once the group is full.
    bool collect(std::uint8_t byte);
    bool has_pending() const { return !pending_.empty(); }
    Change put_in_pending();
    // Inserted or replacing at the cursor index, refused as a whole when the text would grow too long.
    Change put_in(std::string_view bytes);

    void left();
    Change right();
    void home() { cursor_ = 0; }
    void end() { cursor_ = text_.size(); }
    void word_back();
    void word_forward();
    Change delete_to_end();
    Change clear();
    Change backspace();
    Change delete_under_cursor();
    Change tab();

private:
    Change erase_at(std::size_t index);

    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    std::string pending_;
};

// Writes the prompt and edits one line until Enter; returns the line's text item.
// The break keys end the program (ProgramEnd), and so does the end of redirected input (error 62).
std::string input_text(Console& console, std::string_view prompt);

}  // namespace kx590
