#include "web/web_platform.hpp"

#include <algorithm>
#include <optional>

#include "terminal/utf8.hpp"
#include "web/page_bridge.hpp"

namespace kx590 {
namespace {

// Plain attributes and auto-wrap back on, as the page's terminal was found.
constexpr std::string_view finished_modes = "\x1b[0m\x1b[?7h";

// The page's terminal shows colours exactly: the VGA palette in direct colour.
TerminalCaps page_terminal() {
    TerminalCaps caps;
    caps.direct_colour = true;
    return caps;
}

// A type-ahead that stays full wakes the loop now and then, since input cannot.
constexpr double full_wait_ms = 100;

// The page's codes for keys pressed alone (site/page.js, `alone`).
std::optional<KeyKind> alone_kind(int code) {
    switch (code) {
    case 1: return KeyKind::shift_or_ctrl;
    case 2: return KeyKind::alt_or_lock;
    case 3: return KeyKind::ctrl_break;
    case 4: return KeyKind::ctrl_num_lock;
    default: return std::nullopt;
    }
}

}  // namespace

WebPlatform::WebPlatform(WebPlayer& player) : player_(player), renderer_(page_terminal()), input_(4096) {}

Microseconds WebPlatform::now() { return Microseconds(static_cast<std::int64_t>(page::now_ms() * 1000)); }

std::int64_t WebPlatform::now_ms() { return static_cast<std::int64_t>(page::now_ms()); }

void WebPlatform::present(const TextScreen& screen) {
    frame_.clear();
    if (!modes_sent_) frame_ += running_modes, modes_sent_ = true;
    renderer_.frame(screen, {screen.width(), screen.height()}, frame_);
    if (!frame_.empty()) page::write_terminal(frame_);
}

// One input event at a time while there is room: the rest stays with the page.
bool WebPlatform::read_input(KeySink& sink) {
    bool delivered = false;
    while (intake_.wants_keys(sink)) {
        const int n = page::take_input(input_);
        if (n == 0) break;
        if (n > 0)
            delivered |= intake_.feed(std::string_view(input_.data(), static_cast<std::size_t>(n)), now_ms(), sink);
        else if (const auto kind = alone_kind(-n))
            delivered |= intake_.press(KeyPress{*kind, 0, 0}, now_ms(), sink);
        // Nothing is asked of the page's terminal, so any reply is stray.
        intake_.take_replies();
    }
    return delivered;
}

void WebPlatform::pump_keys(KeySink& sink, Deadline until) {
    for (;;) {
        player_.service(now());
        bool delivered = intake_.deliver(sink);
        delivered |= read_input(sink);
        delivered |= intake_.expire(now_ms(), sink);
        const Microseconds start = now();
        if (delivered || until.passed(start)) return;

        std::optional<Microseconds> wake_at = until.at;
        const auto sooner = [&wake_at](Microseconds t) { wake_at = wake_at ? std::min(*wake_at, t) : t; };
        if (const auto pending = intake_.deadline()) sooner(Microseconds{*pending * 1000});
        if (const auto service = player_.next_service(start)) sooner(*service);
        const bool room = intake_.wants_keys(sink);
        double ms = wake_at ? double(std::max(Microseconds{0}, *wake_at - start).count()) / 1000.0 : -1.0;
        if (!room && (ms < 0 || ms > full_wait_ms)) ms = full_wait_ms;
        page::wait(ms, room);
    }
}

void WebPlatform::write_stdout(std::string_view bytes) { page::write_stdout(cp866_to_utf8(bytes, false)); }

void WebPlatform::ring_bell() { page::ring_bell(); }

void WebPlatform::finish() { page::write_terminal(finished_modes); }

}  // namespace kx590
