/*
 * Mixes short runs of audio frames with SIMD kernels: source rows into loudspeaker, mixdown and
 * crossover outputs, FIR filtering and crossfading for the ear signals, and the per-slot angle
 * offsets. The kernels are compiled once per CPU target, and the plain functions at the end pick a
 * version at run time. Gains stay fixed over one call, so a caller splits its block wherever they
 * change. Mixing rows are staged first by stageSpeakerTerms, and the loudspeaker kernels then sum
 * them per output. Nothing is kept here between calls: filter histories and offsets belong to the
 * caller and are updated in place.
 */
#include "vst_mix_lanes.h"

#include "crossover_filter.h"
#include "vst_engine.h"
#include "vst_parameters.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this very file again for each further target, so the name must match
// the file and be reachable through the include path.
#define HWY_TARGET_INCLUDE "vst_mix_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "biquad_lanes_inl.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Stores the lanes of v that lie below frames - t: a run's last vector may be partial. Rows read
// by the kernels below are padded to kVstChunkFrames (a multiple of every lane count), so that
// last vector loads whole; its lanes beyond the run are computed and dropped.
template <class D, class V> HWY_INLINE void StoreRun(D d, V v, float* out, int32_t t, int32_t frames) {
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    // With 8 lanes and a run of 101 frames, the vector at t = 96 stores 5 lanes, and out[101]
    // onwards keeps its old contents.
    if (frames - t >= lanes) {
        hn::StoreU(v, d, out + t);
    } else {
        hn::BlendedStore(v, hn::FirstN(d, static_cast<size_t>(frames - t)), d, out + t);
    }
}

// Plain multiplications and additions only: no fused multiply-add, whatever the target offers.
void StageSpeakerTerms(const float* x, float s, float* direct, float* spread, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    // Splits the input into a direct and a spread share: with s = 0.25, a sample of 0.8 becomes
    // 0.6 and 0.2.
    const float keep = 1.0f - s;
    const auto vKeep = hn::Set(d, keep);
    const auto vS = hn::Set(d, s);
    int32_t f = 0;
    for (; f + lanes <= frames; f += lanes) {
        const auto v = hn::LoadU(d, x + f);
        hn::StoreU(hn::Mul(vKeep, v), d, direct + f);
        hn::StoreU(hn::Mul(v, vS), d, spread + f);
    }
    // The remaining frames go one by one, so x is not read past the run and needs no padding,
    // unlike the rows of the kernels below.
    for (; f < frames; ++f) {
        direct[f] = keep * x[f];
        spread[f] = x[f] * s;
    }
}

// Each frame is the sum over sources of gain * (direct * directGain + spread * spreadGain / n).
// With direct 0.6 at gain 0.5, spread 0.2 at gain 1, n = 4 and a source gain of 2, that is (0.3 +
// 0.05) * 2 = 0.7. n must not be zero. With no sources the row is filled with zeros rather than
// left alone.
void MixSpeakerRow(const LaneTerms& t, float n, const float* scale, float* row, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto vN = hn::Set(d, n);
    for (int32_t f = 0; f < frames; f += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < t.count; ++i) {
            const auto a = hn::Mul(hn::LoadU(d, t.direct[i] + f), hn::Set(d, t.directGain[i]));
            // Dividing by n after the product matters for the last bits: multiplying by a
            // precomputed 1 / n can round differently.
            const auto b = hn::Div(hn::Mul(hn::LoadU(d, t.spread[i] + f), hn::Set(d, t.spreadGain[i])), vN);
            acc = hn::Add(acc, hn::Mul(hn::Add(a, b), hn::Set(d, t.gain[i])));
        }
        // A null scale leaves the sum unscaled.
        StoreRun(d, scale != nullptr ? hn::Mul(hn::Set(d, *scale), acc) : acc, row, f, frames);
    }
}

// Here t.direct must point to unsplit input, because the spread share is taken inside through
// spreadAmount; rows already split by stageSpeakerTerms would have it applied twice. t.spread is
// not read.
void MixMixdownRow(const LaneTerms& t, float n, float scale, float* row, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto vN = hn::Set(d, n);
    for (int32_t f = 0; f < frames; f += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < t.count; ++i) {
            const auto x = hn::LoadU(d, t.direct[i] + f);
            const auto a =
                hn::Mul(hn::Mul(x, hn::Set(d, t.directGain[i])), hn::Set(d, 1.0f - t.spreadAmount[i]));
            const auto b =
                hn::Div(hn::Mul(hn::Mul(x, hn::Set(d, t.spreadGain[i])), hn::Set(d, t.spreadAmount[i])), vN);
            acc = hn::Add(acc, hn::Mul(hn::Add(a, b), hn::Set(d, t.gain[i])));
        }
        StoreRun(d, hn::Mul(hn::Set(d, scale), acc), row, f, frames);
    }
}

// Lanes hold loudspeakers here, not frames: a recursive filter needs its previous output, so
// frames must run in order, while the loudspeakers are independent. rows needs mix.speakers + 1
// entries, the last being the low-pass output. Direct gains come from mix.pairRow, not from
// t.directGain.
void MixWithCrossover(const CrossoverMix& mix, MultiBiquadState& hs, BiquadState& lowPassState,
                      DcBlockState& dcBlockState, const float* bus, float* const* rows, int32_t frames) {
    // The cap keeps group loads within eight entries. The gain rows must therefore have eight
    // readable entries even for a smaller layout: with 5 loudspeakers and 4 lanes, the second
    // group starts at 4, loads four gains and uses one.
    const hn::CappedTag<float, 8> d; // the eight loudspeakers at most
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const LaneTerms& t = mix.terms;
    const auto vN = hn::Set(d, mix.n);
    const auto a0 = hn::Set(d, mix.highPass.a0);
    const auto a1 = hn::Set(d, mix.highPass.a1);
    const auto a2 = hn::Set(d, mix.highPass.a2);
    const auto b1 = hn::Set(d, mix.highPass.b1);
    const auto b2 = hn::Set(d, mix.highPass.b2);
    const auto scale = hn::Set(d, mix.scale);
    alignas(64) float y[8];
    for (int32_t c0 = 0; c0 < mix.speakers; c0 += lanes) {
        auto x1 = hn::LoadU(d, hs.x1 + c0);
        auto x2 = hn::LoadU(d, hs.x2 + c0);
        auto y1 = hn::LoadU(d, hs.y1 + c0);
        auto y2 = hn::LoadU(d, hs.y2 + c0);
        const int32_t here = mix.speakers - c0 < lanes ? mix.speakers - c0 : lanes;
        for (int32_t f = 0; f < frames; ++f) {
            auto acc = hn::Zero(d);
            for (int32_t i = 0; i < t.count; ++i) {
                const auto a = hn::Mul(hn::Set(d, t.direct[i][f]), hn::LoadU(d, mix.pairRow[i] + c0));
                const auto b =
                    hn::Div(hn::Mul(hn::Set(d, t.spread[i][f]), hn::LoadU(d, mix.spreadRow[i] + c0)), vN);
                acc = hn::Add(acc, hn::Mul(hn::Add(a, b), hn::Set(d, t.gain[i])));
            }
            const auto v = BiquadStepLanes(acc, a0, a1, a2, b1, b2, x1, x2, y1, y2);
            hn::Store(hn::Mul(scale, v), d, y);
            for (int32_t c = 0; c < here; ++c) {
                // A null row only drops the sample; the filter has already stepped, so that
                // loudspeaker's history stays continuous if its output is connected later.
                if (rows[c0 + c] != nullptr) {
                    rows[c0 + c][f] = y[c];
                }
            }
        }
        // The histories of loudspeakers beyond the layout stay as they were.
        const auto kept = hn::FirstN(d, static_cast<size_t>(here));
        hn::BlendedStore(x1, kept, d, hs.x1 + c0);
        hn::BlendedStore(x2, kept, d, hs.x2 + c0);
        hn::BlendedStore(y1, kept, d, hs.y1 + c0);
        hn::BlendedStore(y2, kept, d, hs.y2 + c0);
    }
    float* lfe = rows[mix.speakers];
    // The low-pass runs even when its output is null, again to keep its history moving. The states
    // are worked on as local copies and written back after the run.
    BiquadState low = lowPassState;
    DcBlockState dc = dcBlockState;
    const BiquadCoeffs lp = mix.lowPass;
    for (int32_t f = 0; f < frames; ++f) {
        float v = biquadStep(lp, low.x1, low.x2, low.y1, low.y2, bus[f]);
        // With blockDc off, the blocker's state is written back unchanged.
        if (mix.blockDc) {
            v = dcBlock(dc, v);
        }
        if (lfe != nullptr) {
            lfe[f] = mix.lfeScale * v;
        }
    }
    lowPassState = low;
    dcBlockState = dc;
}

// Whole groups of G vectors of frames from t on; returns where they end.
template <int G, class D>
HWY_INLINE int32_t FirGroups(D d, const float* coeffs, int32_t taps, const float* now, float* out, int32_t t,
                             int32_t frames) {
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    for (; t + G * lanes <= frames; t += G * lanes) {
        // An array of vectors needs a vector type of fixed size; the sizeless vectors of SVE or
        // RVV cannot be array elements.
        decltype(hn::Zero(d)) acc[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            acc[g] = hn::Zero(d);
        }
        // Taps are added in ascending order here and in FirRun's last loop, so a frame's order of
        // summation does not depend on which group it falls into.
        for (int32_t k = 0; k < taps; ++k) {
            const auto c = hn::Set(d, coeffs[k]);
            const float* x = now + t - k;
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                acc[g] = hn::Add(acc[g], hn::Mul(c, hn::LoadU(d, x + g * lanes)));
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            hn::StoreU(acc[g], d, out + t + g * lanes);
        }
    }
    return t;
}

void FirRun(const float* coeffs, int32_t taps, const float* line, float* out, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    // The line holds taps earlier inputs, then the run. Output t sums coeffs[k] * now[t - k], so
    // with 32 taps the first output reads back to line[1]. Behind the run the line must be padded,
    // since the last vector loads whole.
    const float* now = line + taps; // the run's first input
    int32_t t = 0;
    // Eight, four and two runs of lanes at once: independent sums, so their additions overlap, and
    // each coefficient is loaded once for all of them.
    t = FirGroups<8>(d, coeffs, taps, now, out, t, frames);
    // With 8 lanes, 101 frames split into one group of 64 and one of 32; the 5 left are too few
    // for a pair of vectors and go to the loop below.
    t = FirGroups<4>(d, coeffs, taps, now, out, t, frames);
    t = FirGroups<2>(d, coeffs, taps, now, out, t, frames);
    for (; t < frames; t += lanes) {
        auto a = hn::Zero(d);
        for (int32_t k = 0; k < taps; ++k) {
            a = hn::Add(a, hn::Mul(hn::Set(d, coeffs[k]), hn::LoadU(d, now + t - k)));
        }
        StoreRun(d, a, out, t, frames);
    }
}

// Fades from previous to current and writes the result over current. The weight of current is
// (counter + t) / length: with length 16 and counter 4, the first frame takes 0.25 of current and
// 0.75 of previous, the next 0.3125. Nothing clamps the weight, so the caller must end the run
// before counter + t passes length, and length must not be zero.
void CrossfadeRun(const float* previous, float* current, int32_t counter, int32_t length, int32_t frames) {
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto len = hn::Set(d, static_cast<float>(length));
    const auto one = hn::Set(d, 1.0f);
    for (int32_t t = 0; t < frames; t += lanes) {
        const auto n = hn::ConvertTo(d, hn::Add(hn::Iota(di, 0), hn::Set(di, counter + t)));
        const auto w = hn::Div(n, len);
        const auto blended = hn::Add(hn::Mul(w, hn::LoadU(d, current + t)),
                                     hn::Mul(hn::Sub(one, w), hn::LoadU(d, previous + t)));
        // Samples of current behind the run stay as they were, so a fade may cover just the start
        // of a longer row.
        StoreRun(d, blended, current, t, frames);
    }
}

void WeightedSum(const float* const* rows, const float* gains, int32_t count, float scale, float* out,
                 int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    for (int32_t t = 0; t < frames; t += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < count; ++i) {
            // With a count of zero the sum stays at zero and the output is silence.
            acc = hn::Add(acc, hn::Mul(hn::LoadU(d, rows[i] + t), hn::Set(d, gains[i])));
        }
        StoreRun(d, hn::Mul(hn::Set(d, scale), acc), out, t, frames);
    }
}

void AdvanceOffsets(float* offset, const float* increment, const int32_t* mode, int32_t frames) {
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto zero = hn::Zero(d);
    const auto twoPi = hn::Set(d, kVstTwoPi);
    for (int32_t b = 0; b < 8; b += lanes) {
        if (b + lanes > 8) {
            break; // wider than the eight slots: never on the targets built here
        }
        const auto original = hn::LoadU(d, offset + b);
        const auto inc = hn::LoadU(d, increment + b);
        const auto m = hn::LoadU(di, mode + b);
        const auto active = hn::RebindMask(d, hn::Ne(m, hn::Set(di, kLfoIdle)));
        const auto cw = hn::RebindMask(d, hn::Eq(m, hn::Set(di, kLfoClockwise)));
        const auto ccw = hn::RebindMask(d, hn::Eq(m, hn::Set(di, kLfoCounterClockwise)));
        const auto still = hn::Eq(inc, zero);
        // The check on frames matters: a call with no frames must leave the offsets untouched, not
        // reset them.
        if (frames > 0 && hn::AllTrue(d, hn::Or(still, hn::Not(active)))) {
            // Every active slot in this group sits still: each frame leaves its offset at 0.
            hn::StoreU(hn::IfThenZeroElse(active, original), d, offset + b);
            continue;
        }
        auto o = original;
        for (int32_t f = 0; f < frames; ++f) {
            // Idle lanes are moved too, but the final store puts their original values back.
            o = hn::IfThenElse(cw, hn::Sub(o, inc), hn::Add(o, inc));
            // Wrapping repeats because one increment may exceed a full turn. Clockwise lanes wrap
            // below 0, counter-clockwise ones from two pi upwards: 0.1 less 0.3 gives -0.2, which
            // becomes about 6.083. Lanes already in range keep their value while others wrap.
            for (;;) {
                const auto low = hn::And(cw, hn::Lt(o, zero));
                const auto high = hn::And(ccw, hn::Ge(o, twoPi));
                if (hn::AllFalse(d, hn::Or(low, high))) {
                    break;
                }
                o = hn::IfThenElse(low, hn::Add(o, twoPi), hn::IfThenElse(high, hn::Sub(o, twoPi), o));
            }
            // An increment of exactly zero resets the offset to 0 instead of holding it, matching
            // the shortcut above.
            o = hn::IfThenZeroElse(still, o);
        }
        hn::StoreU(hn::IfThenElse(active, o, original), d, offset + b);
    }
    // With 4 or 8 lanes this is 8 and the loop below does nothing; with 16 lanes it is 0 and all
    // eight slots take the scalar path.
    const int32_t done = (8 / lanes) * lanes;
    for (int32_t j = done; j < 8; ++j) {
        if (mode[j] == kLfoIdle) {
            continue;
        }
        float o = offset[j];
        for (int32_t f = 0; f < frames; ++f) {
            o = lfoStep(o, increment[j], mode[j] == kLfoClockwise);
        }
        offset[j] = o;
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

// Each export builds a table of the per-target versions, and HWY_ONCE confines these definitions
// to a single pass. A new kernel needs its function in HWY_NAMESPACE, an export here and a wrapper
// that dispatches through it.
HWY_EXPORT(StageSpeakerTerms);
HWY_EXPORT(MixSpeakerRow);
HWY_EXPORT(MixMixdownRow);
HWY_EXPORT(AdvanceOffsets);
HWY_EXPORT(FirRun);
HWY_EXPORT(MixWithCrossover);

void mixWithCrossover(const CrossoverMix& mix, MultiBiquadState& highPassState, BiquadState& lowPassState,
                      DcBlockState& dcBlockState, const float* bus, float* const* rows, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(MixWithCrossover)(mix, highPassState, lowPassState, dcBlockState, bus, rows, frames);
}
HWY_EXPORT(CrossfadeRun);
HWY_EXPORT(WeightedSum);

void firRun(const float* coeffs, int32_t taps, const float* line, float* out, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(FirRun)(coeffs, taps, line, out, frames);
}

void crossfadeRun(const float* previous, float* current, int32_t counter, int32_t length, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(CrossfadeRun)(previous, current, counter, length, frames);
}

void weightedSum(const float* const* rows, const float* gains, int32_t count, float scale, float* out,
                 int32_t frames) {
    HWY_DYNAMIC_DISPATCH(WeightedSum)(rows, gains, count, scale, out, frames);
}

// All three arrays must hold eight entries, however many slots are in use; unused ones are marked
// kLfoIdle.
void advanceOffsets(float* offset, const float* increment, const int32_t* mode, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(AdvanceOffsets)(offset, increment, mode, frames);
}

// The output rows must still be padded to kVstChunkFrames for the mixing kernels, which load whole
// vectors; what lies behind the run may hold old values, since those lanes are dropped.
void stageSpeakerTerms(const float* x, float s, float* direct, float* spread, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(StageSpeakerTerms)(x, s, direct, spread, frames);
}

void mixSpeakerRow(const LaneTerms& terms, float n, const float* scale, float* row, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(MixSpeakerRow)(terms, n, scale, row, frames);
}

void mixMixdownRow(const LaneTerms& terms, float n, float scale, float* row, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(MixMixdownRow)(terms, n, scale, row, frames);
}

} // namespace orbivox
#endif
