/*
 * Tests a circular delay line by comparing it with known input sequences and with LiteralDelay, a
 * slow model that spells out the same step. Both write the input at the pointer, read the output
 * from an earlier call, then move the pointer. The remaining tests cover what survives a copy, a
 * change of length or a clearing of the buffer, since delay, position and history are separate
 * pieces of state.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "delay_class.h"

namespace orbivox {
namespace {

// The delay step exactly as stated: every position compared with the delay.
struct LiteralDelay {
    explicit LiteralDelay(int n) : buffer(n, 0.0f), length(n) {}
    float doDelay(float input) {
        buffer[pointer] = input;
        float output = 0.0f;
        // A delay below 0 or at least length matches no k, so the output stays 0. This is the rule
        // for out-of-range delays that the real class is held to.
        for (int k = 0; k < length; ++k) {
            if (k == delay) {
                output = buffer[(pointer + k) % length];
            }
        }
        // The pointer walks downwards, so the input of k calls ago sits k places above it. With
        // length 32, the first input goes to index 0 and the second to 31, where (31 + 1) % 32
        // finds the first again.
        pointer = pointer - 1;
        if (pointer < 0) {
            pointer += length;
        }
        return output;
    }
    std::vector<float> buffer;
    int length;
    int delay = 0;
    int pointer = 0;
};

TEST(DelayClass, ReturnsTheInputOfDelayCallsAgo) {
    for (int d : {0, 1, 9, 27, 31}) {
        DelayClass line(32);
        line.setDelay(d);
        EXPECT_EQ(line.getDelay(), d);
        for (int n = 0; n < 100; ++n) {
            const float y = line.doDelay(static_cast<float>(n + 1));
            EXPECT_EQ(y, n < d ? 0.0f : static_cast<float>(n + 1 - d)) << "delay " << d << " n " << n;
        }
    }
}

TEST(DelayClass, DelayOutsideTheLineGivesSilence) {
    for (int d : {32, 33, -1, -100}) {
        DelayClass line(32);
        line.setDelay(d);
        for (int n = 0; n < 70; ++n) {
            EXPECT_EQ(line.doDelay(1.0f + n), 0.0f) << d;
        }
    }
}

TEST(DelayClass, MatchesTheLiteralComparisonLoop) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // The range reaches past both ends of each tested length, so valid and silent delays alternate
    // while the history carries on.
    std::uniform_int_distribution<int> delay(-3, 36);
    for (int length : {1, 2, 32}) {
        DelayClass fast(length);
        LiteralDelay literal(length);
        for (int n = 0; n < 500; ++n) {
            if (n % 37 == 0) {
                const int d = delay(rng);
                fast.setDelay(d);
                literal.delay = d;
            }
            const float x = value(rng);
            ASSERT_EQ(fast.doDelay(x), literal.doDelay(x)) << length << " " << n;
        }
    }
}

TEST(DelayClass, PointerReturnsAfterLengthCalls) {
    DelayClass line(32);
    line.doDelay(0.0f);
    const int start = line.getPointer();
    for (int n = 0; n < 32; ++n) {
        line.doDelay(1.0f);
    }
    EXPECT_EQ(line.getPointer(), start);
}

TEST(DelayClass, CopyIntoAnotherLengthTakesLengthDelayHistoryAndPosition) {
    DelayClass source(32);
    source.setDelay(5);
    // Forty calls wrap the 32-sample line and leave the pointer eight steps from where it began,
    // so a copy that forgot the position would show.
    for (int n = 0; n < 40; ++n) {
        source.doDelay(static_cast<float>(n));
    }
    for (int targetLength : {8, 32, 64}) {
        DelayClass target(targetLength);
        target.setDelay(1);
        source.copyDelay(&target);
        EXPECT_EQ(target.getLength(), 32);
        EXPECT_EQ(target.getDelay(), 5);
        EXPECT_EQ(target.getPointer(), source.getPointer());
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(target.getBuffer()[i], source.getBuffer()[i]);
        }
    }
    DelayClass target(32);
    source.copyDelay(&target);
    for (int n = 40; n < 80; ++n) {
        EXPECT_EQ(target.doDelay(static_cast<float>(n)), source.doDelay(static_cast<float>(n)));
    }
}

TEST(DelayClass, LengthChangesKeepDelayAndPosition) {
    DelayClass line(32);
    line.setDelay(3);
    line.setPointer(2);
    line.resetLength(4);
    EXPECT_EQ(line.getLength(), 4);
    EXPECT_EQ(line.getDelay(), 3);
    EXPECT_EQ(line.getPointer(), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line.getBuffer()[i], 0.0f);
    }
    const float history[] = {1.0f, 2.0f, 3.0f, 4.0f};
    line.setBuffer(history);
    line.setDelay(1);
    // pointer 2: one call ago sits at index 3.
    EXPECT_EQ(line.doDelay(9.0f), 4.0f);
    line.zeroBuffer();
    // Clearing keeps the position: the call above moved it from 2 to 1. The next read, at 1 + 1 =
    // 2, would return the 9 written there if the buffer had not been zeroed.
    EXPECT_EQ(line.getPointer(), 1);
    EXPECT_EQ(line.doDelay(0.0f), 0.0f);
    line.init(8);
    EXPECT_EQ(line.getLength(), 8);
}

} // namespace
} // namespace orbivox
