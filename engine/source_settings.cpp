/*
 * Copies one source's settings out of and back into the engine's arrays, without range-checking
 * the index.
 */
#include "source_settings.h"

namespace orbivox {

SourceSettings sourceSettings(const SpatialEngine& e, int i) {
    // Order must match the struct's fields; swapped floats would still compile.
    return {e.sourceAngle[i], e.targetSpread[i], e.channelGain[i], e.lfoRate[i],
            e.sourceMute[i],  e.tempoSync[i],    e.clockwise[i]};
}

void applySourceSettings(SpatialEngine& e, int i, const SourceSettings& s) {
    e.sourceAngle[i] = s.angle;
    e.targetSpread[i] = s.spread;
    e.channelGain[i] = s.gain;
    e.lfoRate[i] = s.rate;
    e.sourceMute[i] = s.mute;
    e.tempoSync[i] = s.sync;
    e.clockwise[i] = s.clockwise;
}

} // namespace orbivox
