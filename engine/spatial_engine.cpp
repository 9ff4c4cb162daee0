#include "spatial_engine.h"

namespace orbivox {

// Every member starts at zero; the effect's constructor then sets the counts, formatListSize and
// sampleRate from its default stream formats.
SpatialEngine::SpatialEngine() = default;

} // namespace orbivox
