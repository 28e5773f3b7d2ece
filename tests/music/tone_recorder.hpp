// Watches a player tick by tick and writes down each entry as it is loaded: what a listener
// would hear, with the entry kind read off the notes-waiting count.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "music/tone_player.hpp"

namespace kx590::test {

struct HeardEntry {
    std::uint64_t start_tick;  // the tick that loaded it, counted from 1
    ToneEntry entry;

    friend bool operator==(const HeardEntry&, const HeardEntry&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ToneEntry& e) {
    return os << (e.kind == ToneEntry::note ? "note" : "gap") << '{' << e.ticks << " ticks, divisor " << e.divisor
              << '}';
}

class ToneRecorder {
public:
    explicit ToneRecorder(TonePlayer& player) : player_(player) {}

    // One tick of the player, noting a newly loaded entry.
    void tick() {
        tick_with([this] { player_.tick(); });
    }

    // The same, where something else (a virtual clock) makes the one tick happen.
    template <class Tick>
    void tick_with(Tick&& one_tick) {
        const bool was_running = player_.running();
        const std::uint16_t notes_before = player_.notes_waiting();
        const std::uint16_t ticks_before = player_.ticks_left();
        one_tick();
        ++ticks_;
        if (was_running && ticks_before <= 1 && player_.running()) {
            const auto kind = player_.notes_waiting() < notes_before ? ToneEntry::note : ToneEntry::gap;
            heard_.push_back({ticks_, {kind, player_.ticks_left(), player_.speaker().divisor}});
        }
        speaker_.push_back(player_.speaker());
    }

    // Ticks until the player has gone idle by itself; returns the ticks that took.
    std::uint64_t play_out(std::uint64_t limit = 1'000'000) {
        const std::uint64_t from = ticks_;
        while (player_.running() && ticks_ - from < limit) tick();
        return ticks_ - from;
    }

    const std::vector<HeardEntry>& heard() const { return heard_; }
    std::vector<ToneEntry> entries() const {
        std::vector<ToneEntry> out;
        for (const auto& h : heard_) out.push_back(h.entry);
        return out;
    }
    // The speaker after each tick, the first tick at index 0.
    const std::vector<SpeakerState>& speaker() const { return speaker_; }
    std::uint64_t ticks() const { return ticks_; }

private:
    TonePlayer& player_;
    std::uint64_t ticks_ = 0;
    std::vector<HeardEntry> heard_;
    std::vector<SpeakerState> speaker_;
};

}  // namespace kx590::test
