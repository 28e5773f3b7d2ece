// Waits in real time until `done` holds, looking every millisecond: false when `limit` passed
// first. The limit is a bound for a hang, never the expected time.
#pragma once

#include <chrono>
#include <thread>

namespace kx590::test {

bool wait_until(auto&& done, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kx590::test
