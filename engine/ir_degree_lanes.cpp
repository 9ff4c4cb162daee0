// The degree lanes, compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ir_degree_lanes.cpp"
#include <cstddef>
#include <cstdint>

#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "impulse_response_switch.h"
#include "ir_degree_lanes.h"
#include "spatial_engine.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

bool RoundedDegrees(const float* radians, const int32_t* current, uint32_t count, int32_t* degrees) {
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype(dd)> df;
    const hn::Rebind<int32_t, decltype(dd)> di;
    const size_t n = hn::Lanes(dd);
    auto inRange = hn::Not(hn::FirstN(df, 0)); // every lane
    auto switches = hn::FirstN(di, 0);         // no lane
    for (size_t i = 0; i < kDegreeLanes; i += n) {
        const auto x = hn::DemoteTo(
            df, hn::Div(hn::PromoteTo(dd, hn::Mul(hn::Set(df, 180.0f), hn::LoadU(df, radians + i))),
                        hn::Set(dd, 3.141592653589793)));
        inRange = hn::And(inRange, hn::Lt(hn::Abs(x), hn::Set(df, 1073741824.0f)));
        // roundToDegree's rule for |x| below 2^30: the truncation of x + 0.5, one lower where it
        // lies above it.
        const auto y = hn::Add(hn::PromoteTo(dd, x), hn::Set(dd, 0.5));
        const auto t = hn::PromoteTo(dd, hn::DemoteTo(di, y));
        const auto degree = hn::DemoteTo(di, hn::Sub(t, hn::IfThenElseZero(hn::Gt(t, y), hn::Set(dd, 1.0))));
        hn::StoreU(degree, di, degrees + i);
        const size_t active = count > i ? count - i : 0;
        switches = hn::Or(
            switches,
            hn::And(hn::And(hn::FirstN(di, active), hn::Ne(degree, hn::LoadU(di, current + i))),
                    hn::And(hn::Gt(degree, hn::Set(di, -1)), hn::Lt(degree, hn::Set(di, kIrEntries)))));
    }
    if (hn::AllTrue(df, inRange)) {
        return !hn::AllFalse(di, switches);
    }
    // Beyond 2^30, and where a target's conversion held an overflow or NaN to the float range,
    // the angles are taken one by one.
    bool any = false;
    for (uint32_t i = 0; i < kDegreeLanes; ++i) {
        degrees[i] =
            roundToDegree(static_cast<float>(static_cast<double>(180.0f * radians[i]) / 3.141592653589793));
        any = any || (i < count && degrees[i] != current[i] && degrees[i] >= 0 && degrees[i] < kIrEntries);
    }
    return any;
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(RoundedDegrees);

bool roundedDegreesOf(const float* radians, const int32_t* current, uint32_t count, int32_t* degrees) {
    return HWY_DYNAMIC_DISPATCH(RoundedDegrees)(radians, current, count, degrees);
}

} // namespace orbivox
#endif // HWY_ONCE
