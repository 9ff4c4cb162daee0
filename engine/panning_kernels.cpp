#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "panning_kernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "panning_kernels.h"
#include "sine_cosine_lanes.h"
#include "sine_cosine_lanes_inl.h"

#ifndef ORBIVOX_SPREAD_POWER_TABLES
#define ORBIVOX_SPREAD_POWER_TABLES
#include <bit>
#include <limits>

namespace orbivox {
namespace spread_power {

// The tables of the spread law's power (x = 0.9 d / pi for a float distance d), worked out in
// long double at compile time and rounded to double once.
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;

// ln c for 1 <= c <= 2: 2 atanh((c - 1) / (c + 1)), |z| <= 1/3, 40 terms.
constexpr long double logOf(long double c) {
    const long double z = (c - 1.0L) / (c + 1.0L);
    long double term = z;
    long double sum = 0.0L;
    for (int k = 0; k < 40; ++k) {
        sum += term / (2 * k + 1);
        term *= z * z;
    }
    return 2.0L * sum;
}

// e^t for 0 <= t < 1, 40 terms.
constexpr long double expOf(long double t) {
    long double term = 1.0L;
    long double sum = 0.0L;
    for (int k = 1; k <= 40; ++k) {
        sum += term;
        term *= t / k;
    }
    return sum;
}

// ln x takes a distance's float exponent field f and the top 9 bits j of its mantissa m from a
// table, and ln(1 + r) for r = m / c_j - 1 from its series, c_j = 1 + (j + 1/2) / 512 the centre of
// j's interval; e^y takes 2^(i/128) from a table and e^r from its series.
constexpr int kMantissaBits = 9;
constexpr int kCentres = 1 << kMantissaBits;
constexpr int kExpStepBits = 7;
constexpr int kExpSteps = 1 << kExpStepBits;

struct Tables {
    // ln(2^(f - 127) 0.9 / pi) for f of 1 to 128 (a normal float below 4), NaN for the others
    // (zero, subnormal, 4 or more, infinity, NaN).
    double logScale[256];
    // ln c_j and 2^-23 / c_j side by side, so that one load takes both.
    double centre[kCentres][2];
    // The bits of 2^(i/128) / 2 less i << 45: adding the bits of k = 128 n + i shifted left by 45
    // gives the bits of 2^n 2^(i/128) / 2.
    uint64_t halfExp2[kExpSteps];
};

constexpr Tables makeTables() {
    Tables t{};
    const long double scale =
        logOf(4.0L * static_cast<long double>(0.9) / static_cast<long double>(3.141592653589793)) -
        2.0L * kLn2;
    for (int f = 0; f < 256; ++f) {
        t.logScale[f] = f >= 1 && f <= 128 ? static_cast<double>((f - 127) * kLn2 + scale)
                                           : std::numeric_limits<double>::quiet_NaN();
    }
    for (int j = 0; j < kCentres; ++j) {
        const long double c = 1.0L + (j + 0.5L) / kCentres;
        t.centre[j][0] = static_cast<double>(logOf(c));
        t.centre[j][1] = static_cast<double>(1.0L / c) / 8388608.0;
    }
    for (int j = 0; j < kExpSteps; ++j) {
        t.halfExp2[j] = std::bit_cast<uint64_t>(static_cast<double>(expOf(j * kLn2 / kExpSteps) / 2.0L)) -
                        (static_cast<uint64_t>(j) << (52 - kExpStepBits));
    }
    return t;
}

alignas(64) constexpr Tables kTables = makeTables();

} // namespace spread_power
} // namespace orbivox
#endif // ORBIVOX_SPREAD_POWER_TABLES

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// gainA[l] = m dA / n and gainB[l] = dB m / n with n = sqrt(dA^2 + dB^2) in double, from the
// float gains ga, gb of every lane.
void NormalisePairGains(const float* ga, const float* gb, double m, float* gainA, float* gainB) {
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

// The float part of the pair law: det, then each gain's quotient.
template <class D, class V>
void PairQuotients(D df, V ct, V st, V ca, V sa, V cb, V sb, float* ga, float* gb) {
    const auto det = hn::Sub(hn::Mul(ca, sb), hn::Mul(sa, cb));
    hn::StoreU(hn::Div(hn::Sub(hn::Mul(sb, ct), hn::Mul(cb, st)), det), df, ga);
    hn::StoreU(hn::Div(hn::Sub(hn::Mul(ca, st), hn::Mul(sa, ct)), det), df, gb);
}

void PairGainsInLanes(const PairTrigLanes& in, double m, float* gainA, float* gainB) {
    const hn::CappedTag<float, kPanLanes> df;
    alignas(32) float ga[kPanLanes];
    alignas(32) float gb[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(df)) {
        PairQuotients(df, hn::LoadU(df, in.ct + l), hn::LoadU(df, in.st + l), hn::LoadU(df, in.ca + l),
                      hn::LoadU(df, in.sa + l), hn::LoadU(df, in.cb + l), hn::LoadU(df, in.sb + l), ga + l,
                      gb + l);
    }
    NormalisePairGains(ga, gb, m, gainA, gainB);
}

// Copies the first `sources` angles into theta (the other lanes 0) and returns whether each of them
// is folded: 0 <= angle and angle < the float just above 2 pi, that is, below 2 pi in double.
HWY_INLINE bool FoldedAngles(const float* angle, uint32_t sources, float* theta) {
    const hn::CappedTag<float, kPanLanes> df;
    const auto twoPiUp = hn::Set(df, kSineCosineLanesMaxAngle);
    bool folded = true;
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(df)) {
        const auto t = hn::LoadU(df, angle + l);
        const auto active = hn::FirstN(df, sources > l ? sources - l : 0);
        folded = folded && hn::AllTrue(df, hn::Or(hn::Not(active),
                                                  hn::And(hn::Ge(t, hn::Zero(df)), hn::Lt(t, twoPiUp))));
        hn::StoreU(hn::IfThenElseZero(active, t), df, theta + l);
    }
    return folded;
}

// Returns false, having written nothing, when some source's angle is not a folded one.
bool VbapRowsInLanes(const AscendingLayoutTrig& layout, const float* angle, uint32_t sources,
                     uint32_t outputs, float (*rows)[kPanLanes]) {
    const hn::CappedTag<float, kPanLanes> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t lanes = hn::Lanes(df);
    alignas(32) float theta[kPanLanes];
    if (!FoldedAngles(angle, sources, theta)) {
        return false;
    }
    const hn::CappedTag<double, kPanLanes> dd;
    const hn::Rebind<float, decltype(dd)> dh;
    alignas(32) float ct[kPanLanes];
    alignas(32) float st[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(dd)) {
        hn::Vec<decltype(dh)> cosine;
        hn::Vec<decltype(dh)> sine;
        SineCosineVectors(dd, hn::LoadU(dh, theta + l), cosine, sine);
        hn::StoreU(cosine, dh, ct + l);
        hn::StoreU(sine, dh, st + l);
    }
    const auto speakers = hn::Set(di, static_cast<int32_t>(layout.speakers));
    alignas(32) int32_t columnA[kPanLanes];
    alignas(32) int32_t columnB[kPanLanes];
    alignas(32) float ga[kPanLanes];
    alignas(32) float gb[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += lanes) {
        const auto t = hn::LoadU(df, theta + l);
        // The pair starts at the last loudspeaker at or below the angle (the bounds past the count
        // are infinite); the last loudspeaker pairs with the first.
        auto below = hn::Zero(di);
        for (size_t k = 0; k < kPanLanes; ++k) {
            below = hn::Sub(
                below, hn::VecFromMask(di, hn::RebindMask(di, hn::Le(hn::Set(df, layout.bounds[k]), t))));
        }
        const auto wrap = hn::Or(hn::Eq(below, hn::Zero(di)), hn::Eq(below, speakers));
        const auto a =
            hn::IfThenElse(wrap, hn::Sub(speakers, hn::Set(di, 1)), hn::Sub(below, hn::Set(di, 1)));
        const auto b = hn::IfThenZeroElse(wrap, below);
        hn::StoreU(a, di, columnA + l);
        hn::StoreU(b, di, columnB + l);
        PairQuotients(df, hn::LoadU(df, ct + l), hn::LoadU(df, st + l), hn::GatherIndex(df, layout.cosine, a),
                      hn::GatherIndex(df, layout.sine, a), hn::GatherIndex(df, layout.cosine, b),
                      hn::GatherIndex(df, layout.sine, b), ga + l, gb + l);
    }
    alignas(32) float gainA[kPanLanes];
    alignas(32) float gainB[kPanLanes];
    NormalisePairGains(ga, gb, layout.m, gainA, gainB);
    // Each row: zeros below the output count (the columns beyond it kept), then the pair's gains,
    // the second last, as when the two share a column.
    const auto column = hn::Iota(di, 0);
    const auto outputColumns = hn::Set(di, static_cast<int32_t>(outputs));
    for (uint32_t i = 0; i < sources; ++i) {
        for (size_t c = 0; c < kPanLanes; c += lanes) {
            const auto at = hn::Add(column, hn::Set(di, static_cast<int32_t>(c)));
            const auto kept = hn::IfThenElse(hn::RebindMask(df, hn::Lt(at, outputColumns)), hn::Zero(df),
                                             hn::LoadU(df, rows[i] + c));
            const auto withA = hn::IfThenElse(hn::RebindMask(df, hn::Eq(at, hn::Set(di, columnA[i]))),
                                              hn::Set(df, gainA[i]), kept);
            const auto row = hn::IfThenElse(hn::RebindMask(df, hn::Eq(at, hn::Set(di, columnB[i]))),
                                            hn::Set(df, gainB[i]), withA);
            hn::StoreU(row, df, rows[i] + c);
        }
    }
    return true;
}

// Returns false, having written nothing, when some source's angle is not a folded one.
bool MixdownRowsInLanes(const PairTrig& front, const float* angle, uint32_t sources, uint32_t sourceCount,
                        float (*rows)[2]) {
    const hn::CappedTag<double, kPanLanes> dd;
    const hn::Rebind<float, decltype(dd)> dh;
    const size_t lanes = hn::Lanes(dd);
    const auto ca = hn::Set(dh, front.ca);
    const auto sa = hn::Set(dh, front.sa);
    const auto cb = hn::Set(dh, front.cb);
    const auto sb = hn::Set(dh, front.sb);
    const auto floatCount = hn::Set(dh, static_cast<float>(sourceCount));
    const auto doubleCount = hn::Set(dd, static_cast<double>(sourceCount));
    alignas(32) float theta[kPanLanes];
    if (!FoldedAngles(angle, sources, theta)) {
        return false;
    }
    alignas(32) float ga[kPanLanes];
    alignas(32) float gb[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += lanes) {
        hn::Vec<decltype(dh)> ct;
        hn::Vec<decltype(dh)> st;
        SineCosineVectors(dd, hn::LoadU(dh, theta + l), ct, st);
        PairQuotients(dh, ct, st, ca, sa, cb, sb, ga + l, gb + l);
    }
    alignas(32) float pairLeft[kPanLanes];
    alignas(32) float pairRight[kPanLanes];
    NormalisePairGains(ga, gb, front.m, pairLeft, pairRight);
    alignas(32) float left[kPanLanes];
    alignas(32) float right[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += lanes) {
        // mixdownGainsFromPair: the pair's gains within 30 degrees of the front, the linear law behind.
        const auto t = hn::PromoteTo(dd, hn::LoadU(dh, theta + l));
        const auto inFront =
            hn::Or(hn::Le(t, hn::Set(dd, 0.5235987755982988)), hn::Ge(t, hn::Set(dd, 5.759586531581287)));
        const auto slope = hn::Mul(hn::Set(dd, 0.19098593171027), t);
        // The front's float quotient passes through double unchanged.
        const auto frontLeft = hn::PromoteTo(dd, hn::Div(hn::LoadU(dh, pairLeft + l), floatCount));
        const auto frontRight = hn::PromoteTo(dd, hn::Div(hn::LoadU(dh, pairRight + l), floatCount));
        const auto rearLeft = hn::Div(hn::Sub(hn::Set(dd, 1.1), slope), doubleCount);
        const auto rearRight = hn::Div(hn::Sub(slope, hn::Set(dd, 0.1)), doubleCount);
        hn::StoreU(hn::DemoteTo(dh, hn::IfThenElse(inFront, frontLeft, rearLeft)), dh, left + l);
        hn::StoreU(hn::DemoteTo(dh, hn::IfThenElse(inFront, frontRight, rearRight)), dh, right + l);
    }
    for (uint32_t i = 0; i < sources; ++i) {
        rows[i][0] = left[i];
        rows[i][1] = right[i];
    }
    return true;
}

void MixStereoFrame(uint32_t sources, const float* x, const float* s, const float* g, const float (*mix)[2],
                    const float (*wide)[kPanLanes], float n, float* left, float* right) {
    const hn::CappedTag<float, kPanLanes> d;
    const auto vn = hn::Set(d, n);
    const auto one = hn::Set(d, 1.0f);
    // Each source's two terms side by side, then the sums in source order.
    alignas(32) float mixL[kPanLanes];
    alignas(32) float mixR[kPanLanes];
    alignas(32) float wideL[kPanLanes];
    alignas(32) float wideR[kPanLanes];
    for (size_t i = 0; i < kPanLanes; ++i) {
        mixL[i] = mix[i][0];
        mixR[i] = mix[i][1];
        wideL[i] = wide[i][0];
        wideR[i] = wide[i][1];
    }
    alignas(32) float termL[kPanLanes];
    alignas(32) float termR[kPanLanes];
    for (size_t l = 0; l < kPanLanes; l += hn::Lanes(d)) {
        const auto vx = hn::LoadU(d, x + l);
        const auto vs = hn::LoadU(d, s + l);
        const auto vg = hn::LoadU(d, g + l);
        const auto side = [&](const float* m, const float* w, float* out) {
            const auto direct = hn::Mul(hn::Mul(vx, hn::Load(d, m + l)), hn::Sub(one, vs));
            const auto spread = hn::Div(hn::Mul(hn::Mul(vs, vx), hn::Load(d, w + l)), vn);
            hn::StoreU(hn::Mul(hn::Add(direct, spread), vg), d, out + l);
        };
        side(mixL, wideL, termL);
        side(mixR, wideR, termR);
    }
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (uint32_t i = 0; i < sources; ++i) {
        sumL += termL[i];
        sumR += termR[i];
    }
    *left = sumL;
    *right = sumR;
}

void MixLoudspeakerFrame(uint32_t sources, const float* const* inputs, uint32_t frame, const float* s,
                         const float* g, const float (*pair)[kPanLanes], const float (*wide)[kPanLanes],
                         float n, uint32_t columns, float* const* rows) {
    const hn::CappedTag<float, kPanLanes> d;
    const auto vn = hn::Set(d, n);
    const auto one = hn::Set(d, 1.0f);
    alignas(32) float row[kPanLanes];
    for (size_t c = 0; c < kPanLanes; c += hn::Lanes(d)) {
        auto sum = hn::Zero(d);
        for (uint32_t i = 0; i < sources; ++i) {
            const auto vx = hn::Set(d, inputs[i][frame]);
            const auto vs = hn::Set(d, s[i]);
            const auto direct = hn::Mul(hn::Sub(one, vs), vx);
            const auto spread = hn::Mul(vx, vs);
            const auto term = hn::Add(hn::Mul(direct, hn::LoadU(d, pair[i] + c)),
                                      hn::Div(hn::Mul(spread, hn::LoadU(d, wide[i] + c)), vn));
            sum = hn::Add(sum, hn::Mul(term, hn::Set(d, g[i])));
        }
        hn::Store(sum, d, row + c);
    }
    for (uint32_t c = 0; c < columns; ++c) {
        rows[c][frame] = row[c];
    }
}

// sum over j of c[j] t^j by Estrin's scheme (short chains of dependent operations).
template <class D, size_t N> HWY_INLINE hn::Vec<D> Polynomial(D d, const double (&c)[N], hn::Vec<D> t) {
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

// The series of ln(1 + r) and e^r - 1 from their second terms on, divided by r^2.
constexpr double kLog1pSeries[] = {-1.0 / 2.0, 1.0 / 3.0};
constexpr double kExpm1Series[] = {1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0};

// r + r^2 (c0 + c1 r + ...).
template <class D, size_t N>
HWY_INLINE hn::Vec<D> SeriesFromSecondTerm(D d, const double (&c)[N], hn::Vec<D> r) {
    return hn::Add(r, hn::Mul(hn::Mul(r, r), Polynomial(d, c, r)));
}

// The distances' bits, one int32 lane each: for a float distance d = 2^(f - 127) m, the exponent
// field f (0 where d exceeds pi), the top bits j of the mantissa and the offset of m from c_j in
// units of 2^-23 (the low bits less half their range).
struct DistanceBits {
    alignas(64) int32_t field[kMaxSpreadLanes];
    alignas(64) int32_t centre[kMaxSpreadLanes];
    alignas(64) int32_t offset[kMaxSpreadLanes];
};

HWY_INLINE void DistanceBitsInLanes(const float* a, const float* b, size_t count, DistanceBits& out) {
    constexpr int kOffsetBits = 23 - spread_power::kMantissaBits;
    const hn::CappedTag<float, kSpreadLaneStep> df;
    const hn::RebindToSigned<decltype(df)> di;
    // angularDistance: |b - a| in float, past pi 2 pi - |b - a| in double, stored in float. A float
    // exceeds pi exactly when it exceeds the float below pi. 2 pi = H + L with H its float:
    // H - |b - a| is exact up to 2 H, and adding L then rounds as the double path does for every
    // float up to 14 (checked exhaustively), beyond 3 pi where the distance exceeds pi either way.
    const auto twoPiHigh = hn::Set(df, 6.28318548f);
    const auto twoPiLow =
        hn::Set(df, static_cast<float>(6.283185307179586 - static_cast<double>(6.28318548f)));
    const auto belowPi = hn::Set(df, 3.14159250f);
    for (size_t l = 0; l < count; l += hn::Lanes(df)) {
        const auto near = hn::Abs(hn::Sub(hn::LoadU(df, b + l), hn::LoadU(df, a + l)));
        const auto far = hn::Abs(hn::Add(hn::Sub(twoPiHigh, near), twoPiLow));
        const auto past = hn::Gt(near, belowPi);
        const auto distance = hn::IfThenElse(past, far, near);
        const auto bits = hn::BitCast(di, distance);
        hn::Store(hn::IfThenZeroElse(hn::RebindMask(di, hn::Gt(distance, belowPi)), hn::ShiftRight<23>(bits)),
                  di, out.field + l);
        hn::Store(hn::And(hn::ShiftRight<kOffsetBits>(bits), hn::Set(di, spread_power::kCentres - 1)), di,
                  out.centre + l);
        hn::Store(
            hn::Sub(hn::And(bits, hn::Set(di, (1 << kOffsetBits) - 1)), hn::Set(di, 1 << (kOffsetBits - 1))),
            di, out.offset + l);
    }
}

// The table entries of the power's lanes: ln c_j and 2^-23 / c_j for the mantissa's top bits j,
// ln(2^(f - 127) 0.9 / pi) for the exponent field f (both from the lanes' stored bits), and the
// bits of 2^(i/128) / 2 for the step i.
template <class D>
HWY_INLINE void CentreEntries(D dd, const int32_t* centre, hn::Vec<D>& logCentre, hn::Vec<D>& inverseCentre) {
    const hn::RebindToSigned<D> di64;
    const auto j = hn::ShiftLeft<1>(hn::PromoteTo(di64, hn::Load(hn::Rebind<int32_t, D>(), centre)));
    logCentre = hn::GatherIndex(dd, &spread_power::kTables.centre[0][0], j);
    inverseCentre = hn::GatherIndex(dd, &spread_power::kTables.centre[0][1], j);
}

template <class D> HWY_INLINE hn::Vec<D> LogScaleEntries(D dd, const int32_t* field) {
    const auto f = hn::PromoteTo(hn::RebindToSigned<D>(), hn::Load(hn::Rebind<int32_t, D>(), field));
    return hn::GatherIndex(dd, spread_power::kTables.logScale, f);
}

template <class D, class VU> HWY_INLINE VU HalfExp2Entries(D, VU step) {
    const hn::RebindToUnsigned<D> du;
    return hn::GatherIndex(du, spread_power::kTables.halfExp2, hn::BitCast(hn::RebindToSigned<D>(), step));
}

#if HWY_TARGET == HWY_AVX2
// Four lanes: each lane's entry by a load of its own, as Zen-class cores gather slowly.
using D4 = hn::Simd<double, 4, 0>;

HWY_INLINE void CentreEntries(D4, const int32_t* centre, hn::Vec<D4>& logCentre, hn::Vec<D4>& inverseCentre) {
    const double* t = &spread_power::kTables.centre[0][0];
    // (ln c, 1 / c) of lanes 0 and 2, and of lanes 1 and 3.
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t + 2 * centre[0])),
                                              _mm_load_pd(t + 2 * centre[2]), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t + 2 * centre[1])),
                                             _mm_load_pd(t + 2 * centre[3]), 1);
    logCentre = hn::Vec<D4>{_mm256_unpacklo_pd(even, odd)};
    inverseCentre = hn::Vec<D4>{_mm256_unpackhi_pd(even, odd)};
}

HWY_INLINE hn::Vec<D4> LogScaleEntries(D4, const int32_t* field) {
    const double* t = spread_power::kTables.logScale;
    const __m128d low = _mm_loadh_pd(_mm_load_sd(t + field[0]), t + field[1]);
    const __m128d high = _mm_loadh_pd(_mm_load_sd(t + field[2]), t + field[3]);
    return hn::Vec<D4>{_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1)};
}

HWY_INLINE hn::Vec<hn::RebindToUnsigned<D4>> HalfExp2Entries(D4, hn::Vec<hn::RebindToUnsigned<D4>> step) {
    alignas(32) uint64_t i[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), step.raw);
    const uint64_t* t = spread_power::kTables.halfExp2;
    const __m256i low =
        _mm256_castsi128_si256(_mm_set_epi64x(static_cast<int64_t>(t[i[1]]), static_cast<int64_t>(t[i[0]])));
    const __m128i high = _mm_set_epi64x(static_cast<int64_t>(t[i[3]]), static_cast<int64_t>(t[i[2]]));
    return hn::Vec<hn::RebindToUnsigned<D4>>{_mm256_inserti128_si256(low, high, 1)};
}
#endif

// Vectors of lanes worked side by side, each step for all of them in turn, so that their chains of
// dependent steps overlap.
constexpr size_t kSpreadVectors = 4;

// The spread law of K vectors of lanes from the distances' bits, and the mask of the lanes they
// hold: where it is clear the gain is NaN and comes from std::pow instead.
//
// p = x^e = e^y, y = e ln x, x = 0.9 d / pi. ln x = ln(2^(f - 127) 0.9 / pi) + ln c_j + ln(1 + r),
// |r| <= 2^-10: the series to r^3 leaves r^4 / 4 <= 2^-42, within 2^-38 |ln x| (|ln x| >= 0.1 for
// d <= pi). e^y = 2^n 2^(i/128) e^r, |r| <= ln 2 / 256: the series to r^4 leaves r^5 / 120 < 2^-49.
// A relative error eps of y moves g = (1 - p) / 2 by at most 2^24 eps units in its last place, one
// of p by 2^24 eps p / (1 - p) <= 2^24 eps / |y|, and the lanes hold |y| >= 1e-4: so each gain is
// within 2^-11 of a unit of the float that the exact power gives, and within one of std::pow's.
template <size_t K, class D>
HWY_INLINE hn::Mask<D> SpreadGainsOfVectors(D dd, const DistanceBits& in, size_t l, const double* e,
                                            float masterGain, float* gains) {
    namespace sp = spread_power;
    const hn::Rebind<float, D> dh;
    const hn::RebindToUnsigned<D> du;
    const hn::Rebind<int32_t, D> di;
    const size_t n = hn::Lanes(dd);
    hn::Vec<D> logCentre[K], inverseCentre[K], y[K];
    hn::Mask<D> held[K];
    for (size_t v = 0; v < K; ++v) {
        CentreEntries(dd, in.centre + l + v * n, logCentre[v], inverseCentre[v]);
    }
    for (size_t v = 0; v < K; ++v) {
        const auto r = hn::Mul(hn::PromoteTo(dd, hn::Load(di, in.offset + l + v * n)), inverseCentre[v]);
        const auto lnX = hn::Add(hn::Add(LogScaleEntries(dd, in.field + l + v * n), logCentre[v]),
                                 SeriesFromSecondTerm(dd, kLog1pSeries, r));
        y[v] = hn::Mul(hn::LoadU(dd, e + l + v * n), lnX);
        // A distance of zero, subnormal or above pi has a NaN logarithm; NaN fails the test too.
        held[v] = hn::Le(y[v], hn::Set(dd, -1e-4));
        // Below e^-40, 1 - p rounds to 1 as it does for any smaller p.
        y[v] = hn::Max(y[v], hn::Set(dd, -40.0));
    }
    // k = 128 y / ln 2 rounded to an integer by the addition of 1.5 * 2^52, whose low bits it fills.
    const auto round = hn::Set(dd, 6755399441055744.0);
    hn::Vec<D> rExp[K];
    hn::Vec<decltype(du)> kInt[K];
    for (size_t v = 0; v < K; ++v) {
        const auto kBits = hn::Add(hn::Mul(y[v], hn::Set(dd, sp::kExpSteps / 0.6931471805599453)), round);
        const auto k = hn::Sub(kBits, round);
        rExp[v] = hn::Sub(y[v], hn::Mul(k, hn::Set(dd, 0.6931471805599453 / sp::kExpSteps)));
        kInt[v] = hn::BitCast(du, kBits);
    }
    auto all = held[0];
    for (size_t v = 0; v < K; ++v) {
        const auto step = hn::And(kInt[v], hn::Set(du, sp::kExpSteps - 1));
        const auto half = hn::BitCast(
            dd, hn::Add(HalfExp2Entries(dd, step), hn::ShiftLeft<52 - sp::kExpStepBits>(kInt[v])));
        const auto halfP = hn::Add(half, hn::Mul(half, SeriesFromSecondTerm(dd, kExpm1Series, rExp[v])));
        const auto gain = hn::IfThenElse(held[v], hn::Sub(hn::Set(dd, 0.5), halfP),
                                         hn::Set(dd, std::numeric_limits<double>::quiet_NaN()));
        hn::StoreU(hn::Mul(hn::DemoteTo(dh, gain), hn::Set(dh, masterGain)), dh, gains + l + v * n);
        all = hn::And(all, held[v]);
    }
    return all;
}

// Returns whether some lane's gain is left NaN for std::pow.
bool SpreadGainsInLanes(const float* a, const float* b, const double* e, float masterGain, float* gains,
                        size_t count) {
    DistanceBits bits;
    DistanceBitsInLanes(a, b, count, bits);
    const hn::ScalableTag<double> dd;
    const size_t n = hn::Lanes(dd);
    auto held = hn::FirstN(dd, n);
    size_t l = 0;
    for (; l + kSpreadVectors * n <= count; l += kSpreadVectors * n) {
        held = hn::And(held, SpreadGainsOfVectors<kSpreadVectors>(dd, bits, l, e, masterGain, gains));
    }
    for (; l < count; l += n) {
        held = hn::And(held, SpreadGainsOfVectors<1>(dd, bits, l, e, masterGain, gains));
    }
    return !hn::AllTrue(dd, held);
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>

namespace orbivox {

HWY_EXPORT(PairGainsInLanes);
HWY_EXPORT(VbapRowsInLanes);
HWY_EXPORT(MixdownRowsInLanes);
HWY_EXPORT(MixStereoFrame);
HWY_EXPORT(MixLoudspeakerFrame);

bool mixdownRowsInLanes(const PairTrig& front, const float* angle, uint32_t sources, uint32_t sourceCount,
                        float (*rows)[2]) {
    return HWY_DYNAMIC_DISPATCH(MixdownRowsInLanes)(front, angle, sources, sourceCount, rows);
}

void mixStereoFrame(uint32_t sources, const float* x, const float* s, const float* g, const float (*mix)[2],
                    const float (*wide)[kPanLanes], float n, float* left, float* right) {
    HWY_DYNAMIC_DISPATCH(MixStereoFrame)(sources, x, s, g, mix, wide, n, left, right);
}

bool vbapRowsInLanes(const AscendingLayoutTrig& layout, const float* angle, uint32_t sources,
                     uint32_t outputs, float (*rows)[kPanLanes]) {
    return HWY_DYNAMIC_DISPATCH(VbapRowsInLanes)(layout, angle, sources, outputs, rows);
}

void pairGainsInLanes(const PairTrigLanes& in, double m, float* gainA, float* gainB) {
    HWY_DYNAMIC_DISPATCH(PairGainsInLanes)(in, m, gainA, gainB);
}

MixLoudspeakerFrameRoutine mixLoudspeakerFrameRoutine() {
    return HWY_DYNAMIC_DISPATCH(MixLoudspeakerFrame);
}

HWY_EXPORT(SpreadGainsInLanes);

void spreadGainsInLanes(const float* a, const float* b, const double* e, float masterGain, float* gains,
                        uint32_t count) {
    if (!HWY_DYNAMIC_DISPATCH(SpreadGainsInLanes)(a, b, e, masterGain, gains, count)) {
        return;
    }
    for (uint32_t l = 0; l < count; ++l) {
        if (std::isnan(gains[l])) {
            // The law as it stands, angularDistance included.
            float d = std::fabs(b[l] - a[l]);
            if (static_cast<double>(d) > 3.141592653589793) {
                d = static_cast<float>(std::fabs(6.283185307179586 - static_cast<double>(d)));
            }
            const double x = 0.9 * static_cast<double>(d) / 3.141592653589793;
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
