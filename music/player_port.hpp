// The tone player as the program sees it. The core's own player is plain single-threaded code;
// a host whose player is ticked elsewhere (a sound thread) puts it behind this port.
#pragma once

#include <cstdint>

#include "music/tune_queue.hpp"

namespace kx590 {

class PlayerPort {
public:
    // False when the queue is full: the entry is not taken.
    virtual bool queue_tone(ToneEntry entry) = 0;
    virtual void start_player() = 0;
    // Silences the speaker at once and empties the queue.
    virtual void stop_player() = 0;
    // Kind-1 entries (notes and rests) in the queue.
    virtual std::uint16_t notes_waiting() const = 0;
    // Ticks left of the entry now sounding.
    virtual std::uint16_t ticks_left() const = 0;
    virtual bool running() const = 0;

protected:
    ~PlayerPort() = default;
};

}  // namespace kx590
