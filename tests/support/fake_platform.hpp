// A platform for core tests: keys from a script, screens and output recorded, time moved by hand.
// The tone player is ticked from the virtual clock, so tunes play in virtual time too.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/pc_keys.hpp"
#include "console/platform.hpp"
#include "console/text_screen.hpp"
#include "music/tone_player.hpp"

namespace kx590::test {

// Thrown when the program waits for a key the script does not have (for ever, or for a minute of
// virtual time after the last key, as the menu's poll loop does): a test that would hang stops.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the program waits for a key the script does not have") {}
};

// Named keys in PC keyboard BIOS codes: the grey cursor block stores E0h as its character.
namespace keys {
constexpr KeyPress enter{KeyKind::stored, 13, pc_scan::enter};
constexpr KeyPress escape{KeyKind::stored, 27, pc_scan::escape};
constexpr KeyPress backspace{KeyKind::stored, 8, pc_scan::backspace};
constexpr KeyPress tab{KeyKind::stored, 9, pc_scan::tab};
constexpr KeyPress up{KeyKind::stored, 0xE0, pc_scan::up};
constexpr KeyPress down{KeyKind::stored, 0xE0, pc_scan::down};
constexpr KeyPress left{KeyKind::stored, 0xE0, pc_scan::left};
constexpr KeyPress right{KeyKind::stored, 0xE0, pc_scan::right};
constexpr KeyPress home{KeyKind::stored, 0xE0, pc_scan::home};
constexpr KeyPress end{KeyKind::stored, 0xE0, pc_scan::end};
constexpr KeyPress insert{KeyKind::stored, 0xE0, pc_scan::insert};
constexpr KeyPress del{KeyKind::stored, 0xE0, pc_scan::del};
constexpr KeyPress ctrl_left{KeyKind::stored, 0xE0, pc_scan::ctrl_left};
constexpr KeyPress ctrl_right{KeyKind::stored, 0xE0, pc_scan::ctrl_right};
constexpr KeyPress ctrl_end{KeyKind::stored, 0xE0, pc_scan::ctrl_end};
constexpr KeyPress ctrl_home{KeyKind::stored, 0xE0, pc_scan::ctrl_home};
constexpr KeyPress f1{KeyKind::stored, 0, pc_scan::f1};
constexpr KeyPress ctrl_c{KeyKind::stored, 3, 46};
constexpr KeyPress ctrl_break{KeyKind::ctrl_break, 0, 0};
constexpr KeyPress ctrl_num_lock{KeyKind::ctrl_num_lock, 0, 0};
constexpr KeyPress shift{KeyKind::shift_or_ctrl, 0, 0};
constexpr KeyPress caps_lock{KeyKind::alt_or_lock, 0, 0};
// An ordinary key for a character byte (code page 866), with a scan code that is not 0.
constexpr KeyPress ch(std::uint8_t c) { return {KeyKind::stored, c, 0x39}; }
}  // namespace keys

class FakePlatform final : public Platform {
public:
    explicit FakePlatform(HostFacts facts = {}) : facts_(facts) {}

    // The script. Keys arrive in order; `after` lets virtual time pass before the next one.
    FakePlatform& press(KeyPress key);
    FakePlatform& type(std::string_view cp866_text);
    FakePlatform& after(Microseconds delay);
    FakePlatform& stdin_bytes(std::string_view bytes);
    FakePlatform& stdin_end();
    bool script_done() const { return script_.empty(); }

    // The tone player to tick as virtual time passes.
    void attach_player(TonePlayer* player) { player_ = player; }
    std::uint64_t player_ticks() const { return ticks_done_; }

    // What the program did.
    const std::string& stdout_bytes() const { return stdout_; }
    int bells() const { return bells_; }
    int presents() const { return presents_; }
    // A copy of the screen as last presented; it outlives the run.
    const TextScreen& screen() const;

    HostFacts facts() const override { return facts_; }
    void present(const TextScreen& screen) override;
    void pump_keys(KeySink& sink, Deadline until) override;
    void write_stdout(std::string_view bytes) override { stdout_ += bytes; }
    void ring_bell() override { ++bells_; }
    Microseconds now() override { return now_; }

    // Moves virtual time on, ticking the player.
    void advance_to(Microseconds t);

private:
    struct Event {
        enum class Kind { key, byte, end } kind;
        Microseconds at;
        KeyPress key{};
        std::uint8_t byte = 0;
    };
    void deliver(const Event& e, KeySink& sink);

    HostFacts facts_;
    std::deque<Event> script_;
    Microseconds script_time_{0};
    Microseconds now_{0};
    Microseconds last_event_{0};
    TonePlayer* player_ = nullptr;
    std::uint64_t ticks_done_ = 0;
    std::string stdout_;
    int bells_ = 0;
    int presents_ = 0;
    std::optional<TextScreen> last_presented_;
};

}  // namespace kx590::test
