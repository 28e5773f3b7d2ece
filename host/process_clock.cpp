/*
 * Folds the monotonic clock's seconds and nanoseconds into one 64-bit nanosecond count.
 */
#include "host/process_clock.hpp"

#include <time.h>

namespace kx590 {

std::int64_t now_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * ns_per_s + ts.tv_nsec;
}

}  // namespace kx590
