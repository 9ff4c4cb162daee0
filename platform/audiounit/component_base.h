// Base of every component object: the instance it serves and the generic selectors.
#pragma once

#include "audio_unit_types.h"

class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance) : mComponentInstance(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Runs once the object is fully constructed (the entry calls it after construction).
    virtual void PostConstructor() {}
    // Runs just before the close selector destroys the object.
    virtual void PreDestructor() {}
    virtual ComponentResult Version() { return 0x00010000; }

    ComponentInstance GetComponentInstance() const { return mComponentInstance; }
    // The registered description of the component this instance belongs to (zeros if unknown).
    ComponentDescription GetComponentDescription() const;

    // Close (-2: PreDestructor, then delete), can-do (-3) and version (-4); anything else is
    // badComponentSelector.
    static ComponentResult ComponentEntryDispatch(ComponentParameters* params, ComponentBase* object);

protected:
    ComponentInstance mComponentInstance;
};
