/*
 * Turns each source's rotation offset by one increment per step, then glides its angle and spread
 * towards their targets by at most kSlewStep. A lane version is tried first, with the scalar loops
 * as fallback; both end in finishSlewingStep, which recomputes, defers or marks stale the gain
 * tables that depend on what moved.
 */
#include <cmath>
#include <cstring>

#include "motion_lanes.h"
#include "panning_laws.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox {

namespace {
// Largest step of a rendered angle or spread per motion step.
constexpr float kSlewStep = 0.005f;
} // namespace

void SpatialEngine::calcLfoInc() {
    const uint32_t sources = activeSourceCount();
    const double rate = sampleRate;
    for (uint32_t i = 0; i < sources; ++i) {
        if (tempoSync[i]) {
            // Radians per step at one step per frame: an unsynced rate of 0.5 at 48000 Hz gives 2
            // * 0.5 * pi / 48000, about 0.0000654, half a turn per second.
            lfoIncrement[i] =
                static_cast<float>(2.0 * (static_cast<double>(lfoRate[i]) * tempo) * kPi / rate);
        } else {
            const float doubledRate = 2.0f * lfoRate[i];
            lfoIncrement[i] = static_cast<float>(static_cast<double>(doubledRate) * kPi / rate);
        }
    }
}

void SpatialEngine::zeroOffsetAngles() {
    // Covers inactive sources too, so one that becomes active later does not start from an old
    // offset.
    for (float& offset : lfoOffset) {
        offset = 0.0f;
    }
}

void SpatialEngine::incOffsetAngles() {
    stepMotion();
}

bool SpatialEngine::stepMotion() {
    MotionStepResult step;
    if (motionStepInLanes(motionLanes(), activeSourceCount(), step)) {
        finishSlewingStep(step.angleMoved, step.spreadMoved);
        return !motionMoved && step.unchanged;
    }
    // The state before the step, kept to detect a fixed point.
    float offsets[kMaxSources];
    float angles[kMaxSources];
    float spreads[kMaxSources];
    std::memcpy(offsets, lfoOffset, sizeof offsets);
    std::memcpy(angles, effectiveAngle, sizeof angles);
    std::memcpy(spreads, currentSpread, sizeof spreads);
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        float offset = lfoOffset[i];
        if (clockwise[i]) {
            // Clockwise offsets live in (0, 2 pi]: one that reaches 0 becomes 2 pi.
            offset = offset - lfoIncrement[i];
            while (offset <= 0.0f) {
                offset = stepUpTwoPi(offset);
            }
        } else {
            offset = offset + lfoIncrement[i];
            // Counterclockwise offsets stay below 2 pi instead, so here a full turn wraps to the
            // bottom of the range.
            while (static_cast<double>(offset) >= kTwoPi) {
                offset = stepDownTwoPi(offset);
            }
        }
        lfoOffset[i] = offset;
    }
    updateAngles();
    // motionMoved alone is not enough: an offset can advance too little to change the rounded
    // target, and wrapping can rewrite an angle without a glide.
    return !motionMoved && std::memcmp(offsets, lfoOffset, sizeof offsets) == 0 &&
           std::memcmp(angles, effectiveAngle, sizeof angles) == 0 &&
           std::memcmp(spreads, currentSpread, sizeof spreads) == 0;
}

void SpatialEngine::updateAngles() {
    MotionStepResult step;
    if (slewingStepInLanes(motionLanes(), activeSourceCount(), step)) {
        finishSlewingStep(step.angleMoved, step.spreadMoved);
        return;
    }
    bool angleMoved = false;
    bool spreadMoved = false;
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        const float target = fmodFloat(sourceAngle[i] + lfoOffset[i], kTwoPi);
        const float cur = fmodFloat(effectiveAngle[i], kTwoPi);
        effectiveAngle[i] = cur;
        if (!(target == cur)) {
            // Glide along the shorter arc; a difference of exactly pi goes down when positive.
            const float d = target - cur;
            const double wide = d;
            // With cur 6.2 and target 0.7, d is -5.5, at or below -pi, so the angle steps up to
            // 6.205 and reaches the target through 2 pi.
            if (wide >= kPi || (d < -kSlewStep && wide > -kPi)) {
                effectiveAngle[i] = cur - kSlewStep;
            } else if (wide <= -kPi || (d > kSlewStep && wide < kPi)) {
                effectiveAngle[i] = cur + kSlewStep;
            } else {
                // Within one step of the target it lands exactly, so the next comparison is equal
                // and the glide ends.
                effectiveAngle[i] = target;
            }
            angleMoved = true;
        }
        // Folding comes after the glide because a step can leave the range: 0.002 - 0.005 is below
        // zero.
        effectiveAngle[i] = foldAngle(effectiveAngle[i]);

        if (!(targetSpread[i] == currentSpread[i])) {
            // Spread does not wrap, so it moves straight: 0 to 0.012 takes three steps, 0.005,
            // 0.010 and 0.012.
            const float ds = targetSpread[i] - currentSpread[i];
            if (ds > kSlewStep) {
                currentSpread[i] = currentSpread[i] + kSlewStep;
            } else if (ds < -kSlewStep) {
                currentSpread[i] = currentSpread[i] - kSlewStep;
            } else {
                currentSpread[i] = targetSpread[i];
            }
            spreadMoved = true;
        }
    }
    finishSlewingStep(angleMoved, spreadMoved);
}

void SpatialEngine::finishSlewingStep(bool angleMoved, bool spreadMoved) {
    // Stored on both the lane and scalar paths, before stepMotion reads it for its result.
    motionMoved = angleMoved || spreadMoved;
    // Of the two direction tables, only the one that the current layout renders from follows a
    // moving angle; the spread lobe follows both the angle and the spread, in every layout.
    if (angleMoved) {
        if (numSpeakers < 3) {
            if (outputFormat == kOutputFormatBinaural) {
                mixdownStale = true;
            } else {
                computeOrDefer(deferredMixdown, &SpatialEngine::calcMixdown);
            }
        } else {
            computeOrDefer(deferredVbap, &SpatialEngine::doVBAP);
        }
    }
    if (angleMoved || spreadMoved) {
        if (outputFormat == kOutputFormatBinaural) {
            spreadStale = true;
        } else {
            computeOrDefer(deferredSpread, &SpatialEngine::doSpreading);
        }
    }
}

} // namespace orbivox
