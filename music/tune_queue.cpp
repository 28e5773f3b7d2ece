/*
 * Entries sit in a ring of slots found as head plus size modulo capacity, oldest out first; push,
 * take and flush keep the note count to kind-1 entries.
 */
#include "music/tune_queue.hpp"

namespace kx590 {

bool TuneQueue::push(ToneEntry entry) {
    if (size_ == capacity) return false;
    slots_[(head_ + size_) % capacity] = entry;
    ++size_;
    if (entry.kind == ToneEntry::note) ++notes_;
    return true;
}

bool TuneQueue::take(ToneEntry& entry) {
    if (size_ == 0) return false;
    entry = slots_[head_];
    head_ = (head_ + 1) % capacity;
    --size_;
    if (entry.kind == ToneEntry::note) --notes_;
    return true;
}

void TuneQueue::flush() {
    head_ = 0;
    size_ = 0;
    notes_ = 0;
}

}  // namespace kx590
