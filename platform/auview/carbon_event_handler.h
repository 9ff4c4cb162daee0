// Base of objects that answer Carbon events of the types they ask for. User-interface thread.
#pragma once

#include "carbon.h"

#include <vector>

struct EventTypeSpec {
    OSType eventClass;
    UInt32 eventKind;
};
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;

class CarbonEventHandler {
public:
    CarbonEventHandler() = default;
    virtual ~CarbonEventHandler() = default;
    CarbonEventHandler(const CarbonEventHandler&) = delete;
    CarbonEventHandler& operator=(const CarbonEventHandler&) = delete;

    // Records the event types this handler wants from the target.
    void WantEventTypes(EventTargetRef target, UInt32 numTypes, const EventTypeSpec* types);
    // True when the event was handled. The base handles none.
    virtual bool HandleEvent(EventRef event);

    const std::vector<EventTypeSpec>& WantedEventTypes() const { return mWanted; }

private:
    std::vector<EventTypeSpec> mWanted;
};
