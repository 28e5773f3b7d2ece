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

// The screen has no bell: the text is written up to each bell byte, and the bell sounds there.
template <typename Write, typename Bell>
void split_at_bells(std::string_view text, Write write, Bell bell) {
    for (auto at = text.find('\a'); at != std::string_view::npos; at = text.find('\a')) {
        write(text.substr(0, at));
        bell();
        text.remove_prefix(at + 1);
    }
    write(text);
}

}  // namespace

Console::Console(Platform& platform, PlayerPort& player)
    : platform_(platform),
      player_(player),
      facts_(platform.facts()),
      screen_(facts_.display),
      keyboard_(!facts_.stdin_is_console) {
    // The screen is kept all the same; only what is printed goes elsewhere.
    if (!facts_.stdout_is_console) redirected_.emplace(platform_, facts_.display.width);
}

void Console::print_text(std::string_view text) {
    fit(text.size());
    write_text(text);
}

void Console::print_line(std::string_view text) {
    print_text(text);
    new_line();
}

void Console::new_line() {
    if (redirected_)
        redirected_->new_line();
    else
        screen_.new_line();
}

void Console::fit(std::size_t length) {
    if (redirected_)
        redirected_->fit(length);
    else
        screen_.fit(length);
}

void Console::write_text(std::string_view text) {
    if (redirected_) return redirected_->write_text(text);
    split_at_bells(text, [&](std::string_view part) { screen_.write_text(part); }, [&] { sound_bell(); });
}

void Console::direct_output(std::string_view bytes) {
    // Standard output takes the bytes as they are; the printed text's column does not move.
    if (redirected_) return platform_.write_stdout(bytes);
    split_at_bells(bytes, [&](std::string_view part) { screen_.console_output(part); }, [&] { sound_bell(); });
}

std::optional<KeyEntry> Console::take_key() {
    if (keyboard_.type_ahead().empty()) return std::nullopt;
    return keyboard_.type_ahead().pop();
}

void Console::discard_keys() { keyboard_.type_ahead().clear(); }

template <typename Done>
void Console::wait_until(Deadline until, Done done) {
    do {
        platform_.present(screen_);
        platform_.pump_keys(keyboard_, until);
    } while (!done() && !until.passed(platform_.now()));
}

// The platform's pump itself returns on the first thing that arrives.
void Console::wait(Deadline until) {
    wait_until(until, [] { return true; });
}

void Console::wait_for(Microseconds duration) {
    wait_until(Deadline::at_time(platform_.now() + duration), [] { return false; });
}

KeyString Console::poll_key() {
    if (!key_waiting()) {
        if (keyboard_.input_exhausted()) throw ProgramEnd{ProgramEnd::How::input_ended};
        wait(Deadline::at_time(platform_.now() + idle_poll));
    }
    const std::optional<KeyEntry> key = take_key();
    return key ? key_string(*key) : KeyString{};
}

KeyEntry Console::next_key() {
    for (;;) {
        if (const std::optional<KeyEntry> key = take_key()) return *key;
        if (keyboard_.input_exhausted()) fatal_error(error::input_past_end);
        wait(Deadline::never());
    }
}

std::uint8_t Console::read_key_byte() {
    const KeyEntry key = next_key();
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
    // The host hears of the wait's end however it ends: a break or a hang-up throws.
    struct HostTold {
        Platform& platform;
        explicit HostTold(Platform& p) : platform(p) { platform.key_press_wait(true); }
        ~HostTold() { platform.key_press_wait(false); }
        HostTold(const HostTold&) = delete;
        HostTold& operator=(const HostTold&) = delete;
    } told(platform_);
    keyboard_.arm_wait();
    wait_until(until, [&] { return !keyboard_.wait_armed(); });
    keyboard_.disarm_wait();
}

void Console::act_on_requests() {
    if (keyboard_.printer_echo_requested()) keyboard_.toggle_printer_echo();
    if (keyboard_.pause_requested()) {
        keyboard_.begin_pause();
        wait_until(Deadline::never(), [&] { return !keyboard_.paused(); });
    }
}

void Console::wait_a_tick() { wait(Deadline::at_time(platform_.now() + player_tick)); }

void Console::sound_bell() {
    while (player_.running()) wait_a_tick();
    platform_.ring_bell();
}

}  // namespace kx590
