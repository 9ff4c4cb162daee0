// The panner's per-frame arithmetic across sources or outputs in vector lanes, compiled for every
// instruction set the build dispatches to. Each lane does exactly the scalar operations of the
// laws in panning_laws.h and the loudspeaker mix, so results are bit for bit the scalar ones.
#pragma once

#include <cstdint>

namespace orbivox {

constexpr int kPanLanes = 8;

// The operands of pairGainsFromTrig for up to eight sources, one lane each.
struct PairTrigLanes {
    alignas(32) float ct[kPanLanes];
    alignas(32) float st[kPanLanes];
    alignas(32) float ca[kPanLanes];
    alignas(32) float sa[kPanLanes];
    alignas(32) float cb[kPanLanes];
    alignas(32) float sb[kPanLanes];
};

// gainA[l], gainB[l] = pairGainsFromTrig of lane l with m, for every lane.
void pairGainsInLanes(const PairTrigLanes& in, double m, float* gainA, float* gainB);

// A layout whose angles ascend strictly: bounds holds the angles with +infinity past the count,
// cosine and sine those of the angles, m the square root of the master gain in double.
struct AscendingLayoutTrig {
    const float* bounds;
    const float* cosine;
    const float* sine;
    uint32_t speakers; // 1..kPanLanes
    double m;
};

// The pair law of eight folded angles theta (with their cosines ct and sines st) in such a layout:
// lane l's pair starts at the last loudspeaker at or below the angle, the last loudspeaker pairing
// with the first; columnA[l], columnB[l] are its loudspeakers, paired[l] is nonzero unless the
// angle brackets no pair (NaN), and gainA[l], gainB[l] are pairGainsFromTrig of that pair.
void ascendingPairGainsInLanes(const AscendingLayoutTrig& layout, const float* theta, const float* ct,
                               const float* st, int32_t* columnA, int32_t* columnB, int32_t* paired,
                               float* gainA, float* gainB);

// One frame of the loudspeaker mix, all eight columns side by side, the sources summed in index
// order: row[c] = sum over i of ((1 - s[i]) x[i] pair[i][c] + x[i] s[i] wide[i][c] / n) g[i].
void mixLoudspeakerFrame(uint32_t sources, const float* x, const float* s, const float* g,
                         const float (*pair)[kPanLanes], const float (*wide)[kPanLanes], float n, float* row);

// The spread law of count lanes (a multiple of kSpreadLaneStep, at most kMaxSpreadLanes), each
// a source angle a, a loudspeaker angle b and an exponent e:
// gains[l] = float(0.5 (1 - (0.9 angularDistance(a, b) / pi)^e)) * masterGain. The power is taken
// in lanes, from tables of the distance's bits and short series whose every step is one IEEE
// operation, so each gain is within one unit in the last place of the one std::pow gives and the
// same on every target; lanes outside the lanes' range (a distance of zero, subnormal or above pi,
// a power above e^-0.0001, NaN) come from std::pow.
constexpr uint32_t kSpreadLaneStep = 8;
constexpr uint32_t kMaxSpreadLanes = 64;
void spreadGainsInLanes(const float* a, const float* b, const double* e, float masterGain, float* gains,
                        uint32_t count);
// The same law for one distance (radians), without the master gain.
float spreadLawGain(float d, double e);

} // namespace orbivox
