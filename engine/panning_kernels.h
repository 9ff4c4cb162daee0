// The panner's per-frame arithmetic across sources or outputs in vector lanes, compiled for every
// instruction set the build dispatches to. Each lane does exactly the scalar operations of the
// laws in panning_laws.h and the loudspeaker mix, so results are bit for bit the scalar ones.
#pragma once

#include <cstdint>

#include "panning_laws.h"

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

// The gain rows of doVBAP for the first `sources` of eight angles in such a layout: in row i the
// columns below `outputs` are zeroed and the pair of angle[i] (the last loudspeaker at or below
// it and the next, the last pairing with the first) takes pairGainsFromTrig's gains, the angle's
// cosine and sine from sineCosineInLanes. Returns false, having written nothing, unless every
// one of those angles is folded (0 <= angle < 2 pi, in double).
bool vbapRowsInLanes(const AscendingLayoutTrig& layout, const float* angle, uint32_t sources,
                     uint32_t outputs, float (*rows)[kPanLanes]);

// The mixdown gain rows of the first `sources` of eight angles for sourceCount sources, as
// calcMixdownGains gives them, the angle's cosine and sine from sineCosineInLanes. Returns false,
// having written nothing, unless every one of those angles is folded (0 <= angle < 2 pi).
bool mixdownRowsInLanes(const PairTrig& front, const float* angle, uint32_t sources, uint32_t sourceCount,
                        float (*rows)[2]);

// One frame of the stereo mixdown, each source's two terms side by side, the sums in source order:
// left = sum over i of (x[i] mix[i][0] (1 - s[i]) + s[i] x[i] wide[i][0] / n) g[i], right likewise
// with column 1. x, s and g hold eight entries each (those from `sources` on are not summed).
void mixStereoFrame(uint32_t sources, const float* x, const float* s, const float* g, const float (*mix)[2],
                    const float (*wide)[kPanLanes], float n, float* left, float* right);

// One frame of the loudspeaker mix, all eight columns side by side, the sources summed in index
// order: rows[c][frame] for c < columns = sum over i of ((1 - s[i]) x pair[i][c] + x s[i] wide[i][c] / n)
// g[i] with x = inputs[i][frame]. The routine is the one for the instruction set chosen now, so that it is
// called frame after frame without the choice each time (take it again once per chunk).
using MixLoudspeakerFrameRoutine = void (*)(uint32_t sources, const float* const* inputs, uint32_t frame,
                                            const float* s, const float* g, const float (*pair)[kPanLanes],
                                            const float (*wide)[kPanLanes], float n, uint32_t columns,
                                            float* const* rows);
MixLoudspeakerFrameRoutine mixLoudspeakerFrameRoutine();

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
