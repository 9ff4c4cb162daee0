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
// The control bits of MXCSR (the low six bits are sticky exception flags that arithmetic sets).
unsigned controlBits() {
    return _mm_getcsr() & ~0x3Fu;
}

TEST(DenormalGuard, FlushesWhileAliveAndRestoresTheCallersState) {
    const unsigned before = controlBits();
    const float tiny = std::numeric_limits<float>::min(); // smallest normal float
    ASSERT_NE(halve(tiny), 0.0f);
    {
        DenormalGuard guard;
        EXPECT_EQ(controlBits() & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
        EXPECT_EQ(halve(tiny), 0.0f);
    }
    EXPECT_EQ(controlBits(), before);
    EXPECT_NE(halve(tiny), 0.0f);
}

TEST(DenormalGuard, ProcessBlockLeavesTheCallersStateAlone) {
    test::EngineRig rig(2, 8, kOutputFormat8chOct);
    const unsigned before = controlBits();
    rig.render(test::testSignals(2, 256), 256);
    EXPECT_EQ(controlBits(), before);
    // A caller that already flushes keeps flushing.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | DenormalGuard::kFlushBits);
    rig.render(test::testSignals(2, 256), 256);
    EXPECT_EQ(controlBits(), before | DenormalGuard::kFlushBits);
    _mm_setcsr(saved);
}
#else
TEST(DenormalGuard, NoControlRegisterOnThisProcessor) {
    GTEST_SKIP() << "no MXCSR";
}
#endif

} // namespace
} // namespace orbivox
