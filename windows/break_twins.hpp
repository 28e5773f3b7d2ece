// Ctrl+C and Ctrl+Break may each reach the console host twice, as the console's control event
// and as a key event, in either order: one press, one key. Pure: the times come from the caller.
#pragma once

#include "console/platform.hpp"

namespace kx590 {

class BreakTwins {
public:
    // A second arrival of the same press within this time is its twin.
    static constexpr Microseconds twin{250'000};

    // The press came as a key event at `t`: whether it is handed on.
    bool key(Microseconds t);
    // The press came as the console's control event at `t`: whether it is handed on.
    bool event(Microseconds t);

private:
    // Only what was handed on counts: a twin that was dropped starts no new window.
    Microseconds last_key_{-1'000'000'000};
    Microseconds last_event_{-1'000'000'000};
};

}  // namespace kx590
