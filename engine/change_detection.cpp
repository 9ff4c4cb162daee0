#include <cstring>

#include "spatial_engine.h"

namespace orbivox {

namespace {
// Exact comparison in which a NaN on either side counts as a change.
bool differs(float a, float b) {
    return !(a == b);
}
} // namespace

void SpatialEngine::deferTable(DeferredTable& table) {
    table.pending = true;
    std::memcpy(table.angles, effectiveAngle, sizeof table.angles);
    std::memcpy(table.spreads, currentSpread, sizeof table.spreads);
    table.masterGain = masterGain;
}

void SpatialEngine::computeDeferred(DeferredTable& table, void (SpatialEngine::*compute)()) {
    if (!table.pending) {
        return;
    }
    DeferredTable now = {};
    std::memcpy(now.angles, effectiveAngle, sizeof now.angles);
    std::memcpy(now.spreads, currentSpread, sizeof now.spreads);
    now.masterGain = masterGain;
    std::memcpy(effectiveAngle, table.angles, sizeof table.angles);
    std::memcpy(currentSpread, table.spreads, sizeof table.spreads);
    masterGain = table.masterGain;
    (this->*compute)(); // clears pending
    std::memcpy(effectiveAngle, now.angles, sizeof now.angles);
    std::memcpy(currentSpread, now.spreads, sizeof now.spreads);
    masterGain = now.masterGain;
}

// Runs on whichever thread owns this engine record, never while one of its blocks renders: the
// caller's thread for a control-side record (or in prepare), the render thread between blocks for
// a record that replays the control side's changes.
void SpatialEngine::updateParamsIfNeeded() {
    deferTables = true;
    detectChanges();
    deferTables = false;
    computeDeferred(deferredMixdown, &SpatialEngine::calcMixdown);
    computeDeferred(deferredVbap, &SpatialEngine::doVBAP);
    computeDeferred(deferredSpread, &SpatialEngine::doSpreading);
}

void SpatialEngine::detectChanges() {
    if (parameterSource != nullptr) {
        parameterSource->acquireParams(*this);
    }
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        // The engine-wide rows sit inside the loop; each fires at most once, its copy updated at once.
        if (differs(effectiveAngle[i], sourceAngle[i]) || differs(currentSpread[i], targetSpread[i])) {
            updateAngles();
        }
        if (differs(masterGain, prevMasterGain)) {
            doSpreading();
            doVBAP();
            calcMixdown();
            prevMasterGain = masterGain;
        }
        if (differs(lfeCutoff, prevLfeCutoff)) {
            calcCoefs(lfeCutoff);
            prevLfeCutoff = lfeCutoff;
        }
        if (differs(lfoRate[i], prevLfoRate[i])) {
            calcLfoInc();
            if (lfoRate[i] == 0.0f) {
                lfoOffset[i] = 0.0f;
            }
            updateAngles();
            prevLfoRate[i] = lfoRate[i];
        }
        if (tempoSync[i] != prevTempoSync[i]) {
            calcLfoInc();
            updateAngles();
            prevTempoSync[i] = tempoSync[i];
        }
        if (isStereoMixdown != prevIsStereoMixdown) {
            calcLfoInc();
            updateAngles();
            calcMixdown();
            prevIsStereoMixdown = isStereoMixdown;
        }
        if (clockwise[i] != prevClockwise[i]) {
            calcLfoInc();
            updateAngles();
            prevClockwise[i] = clockwise[i];
        }
    }
}

} // namespace orbivox
