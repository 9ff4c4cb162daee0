/*
 * Answers the selectors common to all components, using the object for close and version, and
 * looks up the description under which its component is registered.
 */
#include "component_base.h"

ComponentDescription ComponentBase::GetComponentDescription() const {
    // The braces zero the struct, and the lookup status is not examined, so an unknown component
    // gives zeros.
    ComponentDescription description{};
    GetComponentInfo(GetComponentOfInstance(mComponentInstance), &description);
    return description;
}

ComponentResult ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* object) {
    if (!params) {
        return paramErr;
    }
    switch (params->what) {
    case kComponentCloseSelect:
        if (object) {
            // Must precede the delete: virtual calls made from a base destructor no longer reach
            // the derived class.
            object->PreDestructor();
            delete object;
        }
        // Closing without an object also succeeds.
        return noErr;
    case kComponentVersionSelect:
        return object ? object->Version() : invalidComponentID;
    case kComponentCanDoSelect: {
        SInt16 selector = SInt16(params->params[0]);
        // Only selectors in this list are reported as known; the default branch below still
        // returns badComponentSelector for the Audio Unit ones.
        bool known =
            (selector >= kComponentVersionSelect && selector <= kComponentOpenSelect) ||
            selector == kAudioUnitInitializeSelect || selector == kAudioUnitUninitializeSelect ||
            (selector >= kAudioUnitGetPropertyInfoSelect && selector <= kAudioUnitSetParameterSelect) ||
            selector == kAudioUnitResetSelect || selector == kAudioUnitRenderSelect ||
            selector == kAudioUnitScheduleParametersSelect;
        return known ? 1 : 0;
    }
    default:
        return badComponentSelector;
    }
}
