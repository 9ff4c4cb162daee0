#include "spatial_engine.h"

namespace orbivox {

// Placeholders for the binaural family and the loudspeaker family with an LFE channel: the motion
// advances as in every family, and every output is silent.
void SpatialEngine::renderBinaural(const float* const* sourceInputs, float* const* outputs, uint32_t frames) {
    (void)sourceInputs;
    for (uint32_t f = 0; f < frames; ++f) {
        incOffsetAngles();
    }
    silenceOutputs(outputs, 0, frames);
}

void SpatialEngine::renderLoudspeakersWithLfe(const float* const* sourceInputs, float* const* outputs,
                                              uint32_t frames) {
    (void)sourceInputs;
    for (uint32_t f = 0; f < frames; ++f) {
        incOffsetAngles();
    }
    silenceOutputs(outputs, 0, frames);
}

} // namespace orbivox
