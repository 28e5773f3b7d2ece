#include "music/tune_queue.hpp"

namespace kx590 {

std::uint64_t TuneQueue::pack(ToneEntry e) {
    return std::uint64_t{e.kind} | std::uint64_t{e.ticks} << 8 | std::uint64_t{e.divisor} << 24;
}

ToneEntry TuneQueue::unpack(std::uint64_t bits) {
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint16_t>(bits >> 8),
            static_cast<std::uint16_t>(bits >> 24)};
}

bool TuneQueue::push(ToneEntry entry) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    // Acquire: the taker has finished reading a slot before its head moves past it.
    if (tail - head_.load(std::memory_order_acquire) >= capacity) return false;
    slots_[tail % capacity].store(pack(entry), std::memory_order_relaxed);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool TuneQueue::take(ToneEntry& entry) {
    std::uint64_t head = head_.load(std::memory_order_acquire);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    const std::uint64_t bits = slots_[head % capacity].load(std::memory_order_relaxed);
    // A flush moves the head past everything; then this slot is no longer ours to take.
    if (!head_.compare_exchange_strong(head, head + 1, std::memory_order_acq_rel)) return false;
    entry = unpack(bits);
    return true;
}

void TuneQueue::flush() { head_.store(tail_.load(std::memory_order_relaxed), std::memory_order_release); }

std::uint32_t TuneQueue::size() const {
    const std::uint64_t head = head_.load(std::memory_order_acquire);
    return static_cast<std::uint32_t>(tail_.load(std::memory_order_acquire) - head);
}

std::uint16_t TuneQueue::notes_waiting() const {
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    std::uint16_t notes = 0;
    for (std::uint64_t i = head_.load(std::memory_order_acquire); i < tail; ++i)
        if (unpack(slots_[i % capacity].load(std::memory_order_relaxed)).kind == ToneEntry::note) ++notes;
    return notes;
}

}  // namespace kx590
