// A terminal emulator of a window's size in memory (libvterm), fed the renderer's bytes and read
// back cell by cell; auto-wrap off, as the program runs the terminal. Rows and columns from 1.
#pragma once

#include <vterm.h>

#include <memory>
#include <string_view>
#include <utility>

namespace kx590::test {

class VtermTerminal {
public:
    VtermTerminal(int rows, int columns, bool auto_wrap = false) : vt_(vterm_new(rows, columns), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        // Answers to queries go nowhere.
        vterm_output_set_callback(vt_.get(), [](const char*, size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_.get());
        callbacks_.settermprop = &VtermTerminal::property;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
        if (!auto_wrap) feed("\x1b[?7l");
    }

    void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
    void resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }

    std::pair<int, int> cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return {pos.row + 1, pos.col + 1};
    }

    bool cursor_visible = true;
    bool cursor_blink = true;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    static int property(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
        return 1;
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
};

}  // namespace kx590::test
