// Turns the screen model into terminal bytes. Keeps what the terminal shows and sends only what
// changed, with few cursor moves and attribute changes; one call gives one frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.hpp"
#include "console/platform.hpp"
#include "terminal/terminal_caps.hpp"

namespace kx590 {

// The modes every frame is drawn in, set by the host before the first: auto-wrap off, so the
// last cell of the last row is safe; the cursor hidden until a frame shows it.
inline constexpr std::string_view running_modes = "\x1b[?7l\x1b[?25l";

// The bytes are plain terminal output: the caller writes them with auto-wrap off and output
// processing off (raw mode). Anything else the caller writes that moves the cursor, changes
// attributes or touches the screen must be followed by `invalidate`.
class Renderer {
public:
    explicit Renderer(TerminalCaps caps);

    // The bytes that bring the terminal from what it shows to `screen`, cursor included.
    // The model sits at the top left; cells beyond `terminal` are clipped. The first frame,
    // and the first after `invalidate` or after a change of the terminal's size, clears the
    // whole terminal and paints every cell. A size of 0 in either direction means unknown:
    // the model is taken to fit. A terminal too small shows the size notice, a monochrome one
    // each attribute's monochrome form (console/display_rule). Returns nothing when nothing
    // changed.
    std::string frame(const TextScreen& screen, ScreenSize terminal);

    // The same, appended to `out`, so one buffer can serve every frame.
    void frame(const TextScreen& screen, ScreenSize terminal, std::string& out);

    // What the terminal shows is unknown (resize, return from a stop): repaint everything.
    void invalidate();

    // Learnt from the terminal after the first frames: wrap the next frames in synchronized
    // output, or stop. What the terminal shows stays known.
    void set_synchronized_output(bool on) { caps_.synchronized_output = on; }

    // At the normal end: the size notice goes, the program's last screen stays.
    void leave(std::string& out);

private:
    // The pen is an attribute byte, or one of these.
    static constexpr int pen_default = -1;  // after SGR 0: the terminal's own colours
    static constexpr int pen_unknown = -2;

    enum class Shown : std::uint8_t { unknown, hidden, shown };

    struct Glyph {
        std::array<char, 4> bytes{};
        std::uint8_t size = 0;
    };

    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
    }
    bool cells_changed(const TextScreen& screen) const;
    void paint_cells(const TextScreen& screen, bool repaint, std::string& out);
    void place_cursor(const TextScreen& screen, std::string& out);
    void move_to(int row, int column, std::string& out);
    void set_pen(std::uint8_t attribute, std::string& out);
    void set_monochrome_pen(std::uint8_t attribute, std::string& out);
    void paint_notice(std::string& out);
    void put_glyph(const Cell& cell, std::string& out) const;

    TerminalCaps caps_;
    std::array<std::string, 16> foreground_;  // SGR parameters of each PC colour
    std::array<std::string, 8> background_;
    std::array<Glyph, 256> glyphs_;

    // What the terminal shows.
    bool painted_ = false;
    int width_ = 0;   // the model's size, and the part of it the terminal shows
    int height_ = 0;
    int shown_width_ = 0;
    int shown_height_ = 0;
    bool notice_ = false;
    ScreenSize terminal_;
    std::vector<Cell> shadow_;
    int pen_ = pen_unknown;
    int cursor_row_ = 0;  // 0: not known
    int cursor_column_ = 0;
    Shown cursor_shown_ = Shown::unknown;
    std::optional<CursorShape> cursor_shape_;

    // The model as of the last frame, to skip a frame with nothing new.
    const TextScreen* screen_ = nullptr;
    std::uint64_t version_ = 0;
};

}  // namespace kx590
