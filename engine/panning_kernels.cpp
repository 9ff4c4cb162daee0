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

// sum over j of c[j] t^j by Estrin's scheme (short chains of dependent operations).
template <class D, size_t N> hn::Vec<D> Polynomial(D d, const double (&c)[N], hn::Vec<D> t) {
    hn::Vec<D> q[(N + 1) / 2];
    for (size_t j = 0; 2 * j < N; ++j) {
        q[j] = 2 * j + 1 < N ? hn::Add(hn::Set(d, c[2 * j]), hn::Mul(hn::Set(d, c[2 * j + 1]), t))
                             : hn::Set(d, c[2 * j]);
    }
    auto power = hn::Mul(t, t);
    for (size_t m = (N + 1) / 2; m > 1; m = (m + 1) / 2) {
        for (size_t j = 0; j < m / 2; ++j) {
            q[j] = hn::Add(q[2 * j], hn::Mul(q[2 * j + 1], power));
        }
        if (m % 2 == 1) {
            q[m / 2] = q[m - 1];
        }
        power = hn::Mul(power, power);
    }
    return q[0];
}

// 1 / (2j + 3): the series of atanh(f) / f - 1 in f^2, divided by f^2.
constexpr double kAtanhSeries[] = {1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,  1.0 / 11.0, 1.0 / 13.0,
                                   1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0, 1.0 / 21.0, 1.0 / 23.0};
// 1 / j!: the series of exp(r).
constexpr double kExpSeries[] = {1.0,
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
                                 1.0 / 6227020800.0};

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
    const auto twoF = hn::Add(f, f);
    const auto lnM = hn::Add(twoF, hn::Mul(hn::Mul(twoF, f2), Polynomial(d, kAtanhSeries, f2)));
    const auto lnX = hn::Add(hn::Mul(k, ln2Hi), hn::Add(lnM, hn::Mul(k, ln2Lo)));
    const auto y = hn::Mul(e, lnX);

    // n = y / ln 2 rounded to an integer by the addition of 1.5 * 2^52.
    const auto round = hn::Set(d, 6755399441055744.0);
    const auto n = hn::Sub(hn::Add(hn::Mul(y, hn::Set(d, 1.4426950408889634)), round), round);
    const auto r = hn::Sub(hn::Sub(y, hn::Mul(n, ln2Hi)), hn::Mul(n, ln2Lo));
    const auto q = Polynomial(d, kExpSeries, r);
    const auto scaled = hn::Add(hn::Max(n, hn::Set(d, -1022.0)), hn::Set(d, 1023.0 + 4503599627370496.0));
    const auto p = hn::Mul(q, hn::BitCast(d, hn::ShiftLeft<52>(hn::BitCast(du, scaled))));
    return hn::IfThenZeroElse(hn::Lt(y, hn::Set(d, -708.0)), p);
}

// Returns whether some lane's base or exponent lies outside the range the lanes take.
bool SpreadGainsInLanes(const float* a, const float* b, const double* e, float masterGain, float* gains,
                        double* bases, size_t count) {
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype(dd)> dh;
    const auto pi = hn::Set(dd, 3.141592653589793);
    const auto master = hn::Set(dh, masterGain);
    const size_t n = hn::Lanes(dd);
    bool outside = false;
    auto lanes = [&](size_t l) {
        // angularDistance: |b - a| in float, past pi the other way round in double, stored in float.
        const auto near = hn::PromoteTo(dd, hn::Abs(hn::Sub(hn::LoadU(dh, b + l), hn::LoadU(dh, a + l))));
        const auto far =
            hn::PromoteTo(dd, hn::DemoteTo(dh, hn::Abs(hn::Sub(hn::Set(dd, 6.283185307179586), near))));
        const auto distance = hn::IfThenElse(hn::Gt(near, pi), far, near);
        const auto x = hn::Div(hn::Mul(hn::Set(dd, 0.9), distance), pi);
        hn::StoreU(x, dd, bases + l);
        const auto exponent = hn::LoadU(dd, e + l);
        const auto inRange =
            hn::And(hn::And(hn::Ge(x, hn::Set(dd, 1e-300)), hn::Le(x, hn::Set(dd, 1.0))),
                    hn::And(hn::Ge(exponent, hn::Set(dd, 0.001)), hn::Le(exponent, hn::Set(dd, 1000.0))));
        outside = outside || !hn::AllTrue(dd, inRange);
        const auto p = PowInLanes(dd, x, exponent);
        const auto gain = hn::DemoteTo(dh, hn::Mul(hn::Set(dd, 0.5), hn::Sub(hn::Set(dd, 1.0), p)));
        hn::StoreU(hn::Mul(gain, master), dh, gains + l);
    };
    size_t l = 0;
    // Two vectors per round, so that their chains of dependent steps overlap.
    for (; l + 2 * n <= count; l += 2 * n) {
        lanes(l);
        lanes(l + n);
    }
    for (; l < count; l += n) {
        lanes(l);
    }
    return outside;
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

void spreadGainsInLanes(const float* a, const float* b, const double* e, float masterGain, float* gains,
                        uint32_t count) {
    alignas(64) double bases[kMaxSpreadLanes];
    if (!HWY_DYNAMIC_DISPATCH(SpreadGainsInLanes)(a, b, e, masterGain, gains, bases, count)) {
        return;
    }
    for (uint32_t l = 0; l < count; ++l) {
        const double x = bases[l];
        if (!(x >= 1e-300 && x <= 1.0 && e[l] >= 0.001 && e[l] <= 1000.0)) {
            gains[l] = static_cast<float>(0.5 * (1.0 - std::pow(x, e[l]))) * masterGain;
        }
    }
}

float spreadLawGain(float d, double e) {
    if (!(d >= 0.0f && static_cast<double>(d) <= 3.141592653589793)) {
        // Not a distance angularDistance gives: the law as it stands.
        return static_cast<float>(0.5 *
                                  (1.0 - std::pow(0.9 * static_cast<double>(d) / 3.141592653589793, e)));
    }
    alignas(64) float a[kSpreadLaneStep] = {};
    alignas(64) float b[kSpreadLaneStep];
    alignas(64) double exponents[kSpreadLaneStep];
    alignas(64) float gains[kSpreadLaneStep];
    for (uint32_t l = 0; l < kSpreadLaneStep; ++l) {
        b[l] = d;
        exponents[l] = e;
    }
    spreadGainsInLanes(a, b, exponents, 1.0f, gains, kSpreadLaneStep);
    return gains[0];
}

} // namespace orbivox
#endif // HWY_ONCE
