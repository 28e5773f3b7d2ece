// The type-ahead: keys in the order they were pressed, as character and scan code.
// A ring big enough for a large paste; the platform stops reading input while it is full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kx590 {

struct KeyEntry {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;

    friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

class TypeAhead {
public:
    static constexpr std::size_t capacity = 8192;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == capacity; }
    std::size_t size() const { return count_; }

    // False when full: the key is not taken.
    bool push(KeyEntry key) {
        if (full()) return false;
        ring_[(head_ + count_) % capacity] = key;
        ++count_;
        return true;
    }
    KeyEntry pop() {
        const KeyEntry key = ring_[head_];
        head_ = (head_ + 1) % capacity;
        --count_;
        return key;
    }
    void clear() { head_ = 0, count_ = 0; }

private:
    std::array<KeyEntry, capacity> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace kx590
