/*
 * Plays the terminal for a program running on a pseudo-terminal, with libvterm as the emulator.
 * Program output goes through take, which records it in the transcript, feeds the emulator and
 * sends the emulator's replies back to the program. Keys go the other way: libvterm encodes them
 * and answer writes out the bytes. Output is read while wait_until or settle runs, so a test has
 * to wait before it looks at the screen. Rows and columns count from 1 here and from 0 in
 * libvterm.
 */
#include "tests/support/pty_terminal.hpp"

#include <array>
#include <climits>
#include <string>

#include "terminal/utf8.hpp"

namespace kx590::test {
namespace {

using Clock = std::chrono::steady_clock;

// The index is the PC colour number that pc_colour returns, so the order matters: bit 0 is blue,
// bit 1 green, bit 2 red and bit 3 bright.
constexpr std::array<std::array<int, 3>, 16> vga_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

constexpr std::string_view keyboard_query = "\x1b[?u";

// Each ESC [ ? DIGITS-AND-SEMICOLONS c (a device attributes answer) taken out of `answers`.
std::string without_device_attributes(std::string_view answers) {
    constexpr std::string_view start = "\x1b[?";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = answers.find(start, from)) != std::string_view::npos;) {
        std::size_t end = at + start.size();
        while (end < answers.size() && ((answers[end] >= '0' && answers[end] <= '9') || answers[end] == ';')) ++end;
        // The final letter decides: ESC [ ? 1 ; 2 c is dropped, while in ESC [ ? 2026 ; 0 $ y the
        // scan stops at the $ and the text is kept. A sequence cut off at the end of the input is
        // kept too.
        const bool attributes = end < answers.size() && answers[end] == 'c';
        out.append(answers, from, (attributes ? at : end) - from);
        from = attributes ? end + 1 : end;
    }
    out.append(answers, from);
    return out;
}

// Every `from` in `text` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Stepping over the replacement keeps it from being searched again. `from` must not be empty,
    // since it would match at every position.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length, and each further byte adds six bits: D0 96
        // gives 10h, then 10h << 6 | 16h = 416h. Continuation bytes are not checked, and a
        // sequence cut short still yields one character.
        const int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace

// Gives -1 for the default colours and for palette indexes from 16 up. Bright blue, ANSI 12,
// becomes PC 9; an RGB colour becomes the nearest palette entry by squared distance, the lower
// number winning a tie.
int pc_colour(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        const int i = colour.indexed.idx;
        if (i >= 16) return -1;
        // Swapping bits 0 and 2 maps ANSI order to PC order and back.
        return (i & 8) | ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2);
    }
    int best = -1;
    int best_distance = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        const auto& [r, g, b] = vga_palette[static_cast<std::size_t>(i)];
        const int distance = (r - colour.rgb.red) * (r - colour.rgb.red) + (g - colour.rgb.green) * (g - colour.rgb.green) +
                             (b - colour.rgb.blue) * (b - colour.rgb.blue);
        if (distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}

PtyTerminal::PtyTerminal(ProgramOptions options) : size_(options.size) {
    vterm_ = vterm_new(size_.height, size_.width);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // Static because libvterm keeps the pointer, not a copy. The callbacks are set before the
    // reset so that the cursor properties the reset announces reach cursor_.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &PtyTerminal::on_property;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    process_ = std::make_unique<PtyProcess>(options);
}

PtyTerminal::~PtyTerminal() {
    process_.reset();
    // This frees the screen obtained from vterm_ as well, so screen_ needs no release of its own.
    vterm_free(vterm_);
}

int PtyTerminal::on_property(VTermProp property, VTermValue* value, void* self) {
    auto& cursor = static_cast<PtyTerminal*>(self)->cursor_;
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE: cursor.visible = value->boolean != 0; break;
    case VTERM_PROP_CURSORBLINK: cursor.blinking = value->boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE: cursor.shape = value->number; break;
    default: break;
    }
    return 1;
}

void PtyTerminal::take(std::string_view bytes) {
    transcript_ += bytes;
    // The search runs over the whole transcript, not just `bytes`, so a query split between two
    // reads is still found. queries_seen_ is a position just past the start of the last answered
    // query, which keeps each from being answered twice.
    if (keyboard_protocol_) {
        // Answered ahead of libvterm's answers to what follows, as the terminal would.
        for (std::size_t at = transcript_.find(keyboard_query, queries_seen_); at != std::string::npos;
             at = transcript_.find(keyboard_query, at + 1)) {
            process_->write("\x1b[?0u");
            queries_seen_ = at + 1;
        }
    }
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    answer();
}

void PtyTerminal::answer() {
    char bytes[4096];
    std::string answers;
    for (std::size_t n; (n = vterm_output_read(vterm_, bytes, sizeof bytes)) > 0;) answers.append(bytes, n);
    if (answers.empty()) return;
    if (!device_attributes_) answers = without_device_attributes(answers);
    // In a mode report 0 means the mode is unknown and 2 means known but off, so the program sees
    // a terminal that supports synchronized output.
    if (synchronized_output_) answers = replaced(std::move(answers), "\x1b[?2026;0$y", "\x1b[?2026;2$y");
    process_->write(answers);
}

// The condition is tested before the deadline, so it succeeds even with a zero timeout if it
// already holds, and the last output read still counts.
bool PtyTerminal::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto give_up = Clock::now() + timeout;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= give_up) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now);
        // Short reads: once the program has ended nothing more comes and the deadline decides.
        take(process_->read(std::min(left, std::chrono::milliseconds(20))));
    }
    return true;
}

bool PtyTerminal::wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds timeout) {
    // Counts code points, not bytes, because each is taken to fill one cell.
    const int length = static_cast<int>(decode_utf8(text).size());
    return wait_until([&] { return this->text(row, column, length) == text; }, timeout);
}

// Returns once nothing has come for `quiet`; the five-second limit ends it when the program never
// stops writing.
void PtyTerminal::settle(std::chrono::milliseconds quiet) {
    const auto give_up = Clock::now() + 5s;
    while (Clock::now() < give_up) {
        const std::string bytes = process_->read(quiet);
        if (bytes.empty()) return;
        take(bytes);
    }
}

std::optional<ExitStatus> PtyTerminal::wait_exit(std::chrono::milliseconds timeout) {
    if (!wait_until([&] { return process_->exit_status().has_value(); }, timeout)) return std::nullopt;
    // Output written just before the program ended may still be waiting in the terminal.
    settle(10ms);
    return process_->exit_status();
}

// libvterm only queues the encoded key, in the form the program's current modes ask for; answer
// delivers it.
void PtyTerminal::key(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(vterm_, key, modifiers);
    answer();
}

void PtyTerminal::type(std::string_view utf8, VTermModifier modifiers) {
    for (const char32_t c : decode_utf8(utf8)) vterm_keyboard_unichar(vterm_, c, modifiers);
    answer();
}

void PtyTerminal::send(std::string_view bytes) { process_->write(bytes); }

ScreenCell PtyTerminal::cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    ScreenCell out;
    // A cell never written holds no character; a space keeps the columns of the row text aligned.
    if (c.chars[0] == 0) out.text.push_back(' ');
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out.text, c.chars[i]);
    out.foreground = pc_colour(c.fg);
    out.background = pc_colour(c.bg);
    out.blink = c.attrs.blink != 0;
    out.reverse = c.attrs.reverse != 0;
    return out;
}

std::string PtyTerminal::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= size_.width; ++c) out += cell(row, c).text;
    return out;
}

std::string PtyTerminal::row_text(int row) const {
    std::string out = text(row, 1, size_.width);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string PtyTerminal::picture() const {
    std::string out;
    for (int row = 1; row <= size_.height; ++row) out.append(row_text(row)).append(1, '\n');
    return out;
}

TerminalCursor PtyTerminal::cursor() const {
    TerminalCursor c = cursor_;
    // The position is asked for at each call, while cursor_ holds only what on_property stored.
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    c.row = pos.row + 1;
    c.column = pos.col + 1;
    return c;
}

void PtyTerminal::resize(ScreenSize size) {
    size_ = size;
    vterm_set_size(vterm_, size.height, size.width);
    process_->resize(size);
}

// Clears the emulator's screen alone: the program is not told and the transcript does not change,
// so what appears afterwards is what the program drew again.
void PtyTerminal::blank() { vterm_input_write(vterm_, "\x1b[H\x1b[2J", 7); }

}  // namespace kx590::test
