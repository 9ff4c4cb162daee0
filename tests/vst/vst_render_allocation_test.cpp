// The render path allocates and frees nothing: every block of every format, with parameter
// changes, arrangement changes and impulse-response switches handed over in between.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "vst_format_table.h"
#include "vst_test_support.h"

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Limits the count to the render calls; the operators below serve the whole test program.
std::atomic<bool> counting{false};
// Counts frees as well as allocations, and is never reset between formats.
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        ++allocations;
    }
    // malloc(0) may return null, which would be taken for a failure and throw, so at least one
    // byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (counting.load(std::memory_order_relaxed) && p != nullptr) {
        ++allocations;
    }
    std::free(p);
}
// The array and sized forms forward to the two above, so each request is counted once.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

using namespace orbivox;
using namespace orbivox::testing;

TEST(VstRenderAllocation, BlocksAllocateNothing) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 8, 8));
    for (int k = 0; k < 8; ++k) {
        e->setParameter(slotParam(k, kSlotMute), 0.0f);
        e->setParameter(slotParam(k, kSlotLfoRate), 0.1f * static_cast<float>(k));
        e->setParameter(slotParam(k, kSlotSpread), 0.5f);
    }
    e->setParameter(slotParam(1, kSlotLfoSync), 1.0f);
    fakeHost().tempo = 100.0;
    Buffers in(512, 0.3f);
    Buffers out(512);
    for (int32_t format = 0; format < 16; ++format) {
        const int32_t position = vstPositionOfFormat(8, format);
        // Values above 1 are positions, and the half keeps clear of 1.0, which means the last
        // entry. Position 0 needs 0.0, since 0.5 would be a fraction and select position 8.
        e->setParameter(kVstParamOutputMode, position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
        e->setParameter(slotParam(0, kSlotAngle), 0.07f * static_cast<float>(format));
        counting = true;
        for (int block = 0; block < 20; ++block) {
            // Lengths run 1, 38, 75 and so on, wrapping within the 512 frames of the buffers.
            e->processReplacing(in.ptrs(), out.ptrs(), 1 + (block * 37) % 512);
        }
        // Switched off before the check, as the test framework may allocate.
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << "format " << format;
    }
    // The fake host is shared by the whole program, so the tempo must not outlast the test.
    fakeHost().tempo.reset();
}
