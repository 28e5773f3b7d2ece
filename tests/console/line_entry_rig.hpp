// A console on the fake platform for line entry cases, and key scripts written as text and keys.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "music/tone_player.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/screen_picture.hpp"

namespace kx590::test {

namespace keys {
constexpr KeyPress page_up{KeyKind::stored, 0xE0, pc_scan::page_up};
constexpr KeyPress ctrl_page_down{KeyKind::stored, 0xE0, pc_scan::ctrl_page_down};
constexpr KeyPress f10{KeyKind::stored, 0, pc_scan::f10};
constexpr KeyPress f11{KeyKind::stored, 0xE0, pc_scan::f11};
constexpr KeyPress f12{KeyKind::stored, 0xE0, pc_scan::f12};
constexpr KeyPress ctrl_print_screen{KeyKind::ctrl_print_screen, 0, pc_scan::ctrl_print_screen};
// Ctrl+letter: the ordinary key with that control code.
constexpr KeyPress ctrl(char letter) { return ch(static_cast<std::uint8_t>(letter & 0x1F)); }
}  // namespace keys

// Text (UTF-8, typed as code page 866) or single keys, in the order pressed.
struct Step {
    Step(const char* utf8) {
        for (const char c : cp866_of(utf8)) keys.push_back(keys::ch(static_cast<std::uint8_t>(c)));
    }
    Step(KeyPress key) : keys{key} {}
    std::vector<KeyPress> keys;
};
using Script = std::vector<Step>;

// Quick typing puts every key in the type-ahead at once, so characters go in as groups;
// slow typing lets the editor catch up after each key.
enum class Pace { burst, slow };

inline void play(FakePlatform& fp, const Script& script, Pace pace = Pace::burst) {
    for (const Step& step : script)
        for (const KeyPress& key : step.keys) {
            if (pace == Pace::slow) fp.after(std::chrono::milliseconds(1));
            fp.press(key);
        }
}

// The converter's setting for an entry: a cleared screen, the prompt in column 1 of row 2.
struct Rig {
    explicit Rig(HostFacts facts = {}) : fp(facts), console(fp, player) {
        screen().clear_screen();
        screen().locate(2, 1);
    }
    TextScreen& screen() { return console.screen(); }
    std::string enter(std::string_view prompt = "t: ") { return input_text(console, prompt); }
    // Runs the entry until it waits for a key the script does not have: its state while it waits.
    void until_waiting(std::string_view prompt = "t: ") {
        try {
            input_text(console, prompt);
            ADD_FAILURE() << "the entry ended without waiting";
        } catch (const ScriptExhausted&) {
        }
    }

    FakePlatform fp;
    TonePlayer player;
    Console console;
};

inline HostFacts redirected_input() { return HostFacts{{80, 25}, false, true, true}; }
inline HostFacts redirected_output() { return HostFacts{{80, 25}, true, false, true}; }

}  // namespace kx590::test
