/*
 * Holds what the host reads until the sink can take it. Terminal bytes go through the decoder into
 * decoded_, a scratch buffer that take_decoded empties again, sending keys to the sink or to keys_
 * and the terminal's answers to replies_. Redirected input takes its own path through utf8_ into
 * bytes_. Both waiting lines are drained by deliver, keys first, so the host has to call it again
 * once the sink has room.
 */
#include "terminal/key_intake.hpp"

#include <algorithm>
#include <utility>

namespace kx590 {

KeyIntake::KeyIntake(std::int64_t escape_wait_ms, bool keys_take_room)
    : decoder_(escape_wait_ms), keys_take_room_(keys_take_room) {}

bool KeyIntake::feed(std::string_view bytes, std::int64_t now_ms, KeySink& sink) {
    decoder_.feed(bytes, now_ms, decoded_);
    return take_decoded(sink);
}

bool KeyIntake::press(KeyPress key, std::int64_t now_ms, KeySink& sink) {
    // The later of the two times is passed so the pending bytes count as overdue even when the key
    // comes early: with a deadline of 150 and now_ms 120, the decoder is told 150.
    if (const auto due = decoder_.deadline()) decoder_.expire(std::max(now_ms, *due), decoded_);
    decoded_.emplace_back(key);
    return take_decoded(sink);
}

bool KeyIntake::expire(std::int64_t now_ms, KeySink& sink) {
    const auto due = decoder_.deadline();
    if (!due || now_ms < *due) return false;
    decoder_.expire(now_ms, decoded_);
    return take_decoded(sink);
}

// A key goes straight on only when none waits before it.
bool KeyIntake::take_decoded(KeySink& sink) {
    // Older keys go first; if some still wait afterwards, keys_ is not empty and the new ones line
    // up behind them.
    bool delivered = deliver(sink);
    for (const DecodedInput& input : decoded_) {
        if (const auto* key = std::get_if<KeyPress>(&input)) {
            if (keys_.empty() && keys_have_room(sink)) {
                sink.key_pressed(*key);
                delivered = true;
            } else {
                keys_.push_back(*key);
            }
        } else {
            replies_.push_back(std::get<TerminalReply>(input));
        }
    }
    decoded_.clear();
    return delivered;
}

bool KeyIntake::feed_input(std::string_view bytes, KeySink& sink) {
    utf8_.feed(bytes, bytes_);
    return deliver(sink);
}

void KeyIntake::end_input() {
    if (input_ended_) return;
    utf8_.finish(bytes_);
    // Nothing is sent from here: the sink hears of the end from the next deliver that leaves
    // bytes_ empty.
    input_ended_ = true;
}

bool KeyIntake::deliver(KeySink& sink) {
    bool delivered = false;
    while (!keys_.empty() && keys_have_room(sink)) {
        sink.key_pressed(keys_.front());
        keys_.pop_front();
        delivered = true;
    }
    while (bytes_from_ < bytes_.size() && sink.has_room()) {
        sink.input_byte(static_cast<std::uint8_t>(bytes_[bytes_from_++]));
        delivered = true;
    }
    // Bytes already sent stay in front until the last one goes, so bytes_.empty() means nothing
    // waits. Text and index must be reset together.
    if (bytes_from_ == bytes_.size()) bytes_.clear(), bytes_from_ = 0;
    if (input_ended_ && bytes_.empty() && !end_delivered_) {
        sink.input_ended();
        end_delivered_ = true;
        delivered = true;
    }
    return delivered;
}

bool KeyIntake::wants_keys(const KeySink& sink) const { return keys_.empty() && keys_have_room(sink); }

bool KeyIntake::wants_input(const KeySink& sink) const { return !input_ended_ && bytes_.empty() && sink.has_room(); }

std::vector<TerminalReply> KeyIntake::take_replies() { return std::exchange(replies_, {}); }

}  // namespace kx590
