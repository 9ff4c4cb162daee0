// The seven stored settings of one source, as the engine's per-source arrays hold them.
#pragma once

#include "spatial_engine.h"

namespace orbivox {

struct SourceSettings {
    float angle; // radians
    float spread;
    float gain;
    float rate;
    bool mute;
    bool sync;
    bool clockwise;
};

SourceSettings sourceSettings(const SpatialEngine& engine, int source);
void applySourceSettings(SpatialEngine& engine, int source, const SourceSettings& settings);

} // namespace orbivox
