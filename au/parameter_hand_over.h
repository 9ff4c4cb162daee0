// Lock-free hand-over of parameter changes from the control side to the render side.
//
// Every change-detection run of the control side is sent as an event carrying the parameter
// values it started from; the render side replays the events in order through the same code.
// Events are numbered. When the queue is full the control side stops queueing and, at the end of
// the operation, publishes its complete settings instead (a newer state supersedes the dropped
// events); the render side notices the gap in the numbers and takes that state. Nothing blocks
// and no change is lost.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "edit_slot.h"

namespace orbivox {

struct HandOverEvent {
    enum Kind : uint8_t {
        kDetect,        // run the change detection with `values`
        kPrevSelection, // prevSelectedSource = selection (state restore)
        kSources,       // every source's settings (state restore)
    };
    uint64_t sequence;
    Kind kind;
    int32_t selection;
    ParameterValues values;
    SourceSettings sources[kMaxSources];
};

// The control side's complete settings after its last operation.
struct SettingsState {
    uint64_t sequence;
    SourceSettings sources[kMaxSources];
    bool soloFlag;
    int32_t selectedSource;
    int32_t prevSelectedSource;
    bool prevSolo;
    bool prevMute[kMaxSources];
    ParameterValues values; // the parameter values after that operation
};

// Single producer (the control side, whose callers are serialised), single consumer.
template <typename T, size_t Capacity> class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool tryPush(const T& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        items_[head & (Capacity - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Consumer: the number of items queued now.
    size_t available() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }
    // Consumer: the oldest item, or null.
    const T* front() const {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        return tail == head_.load(std::memory_order_acquire) ? nullptr : &items_[tail & (Capacity - 1)];
    }
    void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    T items_[Capacity];
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

// Triple buffer: the producer publishes whole values, the consumer takes the latest.
template <typename T> class LatestValue {
public:
    T& writable() { return slots_[back_]; }
    void publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }
    // Consumer: true when a value newer than the last taken one was published.
    bool take() {
        if (!(middle_.load(std::memory_order_relaxed) & kFresh)) {
            return false;
        }
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const T& taken() const { return slots_[front_]; }

private:
    static constexpr uint8_t kIndex = 3;
    static constexpr uint8_t kFresh = 4;
    T slots_[3]{};
    uint8_t back_ = 0;
    uint8_t front_ = 2;
    std::atomic<uint8_t> middle_{1};
};

} // namespace orbivox
