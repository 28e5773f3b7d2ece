/*
 * Gives the steady clock's nanoseconds since its own epoch, unaffected by wall-clock changes.
 */
#include "windows/process_clock.hpp"

#include <chrono>

namespace kx590 {

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kx590
