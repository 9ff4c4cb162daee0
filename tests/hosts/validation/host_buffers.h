// What a test host keeps for its calls: one input and one output buffer per channel of the eight
// the effects take, and threads that are stopped and joined on every way out of a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace orbivox::validation {

struct ChannelBuffers {
    static constexpr int32_t kChannels = 8;

    explicit ChannelBuffers(int32_t frames) {
        for (int32_t c = 0; c < kChannels; ++c) {
            in[c].assign(static_cast<size_t>(frames), 0.0f);
            out[c].assign(static_cast<size_t>(frames), 0.0f);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }

    std::vector<float> in[kChannels], out[kChannels];
    float* inPtr[kChannels];
    float* outPtr[kChannels];
};

// Threads that run until stop is set; the destructor sets it and joins them.
class StoppableThreads {
public:
    StoppableThreads() = default;
    ~StoppableThreads() { join(); }
    StoppableThreads(const StoppableThreads&) = delete;
    StoppableThreads& operator=(const StoppableThreads&) = delete;

    template <typename F> void start(F&& body) { threads.emplace_back(std::forward<F>(body)); }
    bool stopping() const { return stop.load(); }
    void join() {
        stop = true;
        for (auto& t : threads)
            t.join();
        threads.clear();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

} // namespace orbivox::validation
