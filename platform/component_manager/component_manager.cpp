/*
 * Keeps a process-wide list of components and passes calls to their entry routines. A component is
 * registered, found by description and opened as an instance; calls then go through
 * CallComponentDispatch until CloseComponent discards the instance. The mutex covers registering,
 * searching and unregistering, while entry routines run without it, so they may call those
 * functions themselves.
 */
#include "component_manager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

struct ComponentRecord {
    ComponentDescription description;
    ComponentRoutine entry;
    // Atomic because opening and closing change it without holding the registry mutex.
    std::atomic<int> openInstances{0};
};

// The storage handle belongs to the entry routine; this code passes it along but does not free it.
struct ComponentInstanceRecord {
    Component component;
    Handle storage;
};

namespace {
// Created on first use, so components can register from static initializers in other source files.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Each record is allocated separately, so a Component pointer stays valid when the vector grows.
std::vector<std::unique_ptr<ComponentRecord>>& registry() {
    static std::vector<std::unique_ptr<ComponentRecord>> r;
    return r;
}
// Zero is a wildcard only in the search value; a zero in a registered description matches only a
// search for zero.
bool matches(OSType want, OSType have) {
    return want == 0 || want == have;
}
} // namespace

Component RegisterComponent(const ComponentDescription* description, ComponentRoutine entry) {
    if (!description || !entry) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(registryMutex());
    // The flags are not compared, so registering again with other flags returns the existing
    // component with its first flags.
    for (auto& r : registry()) {
        if (r->entry == entry && r->description.componentType == description->componentType &&
            r->description.componentSubType == description->componentSubType &&
            r->description.componentManufacturer == description->componentManufacturer) {
            return r.get();
        }
    }
    auto record = std::make_unique<ComponentRecord>();
    record->description = *description;
    record->entry = entry;
    registry().push_back(std::move(record));
    return registry().back().get();
}

OSErr UnregisterComponent(Component component) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    // The address is looked up before anything is read through it, so a component that was already
    // removed gives invalidComponentID.
    auto it = std::find_if(r.begin(), r.end(), [&](auto& c) { return c.get() == component; });
    if (it == r.end()) {
        return OSErr(invalidComponentID);
    }
    if (component->openInstances.load() > 0) {
        return OSErr(validInstancesExist);
    }
    r.erase(it);
    return noErr;
}

// Searches in registration order. With A, B and C registered, passing B starts at index 2 and can
// return C, while passing C gives null. An after that is null or no longer registered starts from
// the beginning. A null description matches every component.
Component FindNextComponent(Component after, const ComponentDescription* looking) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    size_t start = 0;
    if (after) {
        for (size_t i = 0; i < r.size(); ++i) {
            if (r[i].get() == after) {
                start = i + 1;
            }
        }
    }
    for (size_t i = start; i < r.size(); ++i) {
        const ComponentDescription& d = r[i]->description;
        if (!looking || (matches(looking->componentType, d.componentType) &&
                         matches(looking->componentSubType, d.componentSubType) &&
                         matches(looking->componentManufacturer, d.componentManufacturer))) {
            return r[i].get();
        }
    }
    return nullptr;
}

OSErr GetComponentInfo(Component component, ComponentDescription* description) {
    if (!component || !description) {
        return OSErr(paramErr);
    }
    *description = component->description;
    return noErr;
}

OSErr OpenAComponent(Component component, ComponentInstance* instance) {
    if (!instance) {
        return OSErr(paramErr);
    }
    *instance = nullptr;
    if (!component) {
        return OSErr(invalidComponentID);
    }
    auto* record = new (std::nothrow) ComponentInstanceRecord{component, nullptr};
    if (!record) {
        return OSErr(memFullErr);
    }
    // The instance is passed as argument 0 so the entry can attach its storage with
    // SetComponentInstanceStorage.
    ComponentParameters p = MakeComponentParameters(kComponentOpenSelect, record);
    ComponentResult result = component->entry(&p, nullptr);
    if (result != noErr) {
        // No close call follows a failed open, so the entry must itself free whatever it allocated
        // before returning the error.
        delete record;
        return OSErr(result);
    }
    component->openInstances.fetch_add(1);
    *instance = record;
    return noErr;
}

OSErr CloseComponent(ComponentInstance instance) {
    if (!instance) {
        return OSErr(invalidComponentID);
    }
    ComponentParameters p = MakeComponentParameters(kComponentCloseSelect, instance);
    // The entry gets its storage for the last time here. Whatever status it returns, the instance
    // is deleted, so the caller must not use or close it again.
    ComponentResult result = instance->component->entry(&p, instance->storage);
    // Lowered only after the close call, so the component cannot be unregistered while that call
    // is running.
    instance->component->openInstances.fetch_sub(1);
    delete instance;
    return OSErr(result);
}

Component GetComponentOfInstance(ComponentInstance instance) {
    return instance ? instance->component : nullptr;
}

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage) {
    if (instance) {
        instance->storage = storage;
    }
}

Handle GetComponentInstanceStorage(ComponentInstance instance) {
    return instance ? instance->storage : nullptr;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, ComponentParameters* params) {
    if (!instance || !params) {
        return invalidComponentID;
    }
    // Reads the storage at call time, so a handle changed during one call reaches the entry with
    // the next.
    return instance->component->entry(params, instance->storage);
}
