#include "vst_mix_lanes.h"

#include "vst_parameters.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vst_mix_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Plain multiplications and additions only: no fused multiply-add, whatever the target offers.
void StageSpeakerTerms(const float* x, float s, float* direct, float* spread, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const float keep = 1.0f - s;
    const auto vKeep = hn::Set(d, keep);
    const auto vS = hn::Set(d, s);
    int32_t f = 0;
    for (; f + lanes <= frames; f += lanes) {
        const auto v = hn::LoadU(d, x + f);
        hn::StoreU(hn::Mul(vKeep, v), d, direct + f);
        hn::StoreU(hn::Mul(v, vS), d, spread + f);
    }
    for (; f < frames; ++f) {
        direct[f] = keep * x[f];
        spread[f] = x[f] * s;
    }
}

void MixSpeakerRow(const LaneTerms& t, float n, const float* scale, float* row, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto vN = hn::Set(d, n);
    int32_t f = 0;
    for (; f + lanes <= frames; f += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < t.count; ++i) {
            const auto a = hn::Mul(hn::LoadU(d, t.direct[i] + f), hn::Set(d, t.directGain[i]));
            const auto b = hn::Div(hn::Mul(hn::LoadU(d, t.spread[i] + f), hn::Set(d, t.spreadGain[i])), vN);
            acc = hn::Add(acc, hn::Mul(hn::Add(a, b), hn::Set(d, t.gain[i])));
        }
        hn::StoreU(scale != nullptr ? hn::Mul(hn::Set(d, *scale), acc) : acc, d, row + f);
    }
    for (; f < frames; ++f) {
        float acc = 0.0f;
        for (int32_t i = 0; i < t.count; ++i) {
            acc += (t.direct[i][f] * t.directGain[i] + (t.spread[i][f] * t.spreadGain[i]) / n) * t.gain[i];
        }
        row[f] = scale != nullptr ? *scale * acc : acc;
    }
}

void MixMixdownRow(const LaneTerms& t, float n, float scale, float* row, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto vN = hn::Set(d, n);
    int32_t f = 0;
    for (; f + lanes <= frames; f += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < t.count; ++i) {
            const auto x = hn::LoadU(d, t.direct[i] + f);
            const auto a =
                hn::Mul(hn::Mul(x, hn::Set(d, t.directGain[i])), hn::Set(d, 1.0f - t.spreadAmount[i]));
            const auto b =
                hn::Div(hn::Mul(hn::Mul(x, hn::Set(d, t.spreadGain[i])), hn::Set(d, t.spreadAmount[i])), vN);
            acc = hn::Add(acc, hn::Mul(hn::Add(a, b), hn::Set(d, t.gain[i])));
        }
        hn::StoreU(hn::Mul(hn::Set(d, scale), acc), d, row + f);
    }
    for (; f < frames; ++f) {
        float acc = 0.0f;
        for (int32_t i = 0; i < t.count; ++i) {
            const float x = t.direct[i][f];
            const float s = t.spreadAmount[i];
            acc += ((x * t.directGain[i]) * (1.0f - s) + ((x * t.spreadGain[i]) * s) / n) * t.gain[i];
        }
        row[f] = scale * acc;
    }
}

void SumRows(const float* const* rows, int32_t count, float* row, int32_t frames) {
    const hn::ScalableTag<float> d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    int32_t f = 0;
    for (; f + lanes <= frames; f += lanes) {
        auto acc = hn::Zero(d);
        for (int32_t i = 0; i < count; ++i) {
            acc = hn::Add(acc, hn::LoadU(d, rows[i] + f));
        }
        hn::StoreU(acc, d, row + f);
    }
    for (; f < frames; ++f) {
        float acc = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            acc += rows[i][f];
        }
        row[f] = acc;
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
        auto o = original;
        for (int32_t f = 0; f < frames; ++f) {
            o = hn::IfThenElse(cw, hn::Sub(o, inc), hn::Add(o, inc));
            for (;;) {
                const auto low = hn::And(cw, hn::Lt(o, zero));
                const auto high = hn::And(ccw, hn::Ge(o, twoPi));
                if (hn::AllFalse(d, hn::Or(low, high))) {
                    break;
                }
                o = hn::IfThenElse(low, hn::Add(o, twoPi), hn::IfThenElse(high, hn::Sub(o, twoPi), o));
            }
            o = hn::IfThenZeroElse(still, o);
        }
        hn::StoreU(hn::IfThenElse(active, o, original), d, offset + b);
    }
    const int32_t done = (8 / lanes) * lanes;
    for (int32_t j = done; j < 8; ++j) {
        if (mode[j] == kLfoIdle) {
            continue;
        }
        float o = offset[j];
        for (int32_t f = 0; f < frames; ++f) {
            if (mode[j] == kLfoClockwise) {
                o -= increment[j];
                while (o < 0.0f) {
                    o += kVstTwoPi;
                }
            } else {
                o += increment[j];
                while (o >= kVstTwoPi) {
                    o -= kVstTwoPi;
                }
            }
            o = increment[j] == 0.0f ? 0.0f : o;
        }
        offset[j] = o;
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(StageSpeakerTerms);
HWY_EXPORT(MixSpeakerRow);
HWY_EXPORT(MixMixdownRow);
HWY_EXPORT(SumRows);
HWY_EXPORT(AdvanceOffsets);

void advanceOffsets(float* offset, const float* increment, const int32_t* mode, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(AdvanceOffsets)(offset, increment, mode, frames);
}

void stageSpeakerTerms(const float* x, float s, float* direct, float* spread, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(StageSpeakerTerms)(x, s, direct, spread, frames);
}

void mixSpeakerRow(const LaneTerms& terms, float n, const float* scale, float* row, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(MixSpeakerRow)(terms, n, scale, row, frames);
}

void mixMixdownRow(const LaneTerms& terms, float n, float scale, float* row, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(MixMixdownRow)(terms, n, scale, row, frames);
}

void sumRows(const float* const* rows, int32_t count, float* row, int32_t frames) {
    HWY_DYNAMIC_DISPATCH(SumRows)(rows, count, row, frames);
}

} // namespace orbivox
#endif
