// The keyboard as the program sees it: the type-ahead filled by the keyboard BIOS, the key-press
// watch in front of it with its pause and printer-echo requests, and the three key kinds.
#pragma once

#include <cstdint>

#include "console/key_string.hpp"
#include "console/type_ahead.hpp"
#include "console/platform.hpp"

namespace kx590 {

// The kind of an entry taken from the type-ahead.
enum class KeyClass : std::uint8_t { ordinary, break_code, extended };

// Enhanced keyboard services: a character code E0h or F0h with a scan code is an extended key.
constexpr KeyClass classify(KeyEntry key) {
    if (key.character == 0) return key.scan == 0 ? KeyClass::break_code : KeyClass::extended;
    if ((key.character == 0xE0 || key.character == 0xF0) && key.scan != 0) return KeyClass::extended;
    return KeyClass::ordinary;
}

constexpr KeyString key_string(KeyEntry key) {
    switch (classify(key)) {
    case KeyClass::ordinary: return KeyString::character(key.character);
    case KeyClass::break_code: return KeyString::extended(0);
    case KeyClass::extended: break;
    }
    return KeyString::extended(key.scan);
}

class Keyboard final : public KeySink {
public:
    // With standard input redirected its bytes are the keys; key presses only reach the watch.
    explicit Keyboard(bool input_redirected) : input_redirected_(input_redirected) {}

    void key_pressed(KeyPress key) override;
    void input_byte(std::uint8_t byte) override;
    void input_ended() override { input_ended_ = true; }
    bool has_room() const override { return !type_ahead_.full(); }

    TypeAhead& type_ahead() { return type_ahead_; }
    const TypeAhead& type_ahead() const { return type_ahead_; }
    bool input_redirected() const { return input_redirected_; }
    // Redirected input has run out; keys still in the type-ahead come first.
    bool input_exhausted() const { return input_ended_ && type_ahead_.empty(); }

    // wait_for_key's flag: armed by the program, set idle by the watch.
    void arm_wait() { armed_ = true; }
    void disarm_wait() { armed_ = false; }
    bool wait_armed() const { return armed_; }

    bool pause_requested() const { return pause_request_; }
    bool printer_echo_requested() const { return printer_echo_request_; }
    // Acting on the requests: a pause holds until the watch sees the key that ends it.
    void begin_pause() { pause_request_ = false, paused_ = true; }
    bool paused() const { return paused_; }
    void toggle_printer_echo() { printer_echo_request_ = false, printer_echo_ = !printer_echo_; }
    bool printer_echo() const { return printer_echo_; }

private:
    TypeAhead type_ahead_;
    bool input_redirected_;
    bool input_ended_ = false;
    bool armed_ = false;
    bool pause_request_ = false;
    bool printer_echo_request_ = false;
    bool paused_ = false;
    bool printer_echo_ = false;
};

}  // namespace kx590
