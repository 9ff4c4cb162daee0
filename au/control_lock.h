// The control side's lock, and the parameter writes that reach the control side on the host's
// audio thread (immediate scheduled events). Those never wait for the lock: they are queued, and
// whoever holds the lock applies them in order, on taking it or on releasing it; a writer that
// finds the lock free applies them itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "parameter_hand_over.h"

namespace orbivox {

template <typename Write, size_t Capacity> class ControlLock {
public:
    using Apply = void (*)(void* context, const Write& write);
    ControlLock(Apply apply, void* context) : apply_(apply), context_(context) {}

    // Any thread; waits for the lock.
    void lock() {
        mutex_.lock();
        applyQueued();
    }
    void unlock() {
        mutex_.unlock();
        applyWhileFree();
    }

    // The audio thread, one writer at a time; never waits. False when the queue is full.
    bool post(const Write& write) {
        if (!writes_.tryPush(write)) {
            return false;
        }
        applyWhileFree();
        return true;
    }

private:
    void applyQueued() {
        for (const Write* w = writes_.front(); w != nullptr; w = writes_.front()) {
            apply_(context_, *w);
            writes_.pop();
        }
    }
    // The read-modify-write orders a writer's queueing against a holder's release: either the
    // holder sees the write after releasing, or the writer sees the lock released.
    void applyWhileFree() {
        handshake_.fetch_add(1, std::memory_order_acq_rel);
        while (writes_.available() != 0 && mutex_.try_lock()) {
            applyQueued();
            mutex_.unlock();
            handshake_.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    std::mutex mutex_;
    SpscQueue<Write, Capacity> writes_; // consumed by the lock's holder
    std::atomic<unsigned> handshake_{0};
    Apply apply_;
    void* context_;
};

} // namespace orbivox
