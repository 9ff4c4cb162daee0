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

// x^e for 1e-300 <= x <= 1 and 0.001 <= e <= 1000: ln x from 2 atanh((m - 1) / (m + 1)) of the
// mantissa m in [sqrt(1/2), sqrt(2)), exp(e ln x) from 2^n exp(r) with |r| <= ln(2) / 2.
template <class D> hn::Vec<D> PowInLanes(D d, hn::Vec<D> x, hn::Vec<D> e) {
    const hn::RebindToUnsigned<D> du;
    const auto one = hn::Set(d, 1.0);
    const auto two52 = hn::Set(d, 4503599627370496.0);
    const auto ln2Hi = hn::Set(d, 6.93147180369123816490e-01);
    const auto ln2Lo = hn::Set(d, 1.90821492927058770002e-10);

    const auto bits = hn::BitCast(du, x);
    const auto field =
        hn::Sub(hn::BitCast(d, hn::Or(hn::ShiftRight<52>(bits), hn::BitCast(du, two52))), two52);
    auto k = hn::Sub(field, hn::Set(d, 1023.0));
    auto m = hn::BitCast(
        d, hn::Or(hn::And(bits, hn::Set(du, 0x000FFFFFFFFFFFFFull)), hn::Set(du, 0x3FF0000000000000ull)));
    const auto high = hn::Gt(m, hn::Set(d, 1.4142135623730951));
    m = hn::IfThenElse(high, hn::Mul(m, hn::Set(d, 0.5)), m);
    k = hn::IfThenElse(high, hn::Add(k, one), k);
    const auto f = hn::Div(hn::Sub(m, one), hn::Add(m, one));
    const auto f2 = hn::Mul(f, f);
    auto series = hn::Set(d, 1.0 / 23.0);
    for (double odd = 21.0; odd >= 3.0; odd -= 2.0) {
        series = hn::Add(hn::Set(d, 1.0 / odd), hn::Mul(f2, series));
    }
    const auto twoF = hn::Add(f, f);
    const auto lnM = hn::Add(twoF, hn::Mul(hn::Mul(twoF, f2), series));
    const auto lnX = hn::Add(hn::Mul(k, ln2Hi), hn::Add(lnM, hn::Mul(k, ln2Lo)));
    const auto y = hn::Mul(e, lnX);

    // n = y / ln 2 rounded to an integer by the addition of 1.5 * 2^52.
    const auto round = hn::Set(d, 6755399441055744.0);
    const auto n = hn::Sub(hn::Add(hn::Mul(y, hn::Set(d, 1.4426950408889634)), round), round);
    const auto r = hn::Sub(hn::Sub(y, hn::Mul(n, ln2Hi)), hn::Mul(n, ln2Lo));
    static constexpr double kInverseFactorial[] = {
        1.0,
        1.0,
        1.0 / 2.0,
        1.0 / 6.0,
        1.0 / 24.0,
        1.0 / 120.0,
        1.0 / 720.0,
        1.0 / 5040.0,
        1.0 / 40320.0,
        1.0 / 362880.0,
        1.0 / 3628800.0,
        1.0 / 39916800.0,
        1.0 / 479001600.0,
        1.0 / 6227020800.0,
    };
    auto q = hn::Set(d, kInverseFactorial[13]);
    for (int j = 12; j >= 0; --j) {
        q = hn::Add(hn::Set(d, kInverseFactorial[j]), hn::Mul(r, q));
    }
    const auto scaled = hn::Add(hn::Max(n, hn::Set(d, -1022.0)), hn::Set(d, 1023.0 + 4503599627370496.0));
    const auto p = hn::Mul(q, hn::BitCast(d, hn::ShiftLeft<52>(hn::BitCast(du, scaled))));
    return hn::IfThenZeroElse(hn::Lt(y, hn::Set(d, -708.0)), p);
}

void SpreadGainsInLanes(const float* d, double e, float masterGain, float* gains) {
    const hn::CappedTag<double, kPanLanes> dd;
    const hn::Rebind<float, decltype(dd)> dh;
    const auto ve = hn::Set(dd, e);
    const auto master = hn::Set(dh, masterGain);
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(dd)) {
        const auto x = hn::Div(hn::Mul(hn::Set(dd, 0.9), hn::PromoteTo(dd, hn::LoadU(dh, d + l))),
                               hn::Set(dd, 3.141592653589793));
        const auto p = PowInLanes(dd, x, ve);
        const auto gain = hn::DemoteTo(dh, hn::Mul(hn::Set(dd, 0.5), hn::Sub(hn::Set(dd, 1.0), p)));
        hn::StoreU(hn::Mul(gain, master), dh, gains + l);
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>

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

HWY_EXPORT(SpreadGainsInLanes);

namespace {
constexpr double kPiLanes = 3.141592653589793;
bool inLaneRange(double x) {
    return x >= 1e-300 && x <= 1.0;
}
} // namespace

void spreadGainsInLanes(const float* d, double e, float masterGain, float* gains) {
    HWY_DYNAMIC_DISPATCH(SpreadGainsInLanes)(d, e, masterGain, gains);
    const bool exponentInRange = e >= 0.001 && e <= 1000.0;
    for (int l = 0; l < kPanLanes; ++l) {
        const double x = 0.9 * static_cast<double>(d[l]) / kPiLanes;
        if (!exponentInRange || !inLaneRange(x)) {
            gains[l] = static_cast<float>(0.5 * (1.0 - std::pow(x, e))) * masterGain;
        }
    }
}

float spreadLawGain(float d, double e) {
    alignas(32) float lanes[kPanLanes];
    alignas(32) float gains[kPanLanes];
    for (float& v : lanes) {
        v = d;
    }
    spreadGainsInLanes(lanes, e, 1.0f, gains);
    return gains[0];
}

} // namespace orbivox
#endif // HWY_ONCE
