// The hand-off between the program's thread and the sound thread on the terminal host: the
// native hosts' (native/player_hand_off) with the wake of this host, an eventfd that a sound
// thread waiting on its device too can poll beside the device's descriptors.
#pragma once

#include "native/player_hand_off.hpp"

namespace kx590 {

// An eventfd and the monotonic clock (host/process_clock). Without an eventfd a sleeper only
// sleeps out its time.
class EventFdWake final : public Wake {
public:
    EventFdWake();
    ~EventFdWake();
    EventFdWake(const EventFdWake&) = delete;
    EventFdWake& operator=(const EventFdWake&) = delete;

    void signal() noexcept override;
    bool wait_until(std::int64_t deadline_ns) override;
    bool can_signal() const noexcept override { return fd_ >= 0; }
    std::int64_t now_ns() const noexcept override;

    // Readable after a signal; take empties it.
    int fd() const { return fd_; }
    void take() const;

private:
    int fd_ = -1;
};

class SharedPlayer final : public PlayerHandOff {
public:
    // The hand-off only keeps the wake until its first call.
    SharedPlayer() : PlayerHandOff(wake_) {}

    // Readable after a wake, for a driver that waits on a device too; take_wake empties it.
    int wake_fd() const { return wake_.fd(); }
    void take_wake() const { wake_.take(); }

private:
    EventFdWake wake_;
};

}  // namespace kx590
