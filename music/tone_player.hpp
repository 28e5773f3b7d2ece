// Placeholder until the tone queue and player land: the interface the console relies on.
#pragma once

#include <atomic>
#include <cstdint>

namespace kx590 {

class TonePlayer {
public:
    bool running() const { return running_.load(std::memory_order_acquire); }
    void stop_player() { running_.store(false, std::memory_order_release); }
    void tick() {}

private:
    std::atomic<bool> running_{false};
};

}  // namespace kx590
