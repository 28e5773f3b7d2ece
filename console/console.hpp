// The console of a run: the text screen and the keyboard on one platform. What the program
// prints goes onto the screen, or to standard output through its own writer when that is not
// the console; the type-ahead is read here only, and every wait of the program sleeps here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key_string.hpp"
#include "console/keyboard.hpp"
#include "console/platform.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"
#include "music/player_port.hpp"
#include "music/tune_waits.hpp"

namespace kx590 {

class Console final : public TuneWaits {
public:
    Console(Platform& platform, PlayerPort& player);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    PlayerPort& player() { return player_; }
    const HostFacts& facts() const { return facts_; }
    TextScreen& screen() { return screen_; }
    const TextScreen& screen() const { return screen_; }
    const Keyboard& keyboard() const { return keyboard_; }

    // The screen statements. The cursor and the colours are always the screen's; printed text
    // lands at the cursor, or goes to standard output when that is not the console.
    void clear_screen() { screen_.clear_screen(); }
    void locate(std::optional<int> row, std::optional<int> column) { screen_.locate(row, column); }
    void set_color(std::optional<int> foreground, std::optional<int> background) {
        screen_.set_color(foreground, background);
    }
    void set_color(ColorPair colors) { screen_.set_color(colors); }
    void print_text(std::string_view text);
    void print_line(std::string_view text);
    void new_line();
    // The fit rule alone, for a text of `length` bytes about to be written.
    void fit(std::size_t length);
    // Without the fit rule. On the screen a bell byte sounds the bell where it stands.
    void write_text(std::string_view text);
    bool output_redirected() const { return redirected_.has_value(); }

    // Writes through DOS's direct console output: onto the screen at its cursor, or to
    // standard output when that is not the console.
    void direct_output(std::string_view bytes);

    // The type-ahead: whether a key is there, the next one if it is, and emptying it.
    bool key_waiting() const { return !keyboard_.type_ahead().empty(); }
    std::optional<KeyEntry> take_key();
    void discard_keys();

    // The program's waits; each one sleeps through wait_until.
    KeyString poll_key();
    std::uint8_t read_key_byte();
    // Waits as long as it takes for a key and takes it; past the end of redirected input, error 62.
    KeyEntry next_key();
    void wait_for_key(std::int32_t seconds);
    // Shows the screen, then sleeps until something arrives or the deadline passes; a deadline
    // already passed only collects what has arrived.
    void wait(Deadline until);
    // Lets `duration` pass; keys go on arriving into the type-ahead meanwhile.
    void wait_for(Microseconds duration);
    void act_on_requests() override;
    void wait_a_tick() override;
    // Sounds the bell once the tune has stopped.
    void sound_bell();

    // Shows the screen without waiting: the last frame of a run.
    void present() { platform_.present(screen_); }

private:
    // The one wait: shows the screen and sleeps until something arrives or the deadline passes,
    // then again until `done` holds or the deadline has passed.
    template <typename Done>
    void wait_until(Deadline until, Done done);

    Platform& platform_;
    PlayerPort& player_;
    HostFacts facts_;
    TextScreen screen_;
    std::optional<RedirectedOutput> redirected_;  // set at start when standard output is not the console
    Keyboard keyboard_;
};

// A wait of `seconds` in ticks of the 18.2 Hz system timer: s x 18 + s / 5, rounded to nearest.
constexpr std::int64_t wait_ticks(std::int32_t seconds) {
    const std::int64_t s = seconds;
    return s * 18 + s / 5 + (s % 5 >= 3 ? 1 : 0);
}

}  // namespace kx590
