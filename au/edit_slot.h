// The edit slot: reads the parameter values into the engine (the first step of the change
// detection), swapping the slot when another source is selected and keeping solo and mute of the
// selected source apart. The same code runs on the control side (writing the parameter store and
// notifying listeners) and on the render side (writing only its own copy of the values).
#pragma once

#include "orbivox_parameters.h"
#include "source_settings.h"
#include "spatial_engine.h"

namespace orbivox {

// What the slot does with a value it changes by itself, and with an announcement.
class SlotSink {
public:
    virtual ~SlotSink() = default;
    virtual void write(AuParameterId id, float value) = 0;
    virtual void announce(AuParameterId id) = 0;
};

// values holds the fifteen parameter values as the slot reads them; the slot's own writes land in
// values and go to the sink.
void runEditSlot(SpatialEngine& engine, ParameterValues& values, SlotSink& sink);

} // namespace orbivox
