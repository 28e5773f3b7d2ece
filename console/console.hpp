// The console of a run: the text screen and the keyboard on one platform, and every wait
// of the program, which shows the screen and then sleeps until a key or the deadline.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/key_string.hpp"
#include "console/keyboard.hpp"
#include "console/text_screen.hpp"
#include "music/player_port.hpp"
#include "music/tune_host.hpp"
#include "console/platform.hpp"

namespace kx590 {

class Console final : public ScreenHost, public TuneHost {
public:
    Console(Platform& platform, PlayerPort& player);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Platform& platform() { return platform_; }
    PlayerPort& player() { return player_; }
    const HostFacts& facts() const { return facts_; }
    TextScreen& screen() { return screen_; }
    const TextScreen& screen() const { return screen_; }
    Keyboard& keyboard() { return keyboard_; }

    // Shows the screen, then sleeps until something arrives or the deadline passes.
    void wait(Deadline until);

    KeyString poll_key();
    std::uint8_t read_key_byte();
    void wait_for_key(std::int32_t seconds);

    // Writes through DOS's direct console output: onto the screen at its cursor, or to
    // standard output when that is not the console.
    void direct_output(std::string_view bytes);

    void act_on_requests() override;
    void wait_a_tick() override;
    void sound_bell() override;
    void write_redirected(std::string_view bytes) override;

private:
    Platform& platform_;
    PlayerPort& player_;
    HostFacts facts_;
    TextScreen screen_;
    Keyboard keyboard_;
};

// A wait of `seconds` in ticks of the 18.2 Hz system timer: s x 18 + s / 5, rounded to nearest.
constexpr std::int64_t wait_ticks(std::int32_t seconds) {
    const std::int64_t s = seconds;
    return s * 18 + s / 5 + (s % 5 >= 3 ? 1 : 0);
}

}  // namespace kx590
