// The tune interpreter on any strings, played one after another as the program plays its tune:
// every entry it queues is a note of the note table or silence, a gap is silence, no entry is
// empty, the queue never holds more than its 38 entries, the settings stay in their ranges, a
// foreground string returns with at most its last note left, and a malformed string is error 5.
//
// Input: strings separated by a byte 0; a string that starts with byte 1 is a stop_tune instead.
#include <cstdint>
#include <set>
#include <string>

#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

// The divisors of the 84 notes, octaves 0-6.
const std::set<std::uint16_t>& note_divisors() {
    static const std::set<std::uint16_t> all = [] {
        std::set<std::uint16_t> d;
        for (int octave = 0; octave <= 6; ++octave)
            for (int semitone = 1; semitone <= 12; ++semitone) d.insert(tone_divisor(note_hz(octave, semitone)));
        return d;
    }();
    return all;
}

std::string describe(ToneEntry e) {
    return "kind " + std::to_string(e.kind) + ", " + std::to_string(e.ticks) + " ticks, divisor " + std::to_string(e.divisor);
}

// The core's own player, watched: every entry checked as it is queued.
class CheckedPlayer final : public PlayerPort {
public:
    bool queue_tone(ToneEntry e) override {
        FUZZ_CHECK(e.kind == ToneEntry::note || e.kind == ToneEntry::gap, describe(e));
        FUZZ_CHECK(e.ticks >= 1, "an empty entry: " + describe(e));
        if (e.kind == ToneEntry::gap)
            FUZZ_CHECK(e.divisor == silent_divisor, "a gap that sounds: " + describe(e));
        else
            FUZZ_CHECK(e.divisor == silent_divisor || note_divisors().count(e.divisor), "no such note: " + describe(e));
        const bool taken = player.queue_tone(e);
        FUZZ_CHECK(player.entries_waiting() <= TuneQueue::capacity, "the queue holds " + std::to_string(player.entries_waiting()));
        return taken;
    }
    void start_player() override { player.start_player(); }
    void stop_player() override { player.stop_player(); }
    std::uint16_t notes_waiting() const override { return player.notes_waiting(); }
    std::uint16_t ticks_left() const override { return player.ticks_left(); }
    bool running() const override { return player.running(); }

    TonePlayer player;
};

// The waits tick the player, every tick of it. The interpreter sees of the player only whether
// an entry fits, the notes waiting and whether one tick is left, all of which change only when
// an entry is taken or the last tick comes: the waits between those would each see what the one
// before saw and do again what it did (a command that did not fit tried again, the same count
// looked at), so a wait lasts until the next change. A note of 65,535 ticks took as many waits.
class TickingHost final : public TuneWaits {
public:
    explicit TickingHost(TonePlayer& player) : player_(player) {}
    void act_on_requests() override {}
    // The host's own loop counts no coverage: a comparison traced a tick took most of the time.
    FUZZ_UNCOUNTED void wait_a_tick() override {
        FUZZ_CHECK(player_.running(), "a wait with no player to end it");
        const std::uint32_t entries = player_.entries_waiting();
        do player_.tick();
        while (player_.running() && player_.ticks_left() > 1 && player_.entries_waiting() == entries);
    }

private:
    TonePlayer& player_;
};

void check_settings(const TuneSettings& s, std::string_view tune) {
    FUZZ_CHECK(s.tempo >= 32 && s.length >= 1 && s.length <= 64 && s.octave <= 6,
               "tempo " + std::to_string(s.tempo) + ", length " + std::to_string(s.length) + ", octave " +
                   std::to_string(s.octave) + " after " + fuzz::escaped(tune));
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckedPlayer player;
    TickingHost host(player.player);
    TuneSettings settings;
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view tune = input.substr(at, end - at);
        at = end + 1;
        if (!tune.empty() && tune[0] == '\x01') {
            stop_tune(settings, player);
            FUZZ_CHECK(settings == TuneSettings{} && player.notes_waiting() == 0 && !player.running(), "stop_tune left something");
            continue;
        }
        try {
            play_tune(settings, player, host, tune);
        } catch (const RunTimeError& e) {
            // The program ends here, and its end stops the tune.
            FUZZ_CHECK(e.number == error::illegal_function_call, "error " + std::to_string(e.number) + " from " + fuzz::escaped(tune));
            stop_tune(settings, player);
            return 0;
        }
        check_settings(settings, tune);
        FUZZ_CHECK(!settings.note_half_queued, "a note left half queued after " + fuzz::escaped(tune));
        if (settings.mode == TuneSettings::Mode::foreground)
            FUZZ_CHECK(player.notes_waiting() <= 1, std::to_string(player.notes_waiting()) +
                                                        " notes still waiting after a foreground " + fuzz::escaped(tune));
    }
    return 0;
}
