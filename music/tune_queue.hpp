// The tone queue: a fixed ring of tone entries that the tune interpreter fills and the player
// empties. One thread adds entries, the player's tick takes them; neither ever waits.
#pragma once

#include <array>
#include <atomic>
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

    // The adding side: refuses when full, never waits.
    bool push(ToneEntry entry);
    // The taking side (the player's tick). False when empty, or when a flush came first.
    bool take(ToneEntry& entry);
    // The adding side throws everything away; a take under way at the same time gets nothing.
    void flush();

    std::uint32_t size() const;
    bool empty() const { return size() == 0; }
    // Kind-1 entries in the queue. Read by the adding side; a take running meanwhile may leave
    // the count one step behind, as a polled counter would be.
    std::uint16_t notes_waiting() const;

private:
    static std::uint64_t pack(ToneEntry e);
    static ToneEntry unpack(std::uint64_t bits);

    std::array<std::atomic<std::uint64_t>, capacity> slots_{};
    // Entries ever taken (or flushed) and ever added; the slot of entry i is i mod capacity.
    std::atomic<std::uint64_t> head_{0};
    std::atomic<std::uint64_t> tail_{0};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

}  // namespace kx590
