#include "console/keyboard.hpp"

#include "console/pc_keys.hpp"

namespace kx590 {

void Keyboard::key_pressed(KeyPress key) {
    if (paused_) {
        // Insert, the lock keys and Alt are swallowed; Ctrl and Shift pass; any other key ends it.
        if (key.kind == KeyKind::alt_or_lock || (key.kind == KeyKind::stored && key.scan == pc_scan::insert &&
                                                 (key.character == 0 || key.character == 0xE0)))
            return;
        if (key.kind != KeyKind::shift_or_ctrl) {
            paused_ = false;
            return;
        }
    }
    armed_ = false;

    switch (key.kind) {
    case KeyKind::shift_or_ctrl:
    case KeyKind::alt_or_lock:
    case KeyKind::unstored: return;
    case KeyKind::ctrl_num_lock: pause_request_ = true; return;
    case KeyKind::ctrl_print_screen:
        printer_echo_request_ = true;
        break;
    case KeyKind::ctrl_break:
        if (input_redirected_) return;
        type_ahead_.clear();
        type_ahead_.push({0, 0});
        return;
    case KeyKind::stored: break;
    }
    // Keys typed on the keyboard are not what a redirected standard input reads.
    if (!input_redirected_) type_ahead_.push({key.character, key.scan});
}

void Keyboard::input_byte(std::uint8_t byte) {
    if (input_redirected_) type_ahead_.push({byte, 0});
}

}  // namespace kx590
