// The tone queue: a fixed ring of tone entries that the tune interpreter fills and the player
// empties, one tick at a time.
#pragma once

#include <array>
#include <cstdint>

namespace kx590 {

// Timer input cycles per second; a pitch is sounded as this divided by its divisor.
inline constexpr std::uint32_t timer_hz = 1193180;
// The divisor of silence: a square wave far above hearing.
inline constexpr std::uint16_t silent_divisor = 18;

struct ToneEntry {
    enum Kind : std::uint8_t { gap = 0, note = 1 };

    std::uint8_t kind = note;     // a rest is a note of silence; gaps are articulation tails
    std::uint16_t ticks = 0;      // player ticks
    std::uint16_t divisor = silent_divisor;

    friend bool operator==(const ToneEntry&, const ToneEntry&) = default;
};

// The divisor that sounds `hz`, or silence for 0.
constexpr std::uint16_t tone_divisor(std::uint32_t hz) {
    return hz == 0 ? silent_divisor : static_cast<std::uint16_t>(timer_hz / hz);
}

class TuneQueue {
public:
    // 192 bytes of 5-byte entries, and a new entry is refused once more than 187 bytes are in
    // use: 38 entries.
    static constexpr std::uint32_t queue_bytes = 192;
    static constexpr std::uint32_t entry_bytes = 5;
    static constexpr std::uint32_t capacity = (queue_bytes - entry_bytes) / entry_bytes + 1;

    // False when full: the entry is not taken.
    bool push(ToneEntry entry);
    // False when empty.
    bool take(ToneEntry& entry);
    void flush();

    std::uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Kind-1 entries in the queue.
    std::uint16_t notes_waiting() const { return notes_; }

private:
    std::array<ToneEntry, capacity> slots_{};
    std::uint32_t head_ = 0;  // the slot of the oldest entry
    std::uint32_t size_ = 0;
    std::uint16_t notes_ = 0;
};

}  // namespace kx590
