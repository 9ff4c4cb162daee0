#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "loudspeaker_mix_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "loudspeaker_mix_lanes.h"

#ifndef ORBIVOX_LOUDSPEAKER_MIX_PLAN_
#define ORBIVOX_LOUDSPEAKER_MIX_PLAN_
namespace orbivox::mix_plan {

// The two operation orders: the loudspeaker mix and the stereo mixdown.
enum class Order : uint8_t { Loudspeaker, Stereo };
// Which parts of a term are formed: both, or only the one the other (provably zero) leaves.
enum class Kind : uint8_t { Full, Direct, Spread };

struct Term {
    uint32_t source;
    Kind kind;
    bool divide; // by n; otherwise times its exact reciprocal
    float oneMinusS, s, gain, wide, g;
};

// The terms of every column, in source order.
struct Plan {
    Order order;
    uint32_t sources;
    uint32_t columns;
    uint32_t count[kPanLanes];
    Term terms[kPanLanes][kPanLanes];
    float n;
    float reciprocal;
};

// Bits of rowFlags: every sample finite; every sample +0 or -0.
constexpr uint32_t kRowFinite = 1;
constexpr uint32_t kRowZero = 2;

} // namespace orbivox::mix_plan
#endif

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using mix_plan::Kind;
using mix_plan::Order;
using mix_plan::Plan;
using mix_plan::Term;

constexpr size_t kMaxVectorFloats = HWY_MAX_BYTES / sizeof(float);
constexpr size_t kTileFrames = 256; // a multiple of every target's lane count

template <Order O, Kind K, bool Divide, bool First>
void AccumulateTerm(const Term& t, float n, float reciprocal, const float* x, float* row, size_t count) {
    const hn::ScalableTag<float> d;
    const auto oneMinusS = hn::Set(d, t.oneMinusS);
    const auto s = hn::Set(d, t.s);
    const auto gain = hn::Set(d, t.gain);
    const auto wide = hn::Set(d, t.wide);
    const auto g = hn::Set(d, t.g);
    const auto vn = hn::Set(d, n);
    const auto vr = hn::Set(d, reciprocal);
    for (size_t f = 0; f < count; f += hn::Lanes(d)) {
        const auto vx = hn::LoadU(d, x + f);
        const auto direct = [&] {
            return O == Order::Loudspeaker ? hn::Mul(hn::Mul(oneMinusS, vx), gain)
                                           : hn::Mul(hn::Mul(vx, gain), oneMinusS);
        };
        const auto spread = [&] {
            const auto lobe =
                O == Order::Loudspeaker ? hn::Mul(hn::Mul(vx, s), wide) : hn::Mul(hn::Mul(s, vx), wide);
            return Divide ? hn::Div(lobe, vn) : hn::Mul(lobe, vr);
        };
        const auto term = [&] {
            if constexpr (K == Kind::Full) {
                return hn::Add(direct(), spread());
            } else if constexpr (K == Kind::Direct) {
                return direct();
            } else {
                return spread();
            }
        }();
        const auto sum = First ? hn::Zero(d) : hn::LoadU(d, row + f);
        hn::StoreU(hn::Add(sum, hn::Mul(term, g)), d, row + f);
    }
}

template <Order O, bool First>
void AccumulateTerm(const Term& t, float n, float reciprocal, const float* x, float* row, size_t count) {
    switch (t.kind) {
    case Kind::Full:
        return t.divide ? AccumulateTerm<O, Kind::Full, true, First>(t, n, reciprocal, x, row, count)
                        : AccumulateTerm<O, Kind::Full, false, First>(t, n, reciprocal, x, row, count);
    case Kind::Direct:
        return AccumulateTerm<O, Kind::Direct, true, First>(t, n, reciprocal, x, row, count);
    case Kind::Spread:
        return t.divide ? AccumulateTerm<O, Kind::Spread, true, First>(t, n, reciprocal, x, row, count)
                        : AccumulateTerm<O, Kind::Spread, false, First>(t, n, reciprocal, x, row, count);
    }
}

// Frames offset .. offset + count (a multiple of the lane count) of every column.
template <Order O>
void MixColumns(const Plan& p, const float* const* x, float* const* rows, size_t offset, size_t count) {
    const hn::ScalableTag<float> d;
    for (uint32_t c = 0; c < p.columns; ++c) {
        float* row = rows[c] + offset;
        if (p.count[c] == 0) {
            for (size_t f = 0; f < count; f += hn::Lanes(d)) {
                hn::StoreU(hn::Zero(d), d, row + f);
            }
            continue;
        }
        for (uint32_t j = 0; j < p.count[c]; ++j) {
            const Term& t = p.terms[c][j];
            const float* xi = x[t.source] + offset;
            if (j == 0) {
                AccumulateTerm<O, true>(t, p.n, p.reciprocal, xi, row, count);
            } else {
                AccumulateTerm<O, false>(t, p.n, p.reciprocal, xi, row, count);
            }
        }
    }
}

template <Order O> void MixFrames(const Plan& p, const float* const* x, float* const* rows, size_t frames) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const size_t whole = frames - frames % lanes;
    for (size_t offset = 0; offset < whole; offset += kTileFrames) {
        MixColumns<O>(p, x, rows, offset, std::min(kTileFrames, whole - offset));
    }
    if (whole == frames) {
        return;
    }
    // The last frames through one vector of padded copies.
    alignas(64) float inputs[kPanLanes][kMaxVectorFloats] = {};
    alignas(64) float sums[kPanLanes][kMaxVectorFloats];
    const float* inputRows[kPanLanes];
    float* tailRows[kPanLanes];
    const size_t rest = frames - whole;
    for (uint32_t i = 0; i < p.sources; ++i) {
        std::copy_n(x[i] + whole, rest, inputs[i]);
        inputRows[i] = inputs[i];
    }
    for (uint32_t c = 0; c < p.columns; ++c) {
        tailRows[c] = sums[c];
    }
    MixColumns<O>(p, inputRows, tailRows, 0, lanes);
    for (uint32_t c = 0; c < p.columns; ++c) {
        std::copy_n(sums[c], rest, rows[c] + whole);
    }
}

void MixFramesInLanes(const Plan& p, const float* const* x, float* const* rows, uint32_t frames) {
    if (p.order == Order::Loudspeaker) {
        MixFrames<Order::Loudspeaker>(p, x, rows, frames);
    } else {
        MixFrames<Order::Stereo>(p, x, rows, frames);
    }
}

// flags[i] for each source row: whether every sample is finite, and whether every one is a zero.
void RowFlags(uint32_t sources, const float* const* x, uint32_t frames, uint32_t* flags) {
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const auto magnitude = hn::Set(di, 0x7FFFFFFF);
    const size_t lanes = hn::Lanes(d);
    for (uint32_t i = 0; i < sources; ++i) {
        // The largest magnitude's bits: 0 for zeros only, below those of infinity when finite.
        auto largest = hn::Zero(di);
        auto next = hn::Zero(di);
        auto bitsAt = [&](size_t f) { return hn::And(hn::BitCast(di, hn::LoadU(d, x[i] + f)), magnitude); };
        size_t f = 0;
        for (; f + 2 * lanes <= frames; f += 2 * lanes) {
            largest = hn::Max(largest, bitsAt(f));
            next = hn::Max(next, bitsAt(f + lanes));
        }
        for (; f + lanes <= frames; f += lanes) {
            largest = hn::Max(largest, bitsAt(f));
        }
        int32_t bits = hn::GetLane(hn::MaxOfLanes(di, hn::Max(largest, next)));
        for (; f < frames; ++f) {
            int32_t sample = 0;
            std::memcpy(&sample, x[i] + f, sizeof sample);
            bits = std::max(bits, sample & 0x7FFFFFFF);
        }
        flags[i] = (bits < 0x7F800000 ? mix_plan::kRowFinite : 0u) | (bits == 0 ? mix_plan::kRowZero : 0u);
    }
}

void ScaleRow(float gain, const float* in, float* out, uint32_t frames) {
    const hn::ScalableTag<float> d;
    const auto g = hn::Set(d, gain);
    size_t f = 0;
    for (; f + hn::Lanes(d) <= frames; f += hn::Lanes(d)) {
        hn::StoreU(hn::Mul(g, hn::LoadU(d, in + f)), d, out + f);
    }
    for (; f < frames; ++f) {
        out[f] = gain * in[f];
    }
}

void SumRows(const float* const* rows, uint32_t count, float* row, uint32_t frames) {
    const hn::ScalableTag<float> d;
    size_t f = 0;
    for (; f + hn::Lanes(d) <= frames; f += hn::Lanes(d)) {
        auto sum = hn::Zero(d);
        for (uint32_t i = 0; i < count; ++i) {
            sum = hn::Add(sum, hn::LoadU(d, rows[i] + f));
        }
        hn::StoreU(sum, d, row + f);
    }
    for (; f < frames; ++f) {
        float sum = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            sum += rows[i][f];
        }
        row[f] = sum;
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>

namespace orbivox {

HWY_EXPORT(MixFramesInLanes);
HWY_EXPORT(RowFlags);
HWY_EXPORT(ScaleRow);
HWY_EXPORT(SumRows);

namespace {

using mix_plan::Kind;
using mix_plan::Order;
using mix_plan::Plan;
using mix_plan::Term;

// Whether 1 / n is exact, so that x / n = x * (1 / n) for every x.
bool exactReciprocal(float n) {
    int exponent = 0;
    return n >= 1.0f && std::isfinite(n) && std::frexp(n, &exponent) == 0.5f;
}

// The plan of one mix: gainOf(i, c) is the direct gain (pair or mixdown) of source i in column c,
// wideOf(i, c) its spread gain. A part of a term is left out where it is zero in every frame
// whatever the input: its factors finite, the spread within 0 to 1 (so that neither (1 - s) x
// nor s x exceeds |x|) and one factor zero. The stereo direct part multiplies x by its gain before
// 1 - s, so there a spread of 1 zeroes it only with a gain of at most 1.
template <typename GainOf, typename WideOf>
void mixInLanes(Order order, uint32_t sources, const float* const* x, const float* s, const float* g,
                GainOf gainOf, WideOf wideOf, float n, uint32_t columns, float* const* rows,
                uint32_t frames) {
    Plan p;
    std::fill_n(p.count, kPanLanes, 0u);
    p.order = order;
    p.sources = std::min<uint32_t>(sources, kPanLanes);
    p.columns = std::min<uint32_t>(columns, kPanLanes);
    p.n = n;
    p.reciprocal = 1.0f / n;
    const bool divide = !exactReciprocal(n);
    const bool nFinite = n > 0.0f && std::isfinite(n);
    uint32_t flags[kPanLanes];
    HWY_DYNAMIC_DISPATCH(RowFlags)(p.sources, x, frames, flags);
    for (uint32_t i = 0; i < p.sources; ++i) {
        const float si = s[i];
        const bool finite = (flags[i] & mix_plan::kRowFinite) != 0 && si >= 0.0f && si <= 1.0f &&
                            std::isfinite(g[i]) && nFinite;
        const bool silent = (flags[i] & mix_plan::kRowZero) != 0;
        const bool spreadOne = si == 1.0f;
        const bool noSpreadAtAll = silent || si == 0.0f;
        for (uint32_t c = 0; c < p.columns; ++c) {
            const float gain = gainOf(i, c);
            const float wide = wideOf(i, c);
            Term& t = p.terms[c][p.count[c]];
            t = {i, Kind::Full, true, 1.0f - si, si, gain, wide, g[i]};
            if (finite && std::isfinite(gain) && std::isfinite(wide)) {
                const bool noDirect = silent || gain == 0.0f ||
                                      (spreadOne && (order == Order::Loudspeaker || std::fabs(gain) <= 1.0f));
                const bool noSpread = noSpreadAtAll || wide == 0.0f;
                if (noDirect && noSpread) {
                    continue;
                }
                t.kind = noDirect ? Kind::Spread : noSpread ? Kind::Direct : Kind::Full;
                t.divide = divide;
            }
            ++p.count[c];
        }
    }
    HWY_DYNAMIC_DISPATCH(MixFramesInLanes)(p, x, rows, frames);
}

} // namespace

void mixLoudspeakerFrames(uint32_t sources, const float* const* x, const float* s, const float* g,
                          const float (*pair)[kPanLanes], const float (*wide)[kPanLanes], float n,
                          uint32_t columns, float* const* rows, uint32_t frames) {
    mixInLanes(
        Order::Loudspeaker, sources, x, s, g, [pair](uint32_t i, uint32_t c) { return pair[i][c]; },
        [wide](uint32_t i, uint32_t c) { return wide[i][c]; }, n, columns, rows, frames);
}

void mixStereoFrames(uint32_t sources, const float* const* x, const float* s, const float* g,
                     const float (*mix)[2], const float (*wide)[kPanLanes], float n, float* const* rows,
                     uint32_t frames) {
    mixInLanes(
        Order::Stereo, sources, x, s, g, [mix](uint32_t i, uint32_t c) { return mix[i][c]; },
        [wide](uint32_t i, uint32_t c) { return wide[i][c]; }, n, 2, rows, frames);
}

void scaleRow(float gain, const float* in, float* out, uint32_t frames) {
    HWY_DYNAMIC_DISPATCH(ScaleRow)(gain, in, out, frames);
}

void sumRows(const float* const* rows, uint32_t count, float* row, uint32_t frames) {
    HWY_DYNAMIC_DISPATCH(SumRows)(rows, count, row, frames);
}

} // namespace orbivox
#endif // HWY_ONCE
