// The FIR bank against sixteen FilterClass objects: every lane's output equals doFilter's bit for
// bit, for both tap counts, from any history and position, through every dispatched target.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "filter_class.h"
#include "fir_bank.h"
#include "simd_targets.h"

namespace orbivox {
namespace {

constexpr int kLanes = FirBank::kLanes;

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Lanes {
    std::vector<std::unique_ptr<FilterClass>> current, previous;
};

// Filters with random taps and a random common history and position, mirrored into the bank.
Lanes randomLanes(FirBank& bank, int taps, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_int_distribution<int> position(0, taps - 1);
    const int pointer = position(rng);
    bank.reset(taps);
    bank.setPointer(pointer);
    Lanes lanes;
    std::vector<float> c(static_cast<size_t>(taps)), p(c.size()), h(c.size());
    for (int l = 0; l < kLanes; ++l) {
        for (int k = 0; k < taps; ++k) {
            c[k] = value(rng);
            p[k] = value(rng);
            h[k] = value(rng);
        }
        // Tiny and signed-zero products too, where the order of the sum shows.
        c[0] = l == 3 ? -0.0f : c[0];
        h[taps - 1] = l == 5 ? 1e-30f : h[taps - 1];
        lanes.current.push_back(std::make_unique<FilterClass>(taps));
        lanes.previous.push_back(std::make_unique<FilterClass>(taps));
        for (auto* f : {lanes.current.back().get(), lanes.previous.back().get()}) {
            f->setBuffer(h.data());
            f->setPointer(pointer);
        }
        lanes.current.back()->setCoeffs(c.data());
        lanes.previous.back()->setCoeffs(p.data());
        bank.setCoeffs(l, c.data());
        bank.setPreviousCoeffs(l, p.data());
        bank.setHistory(l, h.data());
    }
    return lanes;
}

TEST(FirBank, EveryLaneEqualsItsFilterOnEveryTarget) {
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        ASSERT_EQ(dispatchedSimdTarget(), target);
        for (int taps : {16, 32, 1, 5}) {
            SCOPED_TRACE(testing::Message() << simdTargetName(target) << ", " << taps << " taps");
            std::mt19937 rng(static_cast<uint32_t>(taps));
            FirBank bank;
            Lanes lanes = randomLanes(bank, taps, rng);
            std::uniform_real_distribution<float> value(-1.0f, 1.0f);
            for (int n = 0; n < 3 * taps + 7; ++n) {
                float in[kLanes], out[kLanes], prev[kLanes];
                for (float& x : in) {
                    x = value(rng);
                }
                bank.process(in, out);
                bank.processPrevious(prev);
                for (int l = 0; l < kLanes; ++l) {
                    ASSERT_TRUE(sameBits(out[l], lanes.current[l]->doFilter(in[l])))
                        << "lane " << l << " call " << n;
                    ASSERT_TRUE(sameBits(prev[l], lanes.previous[l]->doFilter(in[l]))) << "lane " << l;
                }
                ASSERT_EQ(bank.pointer(), lanes.current[0]->getPointer());
            }
            // Runs of any length continue the same filters, shorter and longer than the taps,
            // inside and at the edges of the frames summed side by side.
            for (int frames : {1, 7, 8, 9, taps - 1, taps, taps + 1, 2, FirBank::kRunFrames, 0, 17}) {
                std::vector<float> out(static_cast<size_t>(frames > 0 ? frames : 1) * kLanes);
                for (int n = 0; n < frames * kLanes; ++n) {
                    bank.runInput()[n] = n == 5 ? INFINITY : value(rng);
                }
                const std::vector<float> in(bank.runInput(), bank.runInput() + frames * kLanes);
                bank.processRun(frames, out.data());
                for (int n = 0; n < frames * kLanes; ++n) {
                    const float expected = lanes.current[n % kLanes]->doFilter(in[n]);
                    ASSERT_TRUE(sameBits(out[n], expected))
                        << "run of " << frames << ", frame " << n / kLanes;
                }
                ASSERT_EQ(bank.pointer(), lanes.current[0]->getPointer());
                // The previous coefficients read the histories of the run's last frame.
                float prev[kLanes];
                bank.processPrevious(prev);
                for (int l = 0; l < kLanes && frames > 0; ++l) {
                    const FilterClass& f = *lanes.current[l];
                    float expected = 0.0f;
                    for (int k = 0; k < taps; ++k) {
                        expected += lanes.previous[l]->getCoeffs()[k] *
                                    f.getBuffer()[(f.getPointer() + 1 + k) % taps];
                    }
                    ASSERT_TRUE(sameBits(prev[l], expected)) << "lane " << l;
                }
            }
            // The history reads back in the filter's own order.
            std::vector<float> h(static_cast<size_t>(taps));
            for (int l = 0; l < kLanes; ++l) {
                bank.copyHistory(l, h.data());
                EXPECT_EQ(0, std::memcmp(h.data(), lanes.current[l]->getBuffer(), h.size() * sizeof(float)));
            }
        }
    }
}

TEST(FirBank, OutOfRangeSettingsAreHeld) {
    FirBank bank;
    bank.reset(99);
    EXPECT_EQ(bank.taps(), FirBank::kMaxTaps);
    bank.reset(0);
    EXPECT_EQ(bank.taps(), 1);
    bank.reset(16);
    bank.setPointer(-1);
    EXPECT_EQ(bank.pointer(), 15);
    bank.setPointer(35);
    EXPECT_EQ(bank.pointer(), 3);
    const float one[FirBank::kMaxTaps] = {1.0f};
    bank.setCoeffs(-1, one); // ignored
    bank.setCoeffs(kLanes, one);
    float in[kLanes] = {}, out[kLanes];
    in[0] = 2.0f;
    bank.process(in, out);
    EXPECT_EQ(out[0], 0.0f); // a fresh bank has no taps set
}

} // namespace
} // namespace orbivox
