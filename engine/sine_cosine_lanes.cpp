#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "sine_cosine_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "sine_cosine_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// (-1)^j / (2j + 3)!: the series of sin(r) / r - 1 in r^2, divided by r^2.
constexpr double kSineSeries[] = {
    -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,          1.0 / 362880.0,
    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
// (-1)^j / (2j + 4)!: the series of (cos(r) - 1 + r^2 / 2) in r^2, divided by r^4.
constexpr double kCosineSeries[] = {
    1.0 / 24.0,        -1.0 / 720.0,         1.0 / 40320.0,         -1.0 / 3628800.0,
    1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0};

// Returns whether every lane's angle lies in [0, kSineCosineLanesMaxAngle] (none is NaN).
bool SineCosineInLanes(const float* theta, float* c, float* s) {
    const hn::CappedTag<double, kSineCosineLanes> dd;
    const hn::RebindToUnsigned<decltype(dd)> du;
    const hn::Rebind<float, decltype(dd)> df;
    // pi / 2 = piHalfHi + piHalfLo, piHalfHi of 33 significant bits so that k piHalfHi is exact.
    const auto piHalfHi = hn::Set(dd, 0x1.921fb544p+0);
    const auto piHalfLo = hn::Set(dd, 0x1.0b4611a626331p-34);
    const auto twoOverPi = hn::Set(dd, 0.63661977236758134);
    // Adding 1.5 * 2^52 rounds to the nearest integer k, which then stands in the low bits.
    const auto round = hn::Set(dd, 6755399441055744.0);
    const auto one = hn::Set(dd, 1.0);
    const auto half = hn::Set(dd, 0.5);
    bool inRange = true;
    for (size_t l = 0; l < kSineCosineLanes; l += hn::Lanes(dd)) {
        const auto angle = hn::LoadU(df, theta + l);
        inRange = inRange && hn::AllTrue(df, hn::And(hn::Ge(angle, hn::Zero(df)),
                                                     hn::Le(angle, hn::Set(df, kSineCosineLanesMaxAngle))));
        const auto x = hn::PromoteTo(dd, angle);
        const auto shifted = hn::Add(hn::Mul(x, twoOverPi), round);
        const auto k = hn::Sub(shifted, round);
        // x - k piHalfHi is exact: both lie within a factor of two of each other (or k is 0).
        const auto r = hn::Sub(hn::Sub(x, hn::Mul(k, piHalfHi)), hn::Mul(k, piHalfLo));
        // The series in t = r^2 by Estrin's scheme, the powers of t shared.
        const auto t = hn::Mul(r, r);
        const auto t2 = hn::Mul(t, t);
        const auto t4 = hn::Mul(t2, t2);
        auto pair = [&](const auto& a, size_t j) {
            return hn::Add(hn::Set(dd, a[j]), hn::Mul(hn::Set(dd, a[j + 1]), t));
        };
        const auto sinSeries =
            hn::Add(hn::Add(pair(kSineSeries, 0), hn::Mul(t2, pair(kSineSeries, 2))),
                    hn::Mul(t4, hn::Add(pair(kSineSeries, 4), hn::Mul(t2, pair(kSineSeries, 6)))));
        const auto cosSeries =
            hn::Add(hn::Add(pair(kCosineSeries, 0), hn::Mul(t2, pair(kCosineSeries, 2))),
                    hn::Mul(t4, hn::Add(pair(kCosineSeries, 4), hn::Mul(t2, hn::Set(dd, kCosineSeries[6])))));
        const auto sinR = hn::Add(r, hn::Mul(hn::Mul(r, t), sinSeries));
        const auto cosR = hn::Add(hn::Sub(one, hn::Mul(half, t)), hn::Mul(t2, cosSeries));
        // Quadrant k: sin x = sin r, cos r, -sin r, -cos r for k mod 4 = 0 to 3; cos x one quadrant on.
        const auto q = hn::BitCast(du, shifted);
        const auto oneBit = hn::Set(du, 1);
        const auto twoBit = hn::Set(du, 2);
        const auto odd = hn::Eq(hn::And(q, oneBit), oneBit);
        const auto sinSign = hn::BitCast(dd, hn::ShiftLeft<62>(hn::And(q, twoBit)));
        const auto cosSign = hn::BitCast(dd, hn::ShiftLeft<62>(hn::And(hn::Add(q, oneBit), twoBit)));
        const auto sinX = hn::Xor(hn::IfThenElse(hn::RebindMask(dd, odd), cosR, sinR), sinSign);
        const auto cosX = hn::Xor(hn::IfThenElse(hn::RebindMask(dd, odd), sinR, cosR), cosSign);
        // Below 2^-13 the sine rounds to the angle itself: so it stays -0 for -0 (which the series
        // would turn into +0) and a denormal with denormals flushed, as in the library.
        const auto tiny = hn::Lt(angle, hn::Set(df, 0x1p-13f));
        hn::StoreU(hn::IfThenElse(tiny, angle, hn::DemoteTo(df, sinX)), df, s + l);
        hn::StoreU(hn::DemoteTo(df, cosX), df, c + l);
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
