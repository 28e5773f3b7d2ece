/*
 * Drops a press that follows an accepted one on the other path within 250 ms; repeats on the same
 * path pass.
 */
#include "windows/break_twins.hpp"

namespace kx590 {

bool BreakTwins::key(Microseconds t) {
    if (t - last_event_ < twin) return false;
    last_key_ = t;
    return true;
}

bool BreakTwins::event(Microseconds t) {
    if (t - last_key_ < twin) return false;
    last_event_ = t;
    return true;
}

}  // namespace kx590
