// The hand-off between the program's thread and the sound thread on Windows: the native hosts'
// (native/player_hand_off) with the wake of this host, an auto-reset event that a driver waiting
// on its device too can wait on beside the device's.
#pragma once

#include <cstdint>

#include "native/player_hand_off.hpp"
#include "windows/process_clock.hpp"

namespace kx590 {

// An event and the process clock (windows/process_clock). Without an event a sleeper only sleeps out its time.
class EventWake final : public Wake {
public:
    EventWake();
    ~EventWake();
    EventWake(const EventWake&) = delete;
    EventWake& operator=(const EventWake&) = delete;

    void signal() noexcept override;
    bool wait_until(std::int64_t deadline_ns) override;
    bool can_signal() const noexcept override { return event_ != nullptr; }
    std::int64_t now_ns() const noexcept override { return kx590::now_ns(); }

    void* event() const { return event_; }

private:
    void* event_ = nullptr;
};

class SharedPlayer final : public PlayerHandOff {
public:
    // The hand-off only keeps the wake until its first call.
    SharedPlayer() : PlayerHandOff(wake_) {}

    // The wake event, for a driver that waits on its device too.
    void* wake_event() const { return wake_.event(); }

private:
    EventWake wake_;
};

}  // namespace kx590
