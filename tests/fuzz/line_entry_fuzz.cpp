// The line editor driven by any keys on the fake platform, typed in bursts and alone, checked
// each time it waits against a model of the editing rules: the text never passes 255 bytes, the
// cells from the prompt's end show exactly the text with blanks after it, the cursor stands on
// the cursor index in the shape of the mode; Enter gives the text item of the model's line.
// With standard input redirected its bytes are the keys and its end is error 62; with standard
// output redirected nothing is drawn and the accepted line goes out once, as typed.
//
// Input: the mode (console, output redirected, input redirected), the prompt's row, column and
// length, then two bytes a key: what key (its top bit: the key comes after a pause, so it starts
// a new burst) and its code; with input redirected the code is the byte.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/text_item.hpp"
#include "music/tone_player.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/fake_platform.hpp"

namespace kx590 {
namespace {

using test::FakePlatform;
using test::ScriptExhausted;

constexpr std::size_t max_text = 255;
constexpr std::size_t group = 16;
constexpr int width = 80;
constexpr int scroll_rows = 24;

enum class Edit { text, enter, brk, left, right, home, end, word_back, word_forward, to_end, clear, ctrl_enter,
                  backspace, del, tab, insert, nothing };

// The editing table, key by key.
Edit edit_of(KeyPress key) {
    if (key.character == 0 && key.scan == 0) return Edit::brk;
    const bool extended = key.character == 0 || ((key.character == 0xE0 || key.character == 0xF0) && key.scan != 0);
    if (extended) {
        switch (key.scan) {
        case 75: return Edit::left;
        case 77: return Edit::right;
        case 71: return Edit::home;
        case 79: return Edit::end;
        case 115: return Edit::word_back;
        case 116: return Edit::word_forward;
        case 117: return Edit::to_end;
        case 82: return Edit::insert;
        case 83: return Edit::del;
        default: return Edit::nothing;  // the function keys, and the others ring the bell
        }
    }
    const std::uint8_t c = key.character;
    if (c >= 32) return Edit::text;
    switch (c) {
    case 1: case 4: case 15: case 16: case 17: case 19: case 22: case 23: case 24: case 25: case 26: return Edit::text;
    case 13: return Edit::enter;
    case 3: return Edit::brk;
    case 29: return Edit::left;
    case 28: return Edit::right;
    case 11: return Edit::home;
    case 14: return Edit::end;
    case 2: return Edit::word_back;
    case 6: return Edit::word_forward;
    case 5: return Edit::to_end;
    case 27: case 21: return Edit::clear;
    case 10: return Edit::ctrl_enter;
    case 8: return Edit::backspace;
    case 9: return Edit::tab;
    case 18: return Edit::insert;
    default: return Edit::nothing;  // the bell; Ctrl+T, whose function-key line is on the bottom row
    }
}

// Redirected input: every byte is an ordinary key; line feed is no key at all, a byte 0 no break.
enum class Mode { console, output_redirected, input_redirected };

bool ignored_byte(Mode mode, KeyPress key) { return mode == Mode::input_redirected && key.character == '\n'; }

Edit edit_in(Mode mode, KeyPress key) {
    if (mode == Mode::input_redirected && key.character == 0) return Edit::nothing;
    return edit_of(key);
}

bool word_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// What the entry holds, written from the editing rules.
struct Model {
    std::string text;
    std::size_t cursor = 0;
    bool insert = false;
    std::size_t longest = 0;  // the most cells the text ever covered: blanks stand after it

    void put(const std::string& bytes) {
        const std::size_t grown = insert ? text.size() + bytes.size() : std::max(text.size(), cursor + bytes.size());
        if (grown > max_text) return;  // refused as a whole
        if (insert)
            text.insert(cursor, bytes);
        else
            text.replace(cursor, std::min(bytes.size(), text.size() - cursor), bytes);
        cursor += bytes.size();
        longest = std::max(longest, text.size());
    }

    void act(Edit e) {
        switch (e) {
        case Edit::enter: case Edit::brk: case Edit::left: case Edit::right: case Edit::home: case Edit::end:
        case Edit::word_back: case Edit::word_forward: case Edit::to_end: case Edit::clear: case Edit::ctrl_enter:
            insert = false;
            break;
        default: break;
        }
        switch (e) {
        case Edit::left: cursor -= cursor > 0; break;
        case Edit::right:
            if (cursor < text.size()) ++cursor;
            else put(" ");
            break;
        case Edit::home: cursor = 0; break;
        case Edit::end: cursor = text.size(); break;
        case Edit::word_back:
            while (cursor > 0 && !word_byte(text[cursor - 1])) --cursor;
            while (cursor > 0 && word_byte(text[cursor - 1])) --cursor;
            break;
        case Edit::word_forward:
            while (cursor < text.size() && word_byte(text[cursor])) ++cursor;
            while (cursor < text.size() && !word_byte(text[cursor])) ++cursor;
            break;
        case Edit::to_end: text.resize(cursor); break;
        case Edit::clear: text.clear(), cursor = 0; break;
        case Edit::backspace:
            if (cursor > 0) --cursor;
            if (cursor < text.size()) text.erase(cursor, 1);
            break;
        case Edit::del:
            if (cursor < text.size()) text.erase(cursor, 1);
            break;
        case Edit::tab: put(std::string(8 - cursor % 8, ' ')); break;
        case Edit::insert: insert = !insert; break;
        default: break;
        }
    }
};

enum class End { waiting, enter, brk, input_ended };

// The model after each burst of keys: the editor takes a burst whole before it waits again.
struct Expected {
    std::vector<Model> after_burst;
    End end = End::waiting;
};

Expected expect(Mode mode, const std::vector<std::vector<KeyPress>>& bursts) {
    Expected x;
    Model m;
    for (const auto& burst : bursts) {
        // Ctrl+Break empties the type-ahead before it stores the break code.
        std::size_t from = 0;
        for (std::size_t i = 0; i < burst.size(); ++i)
            if (burst[i].kind == KeyKind::ctrl_break) from = i;
        std::string pending;
        for (std::size_t i = from; i < burst.size() && x.end == End::waiting; ++i) {
            const KeyPress key = burst[i];
            if (key.kind == KeyKind::ctrl_break) {
                x.end = End::brk;
                break;
            }
            if (key.kind != KeyKind::stored || ignored_byte(mode, key)) continue;
            const Edit e = edit_in(mode, key);
            if (e == Edit::text) {
                pending += static_cast<char>(key.character);
                if (pending.size() == group) m.put(pending), pending.clear();
                continue;
            }
            m.put(pending), pending.clear();
            m.act(e);
            if (e == Edit::enter) x.end = End::enter;
            if (e == Edit::brk) x.end = End::brk;
        }
        m.put(pending);
        x.after_burst.push_back(m);
        if (x.end != End::waiting) break;
    }
    if (mode == Mode::input_redirected && x.end == End::waiting) x.end = End::input_ended;
    return x;
}

// Checks every screen the editor shows while it waits; the first one fixes where the text starts.
class CheckingPlatform final : public Platform {
public:
    CheckingPlatform(FakePlatform& keys, const Expected& expected) : keys_(keys), expected_(expected) {}

    HostFacts facts() const override { return keys_.facts(); }
    void pump_keys(KeySink& sink, Deadline until) override { keys_.pump_keys(sink, until); }
    void write_stdout(std::string_view bytes) override { keys_.write_stdout(bytes); }
    void ring_bell() override { keys_.ring_bell(); }
    Microseconds now() override { return keys_.now(); }

    void present(const TextScreen& screen) override {
        if (!keys_.facts().stdout_is_console) {
            ++presents_;
            return;
        }
        if (presents_ == 0) {
            start_row_ = screen.cursor_row();
            offset_ = screen.cursor_column() - 1;
            check(screen, Model{});
        } else if (presents_ <= expected_.after_burst.size()) {
            const std::size_t burst = presents_ - 1;
            // After Enter the entry is over; a Redo from start waits for the next line.
            if (!(burst + 1 == expected_.after_burst.size() && expected_.end != End::waiting &&
                  expected_.end != End::input_ended))
                check(screen, expected_.after_burst[burst]);
        }
        ++presents_;
    }

private:
    struct Place {
        int row;
        int column;
    };

    // Where index i of the text stands, once the scrolling area has moved up `scrolled` rows.
    FUZZ_UNCOUNTED Place place(std::size_t i, int scrolled) const {
        const int p = offset_ + static_cast<int>(i);
        return {start_row_ + p / width - scrolled, p % width + 1};
    }

    // The state for a failure's message, built only then: it cost more than the whole check.
    std::string state(const Model& m) const {
        return "text '" + fuzz::escaped(m.text) + "', cursor " + std::to_string(m.cursor) + ", insert " +
               std::to_string(m.insert) + ", after " + std::to_string(presents_) + " waits, prompt ending at row " +
               std::to_string(start_row_) + " column " + std::to_string(offset_ + 1);
    }

    FUZZ_UNCOUNTED void check(const TextScreen& screen, const Model& m) const {
        FUZZ_CHECK(m.text.size() <= max_text, state(m));
        // The cells in one piece, row after row: a call a cell took most of the check's time.
        const Cell* const cells = &screen.cell(1, 1);
        const auto character = [&](Place at) FUZZ_UNCOUNTED { return cells[(at.row - 1) * width + at.column - 1].character; };
        const int lines = m.longest == 0 ? 1 : 1 + (offset_ + static_cast<int>(m.longest) - 1) / width;
        const int scrolled = std::max(0, start_row_ + lines - 1 - scroll_rows);
        for (std::size_t i = 0; i < m.text.size(); ++i) {
            const Place at = place(i, scrolled);
            FUZZ_CHECK(character(at) == static_cast<std::uint8_t>(m.text[i]),
                       "index " + std::to_string(i) + " at row " + std::to_string(at.row) + " column " +
                           std::to_string(at.column) + " shows " +
                           std::to_string(character(at)) + "; " + state(m));
        }
        // Everything after the text, to the end of the scrolling area, is blank: first looked at
        // in one sweep that stops nowhere (a test and a branch a cell took most of the check's
        // time), then cell by cell only to say where it is not.
        const Place after = place(m.text.size(), scrolled);
        unsigned not_blank = 0;
        for (int i = (after.row - 1) * width + after.column - 1; i < scroll_rows * width; ++i)
            not_blank |= cells[i].character ^ unsigned{' '};
        for (Place at = after; not_blank != 0 && at.row <= scroll_rows;) {
            FUZZ_CHECK(character(at) == ' ',
                       "row " + std::to_string(at.row) + " column " + std::to_string(at.column) + " after the text shows " +
                           std::to_string(character(at)) + "; " + state(m));
            if (++at.column > width) at.column = 1, ++at.row;
        }
        Place cursor{start_row_ - scrolled, offset_ + 1};
        if (m.cursor < m.text.size()) {
            cursor = place(m.cursor, scrolled);
        } else if (!m.text.empty()) {
            cursor = place(m.text.size() - 1, scrolled);
            ++cursor.column;
        }
        FUZZ_CHECK(screen.cursor_row() == cursor.row && screen.cursor_column() == cursor.column,
                   "cursor at row " + std::to_string(screen.cursor_row()) + " column " +
                       std::to_string(screen.cursor_column()) + ", wanted row " + std::to_string(cursor.row) +
                       " column " + std::to_string(cursor.column) + "; " + state(m));
        FUZZ_CHECK(screen.cursor_visible(), "the cursor is hidden while the editor waits; " + state(m));
        FUZZ_CHECK(screen.cursor_shape() == (m.insert ? CursorShape::lower_half : CursorShape::underline),
                   "the cursor's shape does not show the mode; " + state(m));
    }

    FakePlatform& keys_;
    const Expected& expected_;
    std::size_t presents_ = 0;
    int start_row_ = 0;
    int offset_ = 0;
};

KeyPress key_of(std::uint8_t what, std::uint8_t code) {
    switch (what % 16) {
    case 0: return {KeyKind::stored, 0xE0, code};  // the cursor block and its kin
    case 1: return {KeyKind::stored, 0, code};     // function keys, Alt keys
    case 2: return code < 8 ? KeyPress{KeyKind::ctrl_break, 0, 0} : KeyPress{KeyKind::shift_or_ctrl, 0, 42};
    case 3: return {KeyKind::stored, static_cast<std::uint8_t>(code % 32), 0x39};  // the control codes
    default: return {KeyKind::stored, code, 0x39};
    }
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    using namespace std::chrono_literals;
    fuzz::Bytes in(data, size);
    const auto mode = static_cast<Mode>(in.byte() % 3);
    const int row = in.in(1, scroll_rows);
    const int column = in.in(1, width);
    const std::string prompt(static_cast<std::size_t>(in.in(0, 100)), '>');

    FakePlatform keys(HostFacts{{width, 25}, mode != Mode::input_redirected, mode != Mode::output_redirected, true});
    std::vector<std::vector<KeyPress>> bursts(1);
    while (in.left() >= 2) {
        const std::uint8_t what = in.byte();
        const std::uint8_t code = in.byte();
        const KeyPress key = mode == Mode::input_redirected ? KeyPress{KeyKind::stored, code, 0} : key_of(what, code);
        if ((what & 0x80) && !bursts.back().empty()) {
            bursts.emplace_back();
            keys.after(1ms);
        }
        bursts.back().push_back(key);
        if (mode == Mode::input_redirected)
            keys.stdin_bytes(std::string(1, static_cast<char>(code)));
        else
            keys.press(key);
        // Nothing is typed after the line ends.
        if (key.kind == KeyKind::stored && !ignored_byte(mode, key) && edit_in(mode, key) == Edit::enter) break;
    }
    if (bursts.back().empty()) bursts.pop_back();
    if (mode == Mode::input_redirected) keys.after(1ms).stdin_end();
    const Expected expected = expect(mode, bursts);

    CheckingPlatform platform(keys, expected);
    TonePlayer player;
    Console console(platform, player);
    console.screen().clear_screen();
    console.screen().locate(row, column);
    End end = End::waiting;
    std::optional<std::string> item;
    try {
        item = input_text(console, prompt);
        end = End::enter;
    } catch (const ScriptExhausted&) {
    } catch (const ProgramEnd& e) {
        FUZZ_CHECK(e.how == ProgramEnd::How::break_keys, "an entry ended other than by the break keys");
        end = End::brk;
    } catch (const RunTimeError& e) {
        FUZZ_CHECK(e.number == error::input_past_end, "error " + std::to_string(e.number) + " in an entry");
        end = End::input_ended;
    }
    const std::string final_text = expected.after_burst.empty() ? std::string() : expected.after_burst.back().text;
    std::optional<std::string> want;
    if (expected.end == End::enter) {
        // Enter returns the line's item, or asks again when more than the item was typed.
        want = take_text_item(final_text);
        FUZZ_CHECK(item == want, "the entry returned " + (item ? "'" + fuzz::escaped(*item) + "'" : std::string("nothing")) +
                                     " for the line '" + fuzz::escaped(final_text) + "'");
        // The prompt again waits for a line that does not come.
        if (!want && (end == End::waiting || end == End::input_ended)) end = End::enter;
    }
    FUZZ_CHECK(end == expected.end, "the entry ended as " + std::to_string(static_cast<int>(end)) + ", wanted " +
                                        std::to_string(static_cast<int>(expected.end)) + " with the line '" +
                                        fuzz::escaped(final_text) + "'");
    if (mode == Mode::output_redirected) {
        // The prompt and the line as typed, once; a line end after Enter; then Redo from start.
        std::string out = prompt + (expected.end == End::waiting ? std::string() : final_text);
        if (expected.end == End::enter) out += "\r\n";
        if (expected.end == End::enter && !want) out += "\r\nRedo from start\r\n" + prompt;
        FUZZ_CHECK(keys.stdout_bytes() == out, "standard output got '" + fuzz::escaped(keys.stdout_bytes()) +
                                                    "', wanted '" + fuzz::escaped(out) + "'");
    } else {
        FUZZ_CHECK(keys.stdout_bytes().empty(), "standard output got '" + fuzz::escaped(keys.stdout_bytes()) + "'");
    }
    return 0;
}
