/*
 * Tests the FIR filter's ring buffer by comparing it sample by sample with a plain reference loop,
 * with known impulse responses and with second filters fed the same stream. Most comparisons are
 * exact, so a faster filter step must round just as the plain loop does. Random values come from
 * generators with fixed seeds, which makes each run repeat the same numbers. Further tests copy a
 * filter in mid-stream, step two filters in one call and set the history and position directly.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter_class.h"

namespace orbivox {
namespace {

// The filter step exactly as stated: one comparison-free loop over k with a modulo address.
struct LiteralFilter {
    // unityTap must be below n, as it indexes the coefficients unchecked.
    explicit LiteralFilter(int n, int unityTap) : buffer(n, 0.0f), coeffs(n, 0.0f), length(n) {
        coeffs[unityTap] = 1.0f;
    }
    // The newest input sits at the pointer and older ones follow at rising addresses. With length
    // 4 and pointer 3, k = 0 reads slot 3, the current input, and k = 1 reads slot 0, the one
    // before. Summing from k = 0 upwards is part of the reference, since another order may round
    // differently.
    float doFilter(float input) {
        buffer[pointer] = input;
        float y = 0.0f;
        for (int k = 0; k < length; ++k) {
            y = y + coeffs[k] * buffer[(pointer + k) % length];
        }
        pointer = pointer - 1;
        // The pointer moves down so that the next input lands just before the current one; from 0
        // it goes to length - 1.
        if (pointer < 0) {
            pointer += length;
        }
        return y;
    }
    std::vector<float> buffer, coeffs;
    int length;
    int pointer = 0;
};

std::vector<float> randomValues(std::mt19937& rng, size_t n) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

TEST(FilterClass, NewFilterStartsAsPassThroughOrOneSampleDelay) {
    FilterClass au(16);
    FilterClass vst(32, 1);
    const float inputs[] = {0.25f, -1.5f, 3.0f, 0.125f};
    // An empty history makes the delayed filter's first output 0.
    float previous = 0.0f;
    for (float x : inputs) {
        EXPECT_EQ(au.doFilter(x), x);
        EXPECT_EQ(vst.doFilter(x), previous);
        previous = x;
    }
}

TEST(FilterClass, ImpulseReturnsTheCoefficientsThenZeros) {
    std::mt19937 rng(1);
    for (int length : {1, 2, 16, 32}) {
        FilterClass f(length);
        const auto c = randomValues(rng, length);
        f.setCoeffs(c.data());
        // The second half of the run checks that the impulse drops out of the history after
        // `length` calls and does not come round again.
        for (int n = 0; n < 2 * length; ++n) {
            const float y = f.doFilter(n == 0 ? 1.0f : 0.0f);
            EXPECT_EQ(y, n < length ? c[n] : 0.0f) << "length " << length << " n " << n;
        }
    }
}

TEST(FilterClass, PointerReturnsAfterLengthCalls) {
    FilterClass f(16);
    f.doFilter(1.0f);
    const int start = f.getPointer();
    // The first input is written at slot 0, then the pointer wraps from 0 to 15.
    EXPECT_EQ(start, 15);
    for (int n = 0; n < 16; ++n) {
        f.doFilter(0.5f);
    }
    EXPECT_EQ(f.getPointer(), start);
}

TEST(FilterClass, MatchesTheLiteralLoopBitForBit) {
    std::mt19937 rng(7);
    // Lengths 1, 3 and 33 cover a single tap and sizes that are not a multiple of four or sixteen.
    for (int length : {1, 2, 3, 16, 32, 33}) {
        for (int unityTap : {0, 1}) {
            // Length 1 has no tap 1 to set.
            if (unityTap >= length) {
                continue;
            }
            FilterClass fast(length, unityTap);
            LiteralFilter literal(length, unityTap);
            const auto input = randomValues(rng, 300);
            for (size_t n = 0; n < input.size(); ++n) {
                if (n == 100) { // new coefficients mid-stream, history kept
                    const auto c = randomValues(rng, length);
                    fast.setCoeffs(c.data());
                    literal.coeffs = c;
                }
                ASSERT_EQ(fast.doFilter(input[n]), literal.doFilter(input[n])) << length << " " << n;
            }
        }
    }
}

TEST(FilterClass, PairStepEqualsTwoSingleSteps) {
    std::mt19937 rng(9);
    for (int length : {16, 32}) {
        FilterClass a(length), b(length), refA(length), refB(length);
        const auto ca = randomValues(rng, length);
        const auto cb = randomValues(rng, length);
        for (FilterClass* f : {&a, &refA}) {
            f->setCoeffs(ca.data());
        }
        for (FilterClass* f : {&b, &refB}) {
            f->setCoeffs(cb.data());
        }
        const auto input = randomValues(rng, 200);
        for (size_t n = 0; n < input.size(); ++n) {
            // After 50 steps both pointers stand at 14 for either length; the extra step takes b
            // to 13, and the two stay one slot apart for the rest of the stream.
            if (n == 50) { // positions apart: each filter still steps on its own history
                b.doFilter(0.5f);
                refB.doFilter(0.5f);
            }
            float ya = 0.0f, yb = 0.0f;
            const float inputB = 0.5f * input[n] - 0.25f; // each ear gets its own input
            FilterClass::doFilterPair(a, b, input[n], inputB, ya, yb);
            ASSERT_EQ(ya, refA.doFilter(input[n])) << n;
            ASSERT_EQ(yb, refB.doFilter(inputB)) << n;
            ASSERT_EQ(a.getPointer(), refA.getPointer());
            ASSERT_EQ(b.getPointer(), refB.getPointer());
        }
    }
}

TEST(FilterClass, CopyContinuesTheSameStream) {
    std::mt19937 rng(3);
    const auto a = randomValues(rng, 16);
    const auto b = randomValues(rng, 16);
    const auto input = randomValues(rng, 80);

    FilterClass source(16);
    source.setCoeffs(a.data());
    // 21 inputs are more than the 16 slots, so the copy is taken after the ring has wrapped, with
    // the pointer at 11.
    for (int n = 0; n < 21; ++n) {
        source.doFilter(input[n]);
    }
    FilterClass same(16);
    FilterClass other(16);
    source.copyFilter(&same);
    source.copyFilter(&other);
    // New coefficients in one copy must not reach the source or the other copy, which go on with
    // the old ones.
    other.setCoeffs(b.data());
    EXPECT_EQ(same.getPointer(), source.getPointer());

    // Reference: a filter with b's coefficients fed the whole stream from the start.
    FilterClass referenceB(16);
    // The history holds inputs, not outputs, so it does not depend on the coefficients in use
    // while it was filled. That is why this filter can stand in for a copy that changed
    // coefficients at sample 21.
    referenceB.setCoeffs(b.data());
    for (int n = 0; n < 21; ++n) {
        referenceB.doFilter(input[n]);
    }
    for (int n = 21; n < 80; ++n) {
        const float y = source.doFilter(input[n]);
        EXPECT_EQ(same.doFilter(input[n]), y) << n;
        EXPECT_EQ(other.doFilter(input[n]), referenceB.doFilter(input[n])) << n;
    }
}

// The target keeps its own length of 8 and takes over the shorter filter's contents. The input of
// 1 is found in slot 0 because it was written there before the pointer moved on.
TEST(FilterClass, CopyIntoALongerTargetStaysInBounds) {
    FilterClass source(4);
    FilterClass target(8);
    source.doFilter(1.0f);
    source.copyFilter(&target);
    EXPECT_EQ(target.getLength(), 8);
    EXPECT_EQ(target.getPointer(), source.getPointer());
    EXPECT_EQ(target.getCoeffs()[0], 1.0f);
    EXPECT_EQ(target.getBuffer()[0], 1.0f);
}

TEST(FilterClass, BufferPointerAndZeroing) {
    FilterClass f(4);
    const float c[] = {1.0f, 2.0f, 4.0f, 8.0f};
    const float history[] = {0.0f, 1.0f, 0.0f, 0.0f};
    f.setCoeffs(c);
    f.setBuffer(history);
    f.setPointer(0);
    // The input of one call ago sits at pointer + 1.
    EXPECT_EQ(f.doFilter(0.0f), 2.0f);
    EXPECT_EQ(f.getLength(), 4);
    f.zeroBuffer();
    // The call above had moved the pointer to 3, so zeroing resets the position as well as the
    // history; the coefficients stay.
    EXPECT_EQ(f.getPointer(), 0);
    EXPECT_EQ(f.doFilter(0.0f), 0.0f);
    EXPECT_EQ(f.getCoeffs()[3], 8.0f);
}

} // namespace
} // namespace orbivox
