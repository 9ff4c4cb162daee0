#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "panning_kernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "panning_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void PairGainsInLanes(const PairTrigLanes& in, double m, float* gainA, float* gainB) {
    const hn::CappedTag<float, kPanLanes> df;
    alignas(32) float ga[kPanLanes];
    alignas(32) float gb[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(df)) {
        const auto ct = hn::LoadU(df, in.ct + l);
        const auto st = hn::LoadU(df, in.st + l);
        const auto ca = hn::LoadU(df, in.ca + l);
        const auto sa = hn::LoadU(df, in.sa + l);
        const auto cb = hn::LoadU(df, in.cb + l);
        const auto sb = hn::LoadU(df, in.sb + l);
        const auto det = hn::Sub(hn::Mul(ca, sb), hn::Mul(sa, cb));
        hn::StoreU(hn::Div(hn::Sub(hn::Mul(sb, ct), hn::Mul(cb, st)), det), df, ga + l);
        hn::StoreU(hn::Div(hn::Sub(hn::Mul(ca, st), hn::Mul(sa, ct)), det), df, gb + l);
    }
    const hn::CappedTag<double, kPanLanes> dd;
    const hn::Rebind<float, decltype(dd)> dh;
    const auto vm = hn::Set(dd, m);
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(dd)) {
        const auto a = hn::PromoteTo(dd, hn::LoadU(dh, ga + l));
        const auto b = hn::PromoteTo(dd, hn::LoadU(dh, gb + l));
        const auto n = hn::Sqrt(hn::Add(hn::Mul(a, a), hn::Mul(b, b)));
        hn::StoreU(hn::DemoteTo(dh, hn::Div(hn::Mul(vm, a), n)), dh, gainA + l);
        hn::StoreU(hn::DemoteTo(dh, hn::Div(hn::Mul(b, vm), n)), dh, gainB + l);
    }
}

void MixLoudspeakerFrame(uint32_t sources, const float* x, const float* s, const float* g,
                         const float (*pair)[kPanLanes], const float (*wide)[kPanLanes], float n,
                         float* row) {
    const hn::CappedTag<float, kPanLanes> d;
    const auto vn = hn::Set(d, n);
    const auto one = hn::Set(d, 1.0f);
    for (size_t c = 0; c < kPanLanes; c += hn::Lanes(d)) {
        auto sum = hn::Zero(d);
        for (uint32_t i = 0; i < sources; ++i) {
            const auto vx = hn::Set(d, x[i]);
            const auto vs = hn::Set(d, s[i]);
            const auto direct = hn::Mul(hn::Sub(one, vs), vx);
            const auto spread = hn::Mul(vx, vs);
            const auto term = hn::Add(hn::Mul(direct, hn::LoadU(d, pair[i] + c)),
                                      hn::Div(hn::Mul(spread, hn::LoadU(d, wide[i] + c)), vn));
            sum = hn::Add(sum, hn::Mul(term, hn::Set(d, g[i])));
        }
        hn::StoreU(sum, d, row + c);
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(PairGainsInLanes);
HWY_EXPORT(MixLoudspeakerFrame);

void pairGainsInLanes(const PairTrigLanes& in, double m, float* gainA, float* gainB) {
    HWY_DYNAMIC_DISPATCH(PairGainsInLanes)(in, m, gainA, gainB);
}

void mixLoudspeakerFrame(uint32_t sources, const float* x, const float* s, const float* g,
                         const float (*pair)[kPanLanes], const float (*wide)[kPanLanes], float n,
                         float* row) {
    HWY_DYNAMIC_DISPATCH(MixLoudspeakerFrame)(sources, x, s, g, pair, wide, n, row);
}

} // namespace orbivox
#endif // HWY_ONCE
