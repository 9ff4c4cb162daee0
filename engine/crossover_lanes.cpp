/*
 * Runs up to eight sample rows through their second-order sections side by side, one row per
 * vector lane, then applies the row's gain. Coefficients and histories are gathered into per-lane
 * arrays, stepped frame by frame in groups of as many lanes as the vector holds, and scattered
 * back to the caller's records after the last frame. Whole blocks of frames are transposed so that
 * one vector carries one moment of every row; leftover frames are gathered singly. The lane code
 * is compiled once per instruction set and chosen at run time.
 */
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the name has to
// stay that of this file.
#define HWY_TARGET_INCLUDE "crossover_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "biquad_lanes_inl.h"
#include "crossover_filter.h"
#include "crossover_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr size_t kLanes = 8;

#if HWY_TARGET != HWY_SCALAR
// v[k] lane j becomes v[j] lane k, for the first MaxLanes(d) (4 or 8) vectors.
template <class D> HWY_INLINE void Transpose(D d, hn::Vec<D>* v) {
    constexpr size_t n = hn::MaxLanes(D());
    const hn::Repartition<double, D> dd;
    hn::Vec<D> t[kLanes];
    for (size_t k = 0; k < n; k += 2) {
        // With n = 4, t[0] is v0[0] v1[0] v0[1] v1[1] and t[2] is v2[0] v3[0] v2[1] v3[1]; joining
        // their lower pairs below gives v0[0] v1[0] v2[0] v3[0], the first column.
        t[k] = hn::InterleaveLower(d, v[k], v[k + 1]);
        t[k + 1] = hn::InterleaveUpper(d, v[k], v[k + 1]);
    }
    // The casts to double only move two floats as one 64-bit unit; no value is converted.
    auto lower = [&](hn::Vec<D> a, hn::Vec<D> b) {
        return hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, a), hn::BitCast(dd, b)));
    };
    auto upper = [&](hn::Vec<D> a, hn::Vec<D> b) {
        return hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, a), hn::BitCast(dd, b)));
    };
    for (size_t k = 0; k < n; k += 4) {
        v[k] = lower(t[k], t[k + 2]);
        v[k + 1] = upper(t[k], t[k + 2]);
        v[k + 2] = lower(t[k + 1], t[k + 3]);
        v[k + 3] = upper(t[k + 1], t[k + 3]);
    }
    if constexpr (n == 8) {
        // Each 128-bit half now holds a transposed 4 x 4 block.
        for (size_t j = 0; j < 4; ++j) {
            t[j] = hn::ConcatLowerLower(d, v[j + 4], v[j]);
            t[j + 4] = hn::ConcatUpperUpper(d, v[j + 4], v[j]);
        }
        for (size_t j = 0; j < 8; ++j) {
            v[j] = t[j];
        }
    }
}
#endif

// Both pointer arrays need eight entries; a null in either one switches that lane off.
// highPassState is dereferenced for every lane, so it must be set.
void CrossoverInLanes(const CrossoverLanes& c, const float* const* rows, float* const* outputs,
                      uint32_t frames) {
    const hn::CappedTag<float, kLanes> d;
    using V = hn::Vec<decltype(d)>;
    constexpr size_t n = hn::MaxLanes(decltype(d)());
    alignas(32) float coeffs[5][kLanes];
    alignas(32) float history[4][kLanes];
    float gain[kLanes];
    bool active[kLanes];
    for (size_t k = 0; k < kLanes; ++k) {
        // An lfeLane of 8 or more matches no lane, and all eight then run as high-pass.
        const bool lfe = k == c.lfeLane;
        const BiquadCoeffs& q = lfe ? c.lowPass : c.highPass;
        coeffs[0][k] = q.a0;
        coeffs[1][k] = q.a1;
        coeffs[2][k] = q.a2;
        coeffs[3][k] = q.b1;
        coeffs[4][k] = q.b2;
        const MultiBiquadState& h = *c.highPassState;
        history[0][k] = lfe ? c.lowPassState->x1 : h.x1[k];
        history[1][k] = lfe ? c.lowPassState->x2 : h.x2[k];
        history[2][k] = lfe ? c.lowPassState->y1 : h.y1[k];
        history[3][k] = lfe ? c.lowPassState->y2 : h.y2[k];
        gain[k] = lfe ? c.lfeGain : c.masterGain;
        active[k] = rows[k] != nullptr && outputs[k] != nullptr;
    }
    // The bound is tested before active is indexed.
    const bool dc = c.dcBlockState != nullptr && c.lfeLane < kLanes && active[c.lfeLane];
    DcBlockState dcState = dc ? *c.dcBlockState : DcBlockState{};

    for (size_t base = 0; base < kLanes; base += n) {
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            any = any || active[base + k];
        }
        if (!any) {
            continue;
        }
        const V a0 = hn::LoadU(d, coeffs[0] + base);
        const V a1 = hn::LoadU(d, coeffs[1] + base);
        const V a2 = hn::LoadU(d, coeffs[2] + base);
        const V b1 = hn::LoadU(d, coeffs[3] + base);
        const V b2 = hn::LoadU(d, coeffs[4] + base);
        V x1 = hn::LoadU(d, history[0] + base);
        V x2 = hn::LoadU(d, history[1] + base);
        V y1 = hn::LoadU(d, history[2] + base);
        V y2 = hn::LoadU(d, history[3] + base);
        size_t f = 0;
#if HWY_TARGET != HWY_SCALAR
        {
            // n frames at a time: the rows' frames turned into lanes, n steps, and back.
            for (; f + n <= frames; f += n) {
                V v[kLanes];
                for (size_t k = 0; k < n; ++k) {
                    // An idle lane is fed zeros in place of its null row; its results are dropped.
                    v[k] = active[base + k] ? hn::LoadU(d, rows[base + k] + f) : hn::Zero(d);
                }
                Transpose(d, v);
                for (size_t j = 0; j < n; ++j) {
                    // v[j] is now frame f + j of all lanes, and each step needs the history left
                    // by the one before, so j must ascend.
                    v[j] = BiquadStepLanes(v[j], a0, a1, a2, b1, b2, x1, x2, y1, y2);
                }
                Transpose(d, v);
                for (size_t k = 0; k < n; ++k) {
                    const size_t lane = base + k;
                    if (!active[lane]) {
                        continue;
                    }
                    if (dc && lane == c.lfeLane) {
                        // The DC blocker recurses over time, so it runs one sample at a time once
                        // the lane is a row of successive frames again.
                        alignas(32) float y[kLanes];
                        hn::StoreU(v[k], d, y);
                        for (size_t j = 0; j < n; ++j) {
                            y[j] = dcBlock(dcState, y[j]);
                        }
                        v[k] = hn::LoadU(d, y);
                    }
                    hn::StoreU(hn::Mul(hn::Set(d, gain[lane]), v[k]), d, outputs[lane] + f);
                }
            }
        }
#endif
        // With n = 4 and 10 frames, the block loop takes 8 and this one the last 2, continuing
        // from the same histories.
        for (; f < frames; ++f) {
            alignas(32) float x[kLanes] = {};
            for (size_t k = 0; k < n; ++k) {
                x[k] = active[base + k] ? rows[base + k][f] : 0.0f;
            }
            alignas(32) float y[kLanes];
            hn::StoreU(BiquadStepLanes(hn::LoadU(d, x), a0, a1, a2, b1, b2, x1, x2, y1, y2), d, y);
            for (size_t k = 0; k < n; ++k) {
                const size_t lane = base + k;
                if (!active[lane]) {
                    continue;
                }
                const float v = dc && lane == c.lfeLane ? dcBlock(dcState, y[k]) : y[k];
                outputs[lane][f] = gain[lane] * v;
            }
        }
        hn::StoreU(x1, d, history[0] + base);
        hn::StoreU(x2, d, history[1] + base);
        hn::StoreU(y1, d, history[2] + base);
        hn::StoreU(y2, d, history[3] + base);
    }

    for (size_t k = 0; k < kLanes; ++k) {
        // An idle channel's stored history stays as it was.
        if (!active[k]) {
            continue;
        }
        if (k == c.lfeLane) {
            *c.lowPassState = {history[0][k], history[1][k], history[2][k], history[3][k]};
        } else {
            c.highPassState->x1[k] = history[0][k];
            c.highPassState->x2[k] = history[1][k];
            c.highPassState->y1[k] = history[2][k];
            c.highPassState->y2[k] = history[3][k];
        }
    }
    if (dc) {
        *c.dcBlockState = dcState;
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

// Builds the table of per-target versions, hence once only, after all targets are compiled.
HWY_EXPORT(CrossoverInLanes);

void crossoverInLanes(const CrossoverLanes& c, const float* const* rows, float* const* outputs,
                      uint32_t frames) {
    HWY_DYNAMIC_DISPATCH(CrossoverInLanes)(c, rows, outputs, frames);
}

} // namespace orbivox
#endif // HWY_ONCE
