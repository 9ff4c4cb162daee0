#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "sine_cosine_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "sine_cosine_lanes.h"
#include "sine_cosine_lanes_inl.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Returns whether every lane's angle lies in [0, kSineCosineLanesMaxAngle] (none is NaN).
bool SineCosineInLanes(const float* theta, float* c, float* s) {
    const hn::CappedTag<double, kSineCosineLanes> dd;
    const hn::Rebind<float, decltype(dd)> df;
    bool inRange = true;
    for (size_t l = 0; l < kSineCosineLanes; l += hn::Lanes(dd)) {
        const auto angle = hn::LoadU(df, theta + l);
        inRange = inRange && hn::AllTrue(df, hn::And(hn::Ge(angle, hn::Zero(df)),
                                                     hn::Le(angle, hn::Set(df, kSineCosineLanesMaxAngle))));
        hn::Vec<decltype(df)> cosine;
        hn::Vec<decltype(df)> sine;
        SineCosineVectors(dd, angle, cosine, sine);
        hn::StoreU(sine, df, s + l);
        hn::StoreU(cosine, df, c + l);
    }
    return inRange;
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>

namespace orbivox {

HWY_EXPORT(SineCosineInLanes);

namespace {

// Fewer lanes than eight, or some angle out of range: the lanes on a copy, then the library.
[[gnu::noinline]] void partOrOutside(const float* theta, float* c, float* s, uint32_t count) {
    alignas(32) float in[kSineCosineLanes] = {};
    alignas(32) float cosines[kSineCosineLanes];
    alignas(32) float sines[kSineCosineLanes];
    for (uint32_t l = 0; l < count; ++l) {
        in[l] = theta[l];
    }
    HWY_DYNAMIC_DISPATCH(SineCosineInLanes)(in, cosines, sines);
    for (uint32_t l = 0; l < count; ++l) {
        const bool inRange = theta[l] >= 0.0f && theta[l] <= kSineCosineLanesMaxAngle;
        c[l] = inRange ? cosines[l] : std::cos(theta[l]);
        s[l] = inRange ? sines[l] : std::sin(theta[l]);
    }
}

} // namespace

void sineCosineInLanes(const float* theta, float* c, float* s, uint32_t count) {
    if (count >= kSineCosineLanes && HWY_DYNAMIC_DISPATCH(SineCosineInLanes)(theta, c, s)) {
        return;
    }
    partOrOutside(theta, c, s, count < kSineCosineLanes ? count : kSineCosineLanes);
}

void sineCosine(float theta, float& c, float& s) {
    sineCosineInLanes(&theta, &c, &s, 1);
}

} // namespace orbivox
#endif // HWY_ONCE
