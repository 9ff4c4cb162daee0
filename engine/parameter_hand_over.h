// Lock-free hand-over of an effect's changes from its control side to its render side.
//
// The control side sends every change as a numbered event and, at the end of each of its
// operations, publishes its complete settings. When the queue is full it stops queueing until the
// next publication (the newer settings supersede the dropped events); the render side notices the
// gap in the numbers and takes the published settings. A backlog longer than one render call
// should replay is taken the same way, so a flood of changes keeps the cost of a block bounded.
// Neither side ever waits for the other, the render side never skips a block, and no change is
// lost. Each effect supplies its own event and settings records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orbivox {

// Single producer, single consumer.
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

// The most queued events one receive replays one by one; a longer backlog is taken as a whole.
constexpr size_t kMaxReplayedEvents = 64;

template <typename Event, typename Settings, size_t Capacity> class ParameterHandOver {
public:
    // Control side (its callers serialised): one change.
    void send(const Event& event) {
        ++sent_;
        if (!overflowed_ && !queue_.tryPush(Numbered{sent_, event})) {
            overflowed_ = true;
        }
    }
    // Control side, at the end of every operation: fill in the complete settings, then publish.
    Settings& settings() { return latest_.writable().settings; }
    void publish() {
        latest_.writable().sequence = sent_;
        latest_.publish();
        overflowed_ = false;
    }

    // Consumer (the render thread, or the control thread while no render call runs): replays
    // what is queued now, in order, with applyEvent(const Event&); applySettings(const Settings&)
    // stands in for the events that published settings cover.
    template <typename ApplyEvent, typename ApplySettings>
    void receive(ApplyEvent&& applyEvent, ApplySettings&& applySettings) {
        auto takeSettings = [&] {
            if (latest_.take() && latest_.taken().sequence > applied_) {
                applySettings(latest_.taken().settings);
                applied_ = latest_.taken().sequence;
            }
        };
        // Only what is queued now: a producer that keeps sending cannot hold the consumer here.
        size_t n = queue_.available();
        if (n > kMaxReplayedEvents && latest_.take() && latest_.taken().sequence > applied_) {
            const uint64_t covered = latest_.taken().sequence;
            for (; n > 0 && queue_.front()->sequence <= covered; --n) {
                queue_.pop();
            }
            applySettings(latest_.taken().settings);
            applied_ = covered;
        }
        for (; n > 0; --n) {
            const Numbered* item = queue_.front();
            if (item->sequence > applied_ + 1) {
                takeSettings(); // events were dropped: the published settings cover them
            }
            if (item->sequence > applied_) {
                applyEvent(item->event);
                applied_ = item->sequence;
            }
            queue_.pop();
        }
        takeSettings();
    }

private:
    struct Numbered {
        uint64_t sequence;
        Event event;
    };
    struct Published {
        uint64_t sequence;
        Settings settings;
    };

    SpscQueue<Numbered, Capacity> queue_;
    LatestValue<Published> latest_;
    uint64_t sent_ = 0;       // control side
    bool overflowed_ = false; // control side
    uint64_t applied_ = 0;    // consumer
};

} // namespace orbivox
