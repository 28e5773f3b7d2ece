// What the tune interpreter needs from the rest of the program while it waits.
#pragma once

namespace kx590 {

class TuneWaits {
public:
    // Pending pause and printer-echo requests of the key-press watch are acted on here.
    virtual void act_on_requests() = 0;
    // A short wait, about one player tick, during which keys go on arriving.
    virtual void wait_a_tick() = 0;

protected:
    ~TuneWaits() = default;
};

}  // namespace kx590
