#include "console/line_entry.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "console/code_page.hpp"
#include "console/console.hpp"
#include "console/pc_keys.hpp"
#include "console/text_item.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

constexpr std::string_view redo_notice = "Redo from start";

// Words for the word moves are ASCII letters and digits only; Cyrillic letters separate them.
bool is_word_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool EntryLine::collect(std::uint8_t byte) {
    pending_ += static_cast<char>(byte);
    return pending_.size() >= group_size;
}

EntryLine::Change EntryLine::put_in_pending() {
    const Change change = put_in(pending_);
    pending_.clear();
    return change;
}

EntryLine::Change EntryLine::put_in(std::string_view bytes) {
    const std::size_t length = text_.size();
    const std::size_t grown = insert_ ? length + bytes.size() : std::max(length, cursor_ + bytes.size());
    if (grown > max_length) return {.refused = true};
    const Change change{cursor_, insert_ ? grown : cursor_ + bytes.size()};
    if (insert_)
        text_.insert(cursor_, bytes);
    else
        text_.replace(cursor_, std::min(bytes.size(), length - cursor_), bytes);
    cursor_ += bytes.size();
    return change;
}

void EntryLine::left() {
    if (cursor_ > 0) --cursor_;
}

// At the end of the text a blank is appended: the cursor can move on past what was typed.
EntryLine::Change EntryLine::right() {
    if (cursor_ < text_.size()) {
        ++cursor_;
        return {};
    }
    return put_in(" ");
}

void EntryLine::word_back() {
    while (cursor_ > 0 && !is_word_byte(text_[cursor_ - 1])) --cursor_;
    while (cursor_ > 0 && is_word_byte(text_[cursor_ - 1])) --cursor_;
}

void EntryLine::word_forward() {
    while (cursor_ < text_.size() && is_word_byte(text_[cursor_])) ++cursor_;
    while (cursor_ < text_.size() && !is_word_byte(text_[cursor_])) ++cursor_;
}

EntryLine::Change EntryLine::delete_to_end() {
    const Change change{cursor_, text_.size()};
    text_.resize(cursor_);
    return change;
}

EntryLine::Change EntryLine::clear() {
    const Change change{0, text_.size()};
    text_.clear();
    cursor_ = 0;
    return change;
}

EntryLine::Change EntryLine::erase_at(std::size_t index) {
    const Change change{index, text_.size()};
    text_.erase(index, 1);
    return change;
}

// At index 0 the byte under the cursor goes instead.
EntryLine::Change EntryLine::backspace() {
    if (cursor_ > 0) --cursor_;
    if (cursor_ == text_.size()) return {};
    return erase_at(cursor_);
}

EntryLine::Change EntryLine::delete_under_cursor() {
    if (cursor_ == text_.size()) return {};
    return erase_at(cursor_);
}

EntryLine::Change EntryLine::tab() { return put_in(std::string(8 - cursor_ % 8, ' ')); }

namespace {

// Where the bytes of the text stand on the screen. The text starts in the cell where the prompt
// ended and runs on row after row; each row it reaches is found with the screen's own line end,
// and when that scrolls the scrolling area the rows already in use move up with it.
class EntryLayout {
public:
    explicit EntryLayout(TextScreen& screen)
        : screen_(screen), offset_(static_cast<std::size_t>(screen.cursor_column() - 1)), rows_{screen.cursor_row()} {}

    void write(std::size_t index, std::uint8_t byte) {
        const auto [line, column] = split(index);
        const int row = row_of(line);
        if (row < 1) return;  // scrolled off the top
        screen_.place_cursor(row, column);
        screen_.write_glyph(byte);
    }

    // On the byte at the index, or just after the text; possibly in the past-the-end column.
    void place_cursor(std::size_t index, std::size_t length) {
        if (index < length) {
            const auto [line, column] = split(index);
            screen_.place_cursor(row_of(line), column);
        } else if (length == 0) {
            screen_.place_cursor(rows_.front(), static_cast<int>(offset_) + 1);
        } else {
            const auto [line, column] = split(length - 1);
            screen_.place_cursor(row_of(line), column + 1);
        }
    }

private:
    struct Place {
        std::size_t line;
        int column;
    };

    Place split(std::size_t index) const {
        const std::size_t width = static_cast<std::size_t>(screen_.width());
        const std::size_t p = offset_ + index;
        return {p / width, static_cast<int>(p % width) + 1};
    }

    int row_of(std::size_t line) {
        const int height = screen_.height();
        while (rows_.size() <= line) {
            const int from = rows_.back();
            screen_.place_cursor(from, 1);
            screen_.new_line();
            // From the last row of the scrolling area, or from the bottom row, the line end
            // scrolls the area; the bottom row stays where it is.
            if (from >= height - 1)
                for (int& row : rows_)
                    if (row < height) --row;
            rows_.push_back(screen_.cursor_row());
        }
        return rows_[line];
    }

    TextScreen& screen_;
    std::size_t offset_;    // columns of the first row before the text
    std::vector<int> rows_; // the screen row of each line of the text, the first one included
};

enum class EditKey : std::uint8_t {
    text,
    ignored,
    enter,
    break_keys,
    left,
    right,
    home,
    end,
    word_back,
    word_forward,
    delete_to_end,
    clear,
    ctrl_enter,
    backspace,
    del,
    tab,
    insert,
    function_key_line,
    silent,
    bell,
};

EditKey ordinary_key(std::uint8_t c) {
    if (c >= 32) return EditKey::text;
    switch (c) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26: return EditKey::text;
    case 13: return EditKey::enter;
    case 3: return EditKey::break_keys;
    case control::cursor_left: return EditKey::left;
    case control::cursor_right: return EditKey::right;
    case control::home: return EditKey::home;
    case 14: return EditKey::end;
    case 2: return EditKey::word_back;
    case 6: return EditKey::word_forward;
    case 5: return EditKey::delete_to_end;
    case 27:
    case 21: return EditKey::clear;
    case 10: return EditKey::ctrl_enter;
    case 8: return EditKey::backspace;
    case 9: return EditKey::tab;
    case 18: return EditKey::insert;
    case 20: return EditKey::function_key_line;
    default: return EditKey::bell;  // 7, 12, control::cursor_up and cursor_down
    }
}

EditKey extended_key(std::uint8_t scan) {
    switch (scan) {
    case pc_scan::left: return EditKey::left;
    case pc_scan::right: return EditKey::right;
    case pc_scan::home: return EditKey::home;
    case pc_scan::end: return EditKey::end;
    case pc_scan::ctrl_left: return EditKey::word_back;
    case pc_scan::ctrl_right: return EditKey::word_forward;
    case pc_scan::ctrl_end: return EditKey::delete_to_end;
    case pc_scan::insert: return EditKey::insert;
    case pc_scan::del: return EditKey::del;
    case pc_scan::f11:
    case pc_scan::f12: return EditKey::silent;
    default: return pc_scan::is_f1_to_f10(scan) ? EditKey::silent : EditKey::bell;
    }
}

// Redirected input: every byte is an ordinary key; line feed is dropped, and a byte 0 is no break.
EditKey edit_key(KeyEntry key, bool input_redirected) {
    if (input_redirected) {
        if (key.character == '\n') return EditKey::ignored;
        return key.character == 0 ? EditKey::bell : ordinary_key(key.character);
    }
    switch (classify(key)) {
    case KeyClass::ordinary: return ordinary_key(key.character);
    case KeyClass::break_code: return EditKey::break_keys;
    case KeyClass::extended: break;
    }
    return extended_key(key.scan);
}

bool switches_insert_off(EditKey key) {
    switch (key) {
    case EditKey::enter:
    case EditKey::break_keys:
    case EditKey::left:
    case EditKey::right:
    case EditKey::home:
    case EditKey::end:
    case EditKey::word_back:
    case EditKey::word_forward:
    case EditKey::delete_to_end:
    case EditKey::clear:
    case EditKey::ctrl_enter: return true;
    default: return false;
    }
}

// One EntryLine from an empty text to Enter. With standard output redirected nothing of the
// editing is replayed there: the accepted line goes out once, as typed.
class LineEditor {
public:
    explicit LineEditor(Console& console)
        : console_(console),
          screen_(console.screen()),
          drawn_(!console.output_redirected()),
          input_redirected_(console.keyboard().input_redirected()),
          layout_(screen_) {}

    std::string edit() {
        while (!handle(next_key())) {}
        return line_.text();
    }

private:
    KeyEntry next_key();
    bool handle(KeyEntry key);
    void show(const EntryLine::Change& change);
    void place_cursor();
    void bell();
    void accept();
    void to_end_of_text();

    Console& console_;
    TextScreen& screen_;
    bool drawn_;
    bool input_redirected_;
    EntryLayout layout_;
    EntryLine line_;
};

KeyEntry LineEditor::next_key() {
    while (!console_.key_waiting()) {
        if (line_.has_pending()) {
            show(line_.put_in_pending());
            continue;
        }
        if (console_.keyboard().input_exhausted()) {
            to_end_of_text();
            fatal_error(error::input_past_end);
        }
        screen_.show_cursor(line_.insert_mode() ? CursorShape::lower_half : CursorShape::underline);
        // A pause holds here, and the key that ends it never reaches the line.
        console_.act_on_requests();
        if (!console_.key_waiting()) console_.wait(Deadline::never());
    }
    screen_.hide_cursor();
    return *console_.take_key();
}

// True when the line is accepted.
bool LineEditor::handle(KeyEntry key) {
    const EditKey edit = edit_key(key, input_redirected_);
    if (edit == EditKey::ignored) return false;
    if (edit == EditKey::text) {
        if (line_.collect(key.character)) show(line_.put_in_pending());
        return false;
    }
    show(line_.put_in_pending());
    if (switches_insert_off(edit)) line_.set_insert_mode(false);
    switch (edit) {
    case EditKey::enter: accept(); return true;
    case EditKey::break_keys:
        // The run frame writes the break notice right after the text.
        to_end_of_text();
        throw ProgramEnd{ProgramEnd::How::break_keys};
    case EditKey::left: line_.left(); break;
    case EditKey::right: show(line_.right()); break;
    case EditKey::home: line_.home(); break;
    case EditKey::end: line_.end(); break;
    case EditKey::word_back: line_.word_back(); break;
    case EditKey::word_forward: line_.word_forward(); break;
    case EditKey::delete_to_end: show(line_.delete_to_end()); break;
    case EditKey::clear: show(line_.clear()); break;
    case EditKey::backspace: show(line_.backspace()); break;
    case EditKey::del: show(line_.delete_under_cursor()); break;
    case EditKey::tab: show(line_.tab()); break;
    case EditKey::insert: line_.toggle_insert_mode(); break;
    case EditKey::function_key_line: screen_.show_function_key_line(!screen_.function_key_line_shown()); break;
    case EditKey::bell: bell(); break;
    case EditKey::ctrl_enter:
    case EditKey::silent:
    case EditKey::text:
    case EditKey::ignored: break;
    }
    place_cursor();
    return false;
}

void LineEditor::show(const EntryLine::Change& change) {
    if (change.refused) bell();
    if (!drawn_) return;
    const std::string& text = line_.text();
    for (std::size_t i = change.from; i < change.to; ++i)
        layout_.write(i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    place_cursor();
}

void LineEditor::place_cursor() {
    if (drawn_) layout_.place_cursor(line_.cursor(), line_.text().size());
}

// Never a bell byte into the redirected output.
void LineEditor::bell() { console_.sound_bell(); }

// The line end comes from the row the cursor stood on when Enter was pressed.
void LineEditor::accept() {
    if (!drawn_) {
        console_.write_text(line_.text());
        console_.new_line();
        return;
    }
    const int enter_row = screen_.cursor_row();
    layout_.place_cursor(line_.text().size(), line_.text().size());
    screen_.place_cursor(enter_row, 1);
    screen_.new_line();
}

// Before the program ends in the middle of an entry: what follows goes right after the text.
void LineEditor::to_end_of_text() {
    if (drawn_)
        layout_.place_cursor(line_.text().size(), line_.text().size());
    else
        console_.write_text(line_.text());
}

}  // namespace

std::string input_text(Console& console, std::string_view prompt) {
    for (;;) {
        console.write_text(prompt);
        LineEditor editor(console);
        std::optional<std::string> item = take_text_item(editor.edit());
        if (item) return *std::move(item);
        console.new_line();
        console.write_text(redo_notice);
        console.new_line();
    }
}

}  // namespace kx590
