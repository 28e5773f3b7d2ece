// Everything a host's input passes through on its way to the console's keyboard: terminal bytes
// (decoded here), keys a host decoded itself, and redirected standard input. Keys and bytes wait
// here while the type-ahead is full and go on, in the order they came, once it has room. Pure:
// fed with the time things arrived, it reads no clock and no descriptor.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {

class KeyIntake {
public:
    // `keys_take_room` false: standard input is redirected, so the keyboard's keys only reach
    // the key-press watch and take no room in the type-ahead; only the input's bytes wait for it.
    explicit KeyIntake(std::int64_t escape_wait_ms = KeyDecoder::lone_escape_ms, bool keys_take_room = true);

    // Terminal bytes that arrived at `now_ms`. Each call delivers what it can and returns
    // whether anything reached the sink.
    bool feed(std::string_view bytes, std::int64_t now_ms, KeySink& sink);
    // A key the host decoded itself (a console's key event, a page's key pressed alone). It
    // ends what the decoder still holds (a lone Esc waiting for more), which came before it.
    bool press(KeyPress key, std::int64_t now_ms, KeySink& sink);
    // Bytes of redirected standard input, UTF-8 or code page 866.
    bool feed_input(std::string_view bytes, KeySink& sink);
    // Redirected standard input has no more bytes; the sink is told once every byte went.
    void end_input();

    // Hands on what waits, while the sink has room.
    bool deliver(KeySink& sink);

    // When the decoder's pending bytes (a lone Esc, a cut sequence) must be completed by.
    std::optional<std::int64_t> deadline() const { return decoder_.deadline(); }
    // At or after the deadline they are taken for what they are alone; before it, nothing.
    bool expire(std::int64_t now_ms, KeySink& sink);

    // Whether the host should read more keys: nothing waits and there is room. While not, the
    // host leaves the rest where it is (in the kernel, in the page).
    bool wants_keys(const KeySink& sink) const;
    // The same for redirected input's bytes; false once it ended.
    bool wants_input(const KeySink& sink) const;
    bool input_ended() const { return input_ended_; }

    // The terminal's answers to the start-up queries decoded since the last call, in order.
    std::vector<TerminalReply> take_replies();
    // Told by the host once the terminal sends keys in the progressive keyboard protocol.
    void set_keyboard_protocol(bool on) { decoder_.set_keyboard_protocol(on); }

private:
    bool keys_have_room(const KeySink& sink) const { return !keys_take_room_ || sink.has_room(); }
    bool take_decoded(KeySink& sink);

    KeyDecoder decoder_;
    bool keys_take_room_;
    std::vector<DecodedInput> decoded_;  // one buffer for every feed
    std::deque<KeyPress> keys_;          // decoded, waiting for room
    std::vector<TerminalReply> replies_;

    Utf8Reader utf8_;
    std::string bytes_;  // redirected input read but not yet taken
    std::size_t bytes_from_ = 0;
    bool input_ended_ = false;
    bool end_delivered_ = false;
};

}  // namespace kx590
