#include "console/console.hpp"

#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// How long an empty poll may sleep in the kernel: the menu's poll loop then costs no CPU,
// and a key still ends the sleep at once.
constexpr Microseconds idle_poll{250'000};

// One tick of the 18.2 Hz system timer, 65536 / 1193180 s.
constexpr std::int64_t timer_tick_ns = 54'925'494;

// One player tick, 2048 / 1193180 s, rounded up.
constexpr Microseconds player_tick{1717};

}  // namespace

Console::Console(Platform& platform, PlayerPort& player)
    : platform_(platform),
      player_(player),
      facts_(platform.facts()),
      screen_(facts_.display, *this, !facts_.stdout_is_console),
      keyboard_(!facts_.stdin_is_console) {}

void Console::wait(Deadline until) {
    platform_.present(screen_);
    platform_.pump_keys(keyboard_, until);
}

KeyString Console::poll_key() {
    if (keyboard_.type_ahead().empty()) {
        if (keyboard_.input_exhausted()) throw ProgramEnd{ProgramEnd::How::input_ended};
        wait(Deadline::at_time(platform_.now() + idle_poll));
        if (keyboard_.type_ahead().empty()) return {};
    }
    return key_string(keyboard_.type_ahead().pop());
}

std::uint8_t Console::read_key_byte() {
    while (keyboard_.type_ahead().empty()) {
        if (keyboard_.input_exhausted()) fatal_error(error::input_past_end);
        wait(Deadline::never());
    }
    const KeyEntry key = keyboard_.type_ahead().pop();
    // An extended key gives 0 and its scan code is lost.
    return classify(key) == KeyClass::ordinary ? key.character : 0;
}

void Console::wait_for_key(std::int32_t seconds) {
    // No terminal at all: no key could ever end the wait.
    if (!facts_.key_presses_seen) return;
    Deadline until = Deadline::never();
    if (seconds > 0 && seconds < 131072)
        until = Deadline::at_time(platform_.now() +
                                  std::chrono::duration_cast<Microseconds>(
                                      std::chrono::nanoseconds(wait_ticks(seconds) * timer_tick_ns)));
    keyboard_.arm_wait();
    while (keyboard_.wait_armed() && !until.passed(platform_.now())) wait(until);
    keyboard_.disarm_wait();
}

void Console::direct_output(std::string_view bytes) {
    if (facts_.stdout_is_console)
        screen_.console_output(bytes);
    else
        platform_.write_stdout(bytes);
}

void Console::act_on_requests() {
    if (keyboard_.printer_echo_requested()) keyboard_.toggle_printer_echo();
    if (keyboard_.pause_requested()) {
        keyboard_.begin_pause();
        while (keyboard_.paused()) wait(Deadline::never());
    }
}

void Console::wait_a_tick() { wait(Deadline::at_time(platform_.now() + player_tick)); }

void Console::sound_bell() {
    while (player_.running()) wait_a_tick();
    platform_.ring_bell();
}

void Console::write_redirected(std::string_view bytes) { platform_.write_stdout(bytes); }

}  // namespace kx590
