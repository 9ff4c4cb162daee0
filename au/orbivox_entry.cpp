#include <memory>
#include <new>

#include "orbivox.h"
#include "orbivox_component.h"

using orbivox::Orbivox;

// Any thread (the host's). Every exception becomes a status: out of memory -108, a 32-bit
// status its value, a 16-bit status its value widened with its sign, anything else -1.
ComponentResult OrbivoxEntry(ComponentParameters* params, Handle storage) {
    try {
        if (!params) {
            return paramErr;
        }
        if (params->what == kComponentOpenSelect) {
            auto instance = ComponentArgument<ComponentInstance>(params, 0);
            auto effect = std::make_unique<Orbivox>(instance);
            effect->PostConstructor();
            SetComponentInstanceStorage(instance, effect.release());
            return noErr;
        }
        return AUBase::ComponentEntryDispatch(params, static_cast<Orbivox*>(storage));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr status) {
        return static_cast<OSStatus>(status);
    } catch (...) {
        return -1;
    }
}
