// A bounded single-producer, single-consumer ring of events. The effect serialises its producers
// (the control side's own lock), so one consumer, the render thread, pops without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace orbivox {

template <typename Event> class EventQueue {
public:
    explicit EventQueue(size_t capacityPowerOfTwo)
        : mask(capacityPowerOfTwo - 1), slots(new Event[capacityPowerOfTwo]) {}

    // Producer side; false when the ring is full.
    bool push(const Event& event) {
        const size_t tail = tailIndex.load(std::memory_order_relaxed);
        if (tail - headIndex.load(std::memory_order_acquire) > mask) {
            return false;
        }
        slots[tail & mask] = event;
        tailIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side (render thread): hands every queued event to apply, in order.
    template <typename Apply> void drain(Apply apply) {
        size_t head = headIndex.load(std::memory_order_relaxed);
        const size_t tail = tailIndex.load(std::memory_order_acquire);
        for (; head != tail; ++head) {
            apply(slots[head & mask]);
            headIndex.store(head + 1, std::memory_order_release);
        }
    }

private:
    const size_t mask;
    std::unique_ptr<Event[]> slots;
    std::atomic<size_t> headIndex{0};
    std::atomic<size_t> tailIndex{0};
};

} // namespace orbivox
