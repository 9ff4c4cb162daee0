#include <gtest/gtest.h>

#include <limits>

#include "denormal_guard.h"
#include "engine_test_support.h"

namespace orbivox {
namespace {

// Kept out of constant folding, so the multiplication happens at run time.
float halve(float x) {
    volatile float v = x;
    return v * 0.5f;
}

#if defined(ORBIVOX_HAS_MXCSR)
TEST(DenormalGuard, FlushesWhileAliveAndRestoresTheCallersState) {
    const unsigned before = _mm_getcsr();
    const float tiny = std::numeric_limits<float>::min(); // smallest normal float
    ASSERT_NE(halve(tiny), 0.0f);
    {
        DenormalGuard guard;
        EXPECT_EQ(_mm_getcsr() & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
        EXPECT_EQ(halve(tiny), 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_NE(halve(tiny), 0.0f);
}

TEST(DenormalGuard, ProcessBlockLeavesTheCallersStateAlone) {
    test::EngineRig rig(2, 8, kOutputFormat8chOct);
    const unsigned before = _mm_getcsr();
    rig.render(test::testSignals(2, 256), 256);
    EXPECT_EQ(_mm_getcsr(), before);
    // A caller that already flushes keeps flushing.
    _mm_setcsr(before | DenormalGuard::kFlushBits);
    rig.render(test::testSignals(2, 256), 256);
    EXPECT_EQ(_mm_getcsr(), before | DenormalGuard::kFlushBits);
    _mm_setcsr(before);
}
#else
TEST(DenormalGuard, NoControlRegisterOnThisProcessor) {
    GTEST_SKIP() << "no MXCSR";
}
#endif

} // namespace
} // namespace orbivox
