#include "music/tone_player.hpp"

namespace kx590 {
namespace {

// One tick in this many is handed on, so the system clock keeps its normal rate.
constexpr std::uint8_t pass_on_every = 32;

}  // namespace

void TonePlayer::start_player() {
    if (running_) return;
    running_ = true;
    ticks_left_ = 0;
    // The speaker goes on at once; it sounds nothing until the first tick loads an entry.
    speaker_ = {true, 0};
}

void TonePlayer::stop_player() {
    running_ = false;
    ticks_left_ = 0;
    speaker_ = {};
    queue_.flush();
}

void TonePlayer::tick() {
    if (!running_) return;
    if (ticks_left_ > 1) {
        --ticks_left_;
    } else if (ToneEntry entry; queue_.take(entry)) {
        // The pitch changes on this very tick, without a pause.
        ticks_left_ = entry.ticks;
        speaker_.divisor = entry.divisor;
    } else {
        running_ = false;
        ticks_left_ = 0;
        speaker_ = {};
    }
    if (++pass_on_count_ == pass_on_every) {
        pass_on_count_ = 0;
        ++passed_on_;
    }
}

}  // namespace kx590
