#include "spatial_engine.h"

namespace orbivox {

SpatialEngine::~SpatialEngine() = default;

// A minimal preparation that makes the gain families renderable: no filter objects are created.
void SpatialEngine::prepare(uint32_t sourceCount) {
    numSources = sourceCount;
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        effectiveAngle[i] = 0.0f;
        channelGain[i] = 1.0f;
        prevMute[i] = false;
    }
    prevSelectedSource = 0;
    prevOutputFormat = -1;
    zeroOffsetAngles();
    updateParamsIfNeeded();
    doVBAP();
    dcBlocker = false;
    prevSolo = false;
}

} // namespace orbivox
