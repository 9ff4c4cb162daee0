// The binaural and LFE families allocate and free nothing, through rotation, impulse-response
// switches and blends alike: global allocation is counted around the render calls.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine_test_support.h"

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Totals for the whole process that only grow, so a test takes a snapshot and compares it later.
// Both are constant-initialised, which lets operator new run from static initialisers before main.
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would turn a legal empty request into bad_alloc, so one
    // byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    // Deleting null frees nothing, so it is not counted.
    if (p != nullptr) {
        releases.fetch_add(1, std::memory_order_relaxed);
    }
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    // The sized and array forms all end in the plain delete, so a release is counted once
    // whichever form the compiler picks.
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace orbivox {
namespace {

TEST(RenderAllocation, RotatingBinauralAndLfeLayoutsAllocateNothing) {
    for (uint32_t format : {kOutputFormatBinaural, kOutputFormat51Itu, kOutputFormat71Itu}) {
        test::EngineRig rig(8, 8, format);
        for (int i = 0; i < kMaxSources; ++i) {
            rig.params.sources[i].lfoRate = 2.0f;
            // Odd sources turn the other way, so that both directions of rotation are rendered.
            rig.params.sources[i].clockwise = (i % 2) == 1;
        }
        rig.params.afterAcquire = [](SpatialEngine& e) { e.dcBlocker = true; };
        rig.apply();
        const test::Rows in = test::testSignals(8, 2048);
        std::vector<const float*> inputs;
        for (const auto& row : in) {
            inputs.push_back(row.data());
        }
        test::Rows out(8, std::vector<float>(2048));
        std::vector<float*> outputs;
        for (auto& row : out) {
            outputs.push_back(row.data());
        }
        // Building the rig, the signals and the pointer lists allocates, so the snapshots come
        // after all of that and the measured loop holds nothing but processBlock.
        const int32_t irBefore = rig.engine->currentIr[0];
        const long allocated = allocations.load();
        const long released = releases.load();
        for (int block = 0; block < 20; ++block) {
            rig.engine->processBlock(inputs.data(), outputs.data(), 2048);
        }
        EXPECT_EQ(allocations.load(), allocated) << format;
        EXPECT_EQ(releases.load(), released) << format;
        if (format == kOutputFormatBinaural) {
            // Without this check the counts could match simply because no source ever changed its
            // impulse response.
            EXPECT_NE(rig.engine->currentIr[0], irBefore); // the sources did switch
        }
    }
}

} // namespace
} // namespace orbivox
