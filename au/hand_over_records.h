// What the Audio Unit effect's control side hands to its render side: every change-detection
// run as an event carrying the parameter values it started from (the render side replays it
// through the same code), and the complete settings after each control operation.
#pragma once

#include <cstdint>

#include "edit_slot.h"

namespace orbivox {

struct HandOverEvent {
    enum Kind : uint8_t {
        kDetect,        // run the change detection with `values`
        kPrevSelection, // prevSelectedSource = selection (state restore)
        kSources,       // every source's settings (state restore)
    };
    Kind kind;
    int32_t selection;
    ParameterValues values;
    SourceSettings sources[kMaxSources];
};

// The control side's complete settings after its last operation.
struct SettingsState {
    SourceSettings sources[kMaxSources];
    bool soloFlag;
    int32_t selectedSource;
    int32_t prevSelectedSource;
    bool prevSolo;
    bool prevMute[kMaxSources];
    ParameterValues values; // the parameter values after that operation
};

} // namespace orbivox
