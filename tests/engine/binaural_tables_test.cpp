/*
 * Checks the two binaural tables, the impulse responses and the ear delays, for each whole degree
 * from 0 to 360. The fixture fills fresh copies before every test and reads them through small
 * helpers, with ear 0 as the left and ear 1 as the right. Most checks state properties such as
 * range, symmetry and which ear is stronger, and a short list pins exact delays.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "binaural_tables.h"

namespace orbivox {
namespace {

class BinauralTables : public ::testing::Test {
protected:
    void SetUp() override {
        fillIrData(hrir.data());
        fillDelayData(itd.data());
    }
    // Sum of the squared taps of one ear's response, added up in double so that rounding does not
    // decide close comparisons.
    float energy(int degree, int ear) const {
        const float* row = hrirRow(hrir.data(), degree, ear);
        double sum = 0.0;
        for (int k = 0; k < kIrTaps; ++k) {
            sum += static_cast<double>(row[k]) * row[k];
        }
        return static_cast<float>(sum);
    }
    int32_t left(int degree) const { return itd[degree * 2]; }
    int32_t right(int degree) const { return itd[degree * 2 + 1]; }

    // Both tables start at -7, a value outside the ranges tested below, so an entry the fill
    // functions skip makes a range check fail.
    std::vector<float> hrir = std::vector<float>(kHrirTableSize, -7.0f);
    std::vector<int32_t> itd = std::vector<int32_t>(kItdTableSize, -7);
};

TEST_F(BinauralTables, Entry360RepeatsEntry0) {
    // An entry holds the left taps followed by the right taps, so 2 * kIrTaps values cover both
    // ears.
    for (int i = 0; i < 2 * kIrTaps; ++i) {
        EXPECT_EQ(hrir[360 * 2 * kIrTaps + i], hrir[i]) << i;
    }
    EXPECT_EQ(left(360), 9);
    EXPECT_EQ(right(360), 9);
}

TEST_F(BinauralTables, ImpulseResponsesAreFiniteAndWithinUnity) {
    for (float v : hrir) {
        ASSERT_FALSE(std::isnan(v));
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST_F(BinauralTables, NearerEarIsTheStrongerOne) {
    // Left half of the circle (counter-clockwise from the front): the left ear; right half: the right ear.
    for (int a = 5; a <= 175; ++a) {
        EXPECT_GT(energy(a, 0), energy(a, 1)) << a;
    }
    for (int a = 185; a <= 355; ++a) {
        EXPECT_GT(energy(a, 1), energy(a, 0)) << a;
    }
    // The two crossovers lie near the front and the back.
    int crossings = 0;
    // At a = 359 the comparison reads entry 360, the copy of entry 0, which closes the circle.
    // Equal energies count as not left.
    for (int a = 0; a < 360; ++a) {
        const bool leftNow = energy(a, 0) > energy(a, 1);
        const bool leftNext = energy(a + 1, 0) > energy(a + 1, 1);
        if (leftNow != leftNext) {
            ++crossings;
            const int at = a + 1;
            EXPECT_TRUE(at <= 5 || at >= 355 || (at >= 175 && at <= 185)) << at;
        }
    }
    EXPECT_EQ(crossings, 2);
    EXPECT_GT(energy(90, 0), energy(90, 1));
    EXPECT_GT(energy(270, 1), energy(270, 0));
}

TEST_F(BinauralTables, FirstTapIsTheLargestForMostResponses) {
    int rows = 0;
    int firstLargest = 0;
    for (int a = 0; a < kIrEntries; ++a) {
        for (int ear = 0; ear < 2; ++ear) {
            const float* row = hrirRow(hrir.data(), a, ear);
            int largest = 0;
            for (int k = 1; k < kIrTaps; ++k) {
                // The strict comparison keeps the earlier tap on a tie, so a tie with tap 0 counts
                // for tap 0.
                if (std::fabs(row[k]) > std::fabs(row[largest])) {
                    largest = k;
                }
            }
            ++rows;
            firstLargest += largest == 0;
        }
    }
    EXPECT_GT(firstLargest, rows * 9 / 10);
}

TEST_F(BinauralTables, DelaysFollowTheHeadGeometry) {
    for (int a = 0; a <= 360; ++a) {
        EXPECT_GE(left(a), 0);
        EXPECT_LE(left(a), kMaxItdDelay);
        EXPECT_GE(right(a), 0);
        EXPECT_LE(right(a), kMaxItdDelay);
        // Mirroring the source left to right swaps the ears: left(3) and right(357) are both 8.
        EXPECT_EQ(left(a), right(360 - a)) << a;
        EXPECT_GE(left(a) + right(a), 18) << a;
        EXPECT_LE(left(a) + right(a), 27) << a;
        if (a <= 180) {
            EXPECT_LE(left(a), right(a)) << a;
        } else {
            EXPECT_GE(left(a), right(a)) << a;
        }
        // The left delay is zero from 63 to 107 degrees, and the mirrored window for the right ear
        // is 360 - 107 = 253 to 360 - 63 = 297.
        EXPECT_EQ(left(a) == 0, a >= 63 && a <= 107) << a;
        EXPECT_EQ(right(a) == 0, a >= 253 && a <= 297) << a;
    }
}

TEST_F(BinauralTables, DelayEntriesAtRunBoundaries) {
    struct Case {
        int degree;
        int32_t left, right;
    };
    // Several entries sit on either side of a change: 2 degrees still has 9 and 9, 3 degrees has 8
    // and 10. Degrees 62 and 298 border the zero windows.
    const Case cases[] = {{0, 9, 9},    {2, 9, 9},    {3, 8, 10},   {53, 1, 19},  {62, 1, 23},
                          {90, 0, 27},  {123, 1, 21}, {127, 3, 21}, {142, 5, 19}, {180, 11, 11},
                          {218, 19, 5}, {233, 21, 3}, {237, 21, 1}, {270, 27, 0}, {282, 26, 0},
                          {298, 23, 1}, {307, 19, 1}, {357, 10, 8}, {358, 9, 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(left(c.degree), c.left) << c.degree;
        EXPECT_EQ(right(c.degree), c.right) << c.degree;
    }
}

TEST_F(BinauralTables, SecondFillChangesNothing) {
    const auto hrirBefore = hrir;
    const auto itdBefore = itd;
    // Filling must overwrite and not accumulate, since EarPath in binaural_render_test.cpp fills
    // its shared table again and again.
    fillIrData(hrir.data());
    fillDelayData(itd.data());
    EXPECT_EQ(hrir, hrirBefore);
    EXPECT_EQ(itd, itdBefore);
}

} // namespace
} // namespace orbivox
