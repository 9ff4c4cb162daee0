// Cosines and sines of up to eight float angles side by side in vector lanes, compiled for every
// instruction set the build dispatches to. Each lane reduces its angle to a quadrant and a
// remainder of at most pi/4 and sums the Taylor series of both in double, every step one IEEE
// operation (no fused multiply-add), and rounds once to float: each result is the float nearest
// the true cosine or sine, so within one unit in the last place of the one std::cos / std::sin
// gives for the same float, and the same bits on every target.
#pragma once

#include <cstdint>

namespace orbivox {

constexpr uint32_t kSineCosineLanes = 8;

// The largest angle the lanes take: 2 pi rounded to float (just above 2 pi).
constexpr float kSineCosineLanesMaxAngle = 6.28318548f;

// c[l] = cos(theta[l]), s[l] = sin(theta[l]) as floats, for l < count (count <= kSineCosineLanes).
// Angles outside [0, kSineCosineLanesMaxAngle] and NaN take std::cos and std::sin. c and s overlap
// neither theta nor each other.
void sineCosineInLanes(const float* theta, float* c, float* s, uint32_t count);

// The same for one angle, through the lanes.
void sineCosine(float theta, float& c, float& s);

} // namespace orbivox
