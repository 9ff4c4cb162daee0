// The motion step of every source side by side in vector lanes: the offset's step and the slewing
// step of the angle and the spread, lane l doing exactly the float and double operations of
// incOffsetAngles and updateAngles for source l.
#pragma once

#include <cstdint>

namespace orbivox {

// The state and settings of up to eight sources (every array holds eight entries; only the first
// `sources` are read as sources and written).
struct MotionLanes {
    const float* sourceAngle;
    const float* lfoIncrement;
    const bool* clockwise;
    const float* targetSpread;
    float* lfoOffset;
    float* effectiveAngle;
    float* currentSpread;
};

// The floats just above pi, 2 pi and 4 pi (the kernels' thresholds).
struct MotionThresholds {
    float piUp, twoPiUp, fourPiUp;
};

struct MotionStepResult {
    bool angleMoved;  // some angle's slewing step ran
    bool spreadMoved; // some spread's slewing step ran
    bool unchanged;   // offsets, angles and spreads hold the same bits as before
};

// One motion step of every source. The lanes take the steps of the cases that motion meets: an
// offset and an angle that need at most one wrap of 2 pi, within (-2 pi, 4 pi). For anything else
// (NaN or infinite angles, huge values, an increment beyond 2 pi) it returns false having
// written nothing, and the step is left to the general routines.
bool motionStepInLanes(const MotionLanes& m, uint32_t sources, MotionStepResult& result);
// The slewing step alone (updateAngles), the offsets as they are.
bool slewingStepInLanes(const MotionLanes& m, uint32_t sources, MotionStepResult& result);

} // namespace orbivox
