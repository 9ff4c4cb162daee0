// The Audio Unit engine's view of one source's binaural objects, for the building blocks of
// impulse_response_switch.h.
#pragma once

#include <cstdint>

#include "impulse_response_switch.h"
#include "spatial_engine.h"

namespace orbivox {

inline BinauralVoice binauralVoiceOf(SpatialEngine& e, uint32_t source) {
    return BinauralVoice{e.hrirFilter[source], e.previousHrirFilter[source],
                         e.itdDelay[source],   e.previousItdDelay[source],
                         e.currentIr[source],  e.crossfadeCounter[source]};
}

// Whether the source's eight objects exist (they do once the engine is prepared for it).
inline bool hasBinauralObjects(const SpatialEngine& e, uint32_t source) {
    for (int ear = 0; ear < 2; ++ear) {
        if (e.hrirFilter[source][ear] == nullptr || e.previousHrirFilter[source][ear] == nullptr ||
            e.itdDelay[source][ear] == nullptr || e.previousItdDelay[source][ear] == nullptr) {
            return false;
        }
    }
    return true;
}

inline BinauralTables binauralTablesOf(const SpatialEngine& e) {
    return BinauralTables{e.hrirTable, e.itdTable};
}

} // namespace orbivox
