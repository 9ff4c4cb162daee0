// The cosine and sine lanes against std::cos / std::sin of the same float: within one ulp (and
// the nearest float to the true value) over a sample of every binade of [0, 2 pi] and the points
// where the quadrants meet, the same bits on every dispatched target, the library itself outside
// the range, and only the lanes asked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "denormal_guard.h"
#include "engine_test_support.h"
#include "simd_targets.h"
#include "sine_cosine_lanes.h"

namespace orbivox {
namespace {

uint32_t bitsOf(float x) {
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float floatOf(uint32_t b) {
    float x = 0.0f;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

bool sameFloat(float a, float b) {
    return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

// 0, tiny angles, the floats around every multiple of pi/4 and those below 2 pi's float.
std::vector<float> specialAngles() {
    std::vector<float> angles = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 1e-40f,
                                 std::numeric_limits<float>::min(),
                                 1e-30f,
                                 1e-7f,
                                 2.4e-4f};
    for (int m = 1; m <= 8; ++m) {
        const float near = static_cast<float>(m * 0.78539816339744831);
        for (int step = -3; step <= 3; ++step) {
            const float x = floatOf(bitsOf(near) + static_cast<uint32_t>(step));
            if (x <= kSineCosineLanesMaxAngle) {
                angles.push_back(x);
            }
        }
    }
    return angles;
}

// Every 1021st float from 0 to 2 pi (the same count in every binade), and the special angles.
std::vector<float> sampleAngles() {
    std::vector<float> angles;
    const uint32_t top = bitsOf(kSineCosineLanesMaxAngle);
    for (uint32_t b = 0; b <= top; b += 1021) {
        angles.push_back(floatOf(b));
    }
    const std::vector<float> special = specialAngles();
    angles.insert(angles.end(), special.begin(), special.end());
    return angles;
}

struct Results {
    std::vector<float> c, s;
};

Results throughLanes(const std::vector<float>& angles) {
    Results r{std::vector<float>(angles.size()), std::vector<float>(angles.size())};
    for (size_t i = 0; i < angles.size(); i += kSineCosineLanes) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kSineCosineLanes, angles.size() - i));
        sineCosineInLanes(angles.data() + i, r.c.data() + i, r.s.data() + i, n);
    }
    return r;
}

// Signs as the library's (cosines and sines near zero included), then within one ulp of it.
void expectWithinOneUlpOfTheLibrary(const std::vector<float>& angles, const Results& r) {
    int64_t worst = 0;
    for (size_t i = 0; i < angles.size(); ++i) {
        const float c = std::cos(angles[i]);
        const float s = std::sin(angles[i]);
        ASSERT_EQ(std::signbit(r.c[i]), std::signbit(c)) << angles[i];
        ASSERT_EQ(std::signbit(r.s[i]), std::signbit(s)) << angles[i];
        const int64_t d = std::max(test::ulpDistance(r.c[i], c), test::ulpDistance(r.s[i], s));
        EXPECT_LE(d, 1) << "angle " << angles[i];
        worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1);
}

void expectSameBits(const Results& a, const Results& b) {
    ASSERT_EQ(a.c.size(), b.c.size());
    EXPECT_EQ(0, std::memcmp(a.c.data(), b.c.data(), a.c.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.s.data(), b.s.data(), a.s.size() * sizeof(float)));
}

TEST(SineCosineLanes, WithinOneUlpOfTheLibraryAndTheSameOnEveryTarget) {
    const std::vector<float> angles = sampleAngles();
    Results first;
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        ASSERT_EQ(dispatchedSimdTarget(), target);
        SCOPED_TRACE(simdTargetName(target));
        const Results r = throughLanes(angles);
        expectWithinOneUlpOfTheLibrary(angles, r);
        // Every result is the float nearest the true value, which the library's double cosine
        // and sine rounded to float give; the float library's differ in about 0.07%.
        for (size_t i = 0; i < angles.size(); ++i) {
            const double x = angles[i];
            EXPECT_TRUE(sameFloat(r.c[i], static_cast<float>(std::cos(x)))) << "angle " << angles[i];
            EXPECT_TRUE(sameFloat(r.s[i], static_cast<float>(std::sin(x)))) << "angle " << angles[i];
        }
        if (first.c.empty()) {
            first = r;
        } else {
            expectSameBits(first, r);
        }
    }
}

// The render thread flushes denormals: the lanes then keep to the library there as well.
TEST(SineCosineLanes, WithDenormalsFlushedAsTheLibrary) {
    const std::vector<float> angles = specialAngles();
    Results first;
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        SCOPED_TRACE(simdTargetName(target));
        DenormalGuard flush;
        const Results r = throughLanes(angles);
        expectWithinOneUlpOfTheLibrary(angles, r);
        if (first.c.empty()) {
            first = r;
        } else {
            expectSameBits(first, r);
        }
    }
}

// Out of range lanes, alone or among lanes in range, give exactly what the library gives.
TEST(SineCosineLanes, AnglesOutsideTheRangeComeFromTheLibrary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float outside[] = {-std::numeric_limits<float>::denorm_min(),
                             -0.1f,
                             -3.14159274f,
                             std::nextafter(kSineCosineLanesMaxAngle, inf),
                             7.0f,
                             100.0f,
                             1e6f,
                             1e30f,
                             inf,
                             -inf,
                             nan,
                             -nan};
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        SCOPED_TRACE(simdTargetName(target));
        for (float x : outside) {
            // Lane 3 out of range, the others in range.
            float theta[kSineCosineLanes] = {0.5f, 1.5f, 2.5f, x, 3.5f, 4.5f, 5.5f, 6.0f};
            float c[kSineCosineLanes], s[kSineCosineLanes];
            sineCosineInLanes(theta, c, s, kSineCosineLanes);
            EXPECT_TRUE(sameFloat(c[3], std::cos(x))) << x;
            EXPECT_TRUE(sameFloat(s[3], std::sin(x))) << x;
            for (uint32_t l = 0; l < kSineCosineLanes; ++l) {
                float cl = 0.0f, sl = 0.0f;
                sineCosine(theta[l], cl, sl);
                EXPECT_TRUE(sameFloat(c[l], cl) && sameFloat(s[l], sl)) << "lane " << l << " " << x;
            }
        }
    }
}

// count lanes are written, each the scalar result of its angle, and no other.
TEST(SineCosineLanes, WritesTheCountOfLanesAskedFor) {
    const float theta[kSineCosineLanes] = {0.1f, 0.9f, 1.7f, 2.6f, 3.3f, 4.2f, 5.1f, 6.2f};
    for (uint32_t count = 0; count <= kSineCosineLanes; ++count) {
        float c[kSineCosineLanes], s[kSineCosineLanes];
        std::fill(std::begin(c), std::end(c), test::kGarbage);
        std::fill(std::begin(s), std::end(s), test::kGarbage);
        sineCosineInLanes(theta, c, s, count);
        for (uint32_t l = 0; l < kSineCosineLanes; ++l) {
            float cl = test::kGarbage, sl = test::kGarbage;
            if (l < count) {
                sineCosine(theta[l], cl, sl);
            }
            EXPECT_TRUE(sameFloat(c[l], cl) && sameFloat(s[l], sl)) << "count " << count << " lane " << l;
        }
    }
}

} // namespace
} // namespace orbivox
