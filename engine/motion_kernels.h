// The motion step of all sources side by side: incOffsetAngles' offsets and updateAngles' slewing
// of angles and spreads (without the gain tables), lane by lane the scalar steps' operations.
#pragma once

#include <cstdint>

namespace orbivox {

constexpr int kMotionLanes = 8;

struct MotionLanes {
    // In: the settings.
    alignas(32) float sourceAngle[kMotionLanes];
    alignas(32) float lfoIncrement[kMotionLanes];
    alignas(32) float clockwise[kMotionLanes]; // 1.0 where the source turns clockwise
    alignas(32) float targetSpread[kMotionLanes];
    // In and out: the motion state.
    alignas(32) float lfoOffset[kMotionLanes];
    alignas(32) float effectiveAngle[kMotionLanes];
    alignas(32) float currentSpread[kMotionLanes];
    // Out, 1.0 or 0.0 per lane: the angle moved, the spread moved, and the step stayed within
    // what the lanes take (no library fmod, at most one wrap of an offset or a folded sum).
    alignas(32) float angleMoved[kMotionLanes];
    alignas(32) float spreadMoved[kMotionLanes];
    alignas(32) float inLanes[kMotionLanes];
};

void motionStepInLanes(MotionLanes& m);

} // namespace orbivox
