/*
 * Plays a test's script to the program in virtual time. The script methods queue events stamped
 * with the later of the script's own time and the virtual clock, so none is added in the past.
 * pump_keys hands over what is due, or else jumps the clock to the next event or the deadline
 * without any real waiting. Each jump goes through advance_to, which also ticks the attached
 * player; ticks counted before a player is attached are not made up later.
 */
#include "tests/support/fake_platform.hpp"

namespace kx590::test {

FakePlatform& FakePlatform::press(KeyPress key) {
    script_.push_back({Event::Kind::key, std::max(script_time_, now_), key});
    return *this;
}

FakePlatform& FakePlatform::type(std::string_view text) {
    for (const char c : text) press(keys::ch(static_cast<std::uint8_t>(c)));
    return *this;
}

FakePlatform& FakePlatform::after(Microseconds delay) {
    script_time_ = std::max(script_time_, now_) + delay;
    return *this;
}

FakePlatform& FakePlatform::stdin_bytes(std::string_view bytes) {
    for (const char c : bytes)
        script_.push_back({Event::Kind::byte, std::max(script_time_, now_), {}, static_cast<std::uint8_t>(c)});
    return *this;
}

FakePlatform& FakePlatform::stdin_end() {
    script_.push_back({Event::Kind::end, std::max(script_time_, now_)});
    return *this;
}

void FakePlatform::present(const TextScreen& screen) {
    ++presents_;
    last_presented_.reset();
    last_presented_.emplace(screen);
}

const TextScreen& FakePlatform::screen() const {
    if (!last_presented_) throw std::logic_error("nothing was presented");
    return *last_presented_;
}

void FakePlatform::deliver(const Event& e, KeySink& sink) {
    last_event_ = now_;
    switch (e.kind) {
    case Event::Kind::key: sink.key_pressed(e.key); break;
    case Event::Kind::byte: sink.input_byte(e.byte); break;
    case Event::Kind::end: sink.input_ended(); break;
    }
}

void FakePlatform::pump_keys(KeySink& sink, Deadline until) {
    const auto deliver_due = [&] {
        bool delivered = false;
        while (!script_.empty() && script_.front().at <= now_ && sink.has_room()) {
            deliver(script_.front(), sink);
            script_.pop_front();
            delivered = true;
        }
        return delivered;
    };
    if (deliver_due()) return;

    // A full sink counts as having no next key: time then moves to the deadline and the event
    // stays queued for a later call.
    const bool have_next = !script_.empty() && sink.has_room();
    if (!have_next && (!until.at || *until.at - last_event_ > std::chrono::minutes(1))) throw ScriptExhausted();
    if (!have_next || (until.at && *until.at < script_.front().at)) {
        advance_to(std::max(now_, *until.at));
        return;
    }
    // Keys typed together arrive together.
    advance_to(script_.front().at);
    deliver_due();
}

void FakePlatform::advance_to(Microseconds t) {
    if (t <= now_) return;
    now_ = t;
    // One player tick is 2048 / 1193180 s.
    const auto due = static_cast<std::uint64_t>(now_.count()) * 1193180ull / (2048ull * 1'000'000ull);
    // The count due is taken from time zero, not from the last call, so fractions are not lost: 1
    // s gives 582.6, so 582 ticks, and 2 s gives 1165, not 1164.
    for (; ticks_done_ < due; ++ticks_done_)
        if (player_) player_->tick();
}

}  // namespace kx590::test
