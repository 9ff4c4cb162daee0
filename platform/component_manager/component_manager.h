// A small Component Manager: registration of component entries, instances with their storage,
// and dispatch of selector calls to an instance's entry.
#pragma once

#include <cstdint>
#include <type_traits>

#include "mac_types.h"

typedef OSStatus ComponentResult;
typedef void* Handle;
typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;

constexpr int kComponentMaxParams = 8;

// One call of a component: its selector and its arguments, in the order of the caller's function.
struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize; // bytes of params in use
    SInt16 what;     // selector
    intptr_t params[kComponentMaxParams];
};

// The entry of a component: (parameter block, stored object of the instance; null for open).
typedef ComponentResult (*ComponentRoutine)(ComponentParameters* params, Handle storage);

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
};

enum : OSStatus {
    invalidComponentID = -3000,
    validInstancesExist = -3001,
    badComponentSelector = OSStatus(0x80008002),
};

// Registers an entry under a description (any thread). Returns the same component when the
// entry and description are already registered.
Component RegisterComponent(const ComponentDescription* description, ComponentRoutine entry);
// Refused (validInstancesExist) while instances of the component are open.
OSErr UnregisterComponent(Component component);
// The next registered component matching type, subtype and manufacturer (0 fields match all).
Component FindNextComponent(Component after, const ComponentDescription* looking);
OSErr GetComponentInfo(Component component, ComponentDescription* description);

// Opens an instance: calls the entry with the open selector and the instance as argument 0.
// On failure the instance is discarded and its status returned.
OSErr OpenAComponent(Component component, ComponentInstance* instance);
// Calls the close selector, then discards the instance.
OSErr CloseComponent(ComponentInstance instance);
Component GetComponentOfInstance(ComponentInstance instance);

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage);
Handle GetComponentInstanceStorage(ComponentInstance instance);

// Calls the instance's entry with the block and the stored object.
ComponentResult CallComponentDispatch(ComponentInstance instance, ComponentParameters* params);

template <typename T> intptr_t ComponentArgumentToSlot(T* pointer) {
    return reinterpret_cast<intptr_t>(pointer);
}
template <typename T> intptr_t ComponentArgumentToSlot(T value) requires(sizeof(T) <= sizeof(intptr_t)) {
    if constexpr (sizeof(T) == 4 && !std::is_integral_v<T>) {
        UInt32 bits;
        __builtin_memcpy(&bits, &value, 4);
        return intptr_t(bits);
    } else {
        return intptr_t(value);
    }
}

// Packs arguments in call order, each widened to one intptr_t slot.
template <typename... Args> ComponentParameters MakeComponentParameters(SInt16 selector, Args... args) {
    static_assert(sizeof...(Args) <= kComponentMaxParams);
    ComponentParameters p{};
    p.what = selector;
    p.paramSize = UInt8(sizeof...(Args) * sizeof(intptr_t));
    int i = 0;
    ((p.params[i++] = ComponentArgumentToSlot(args)), ...);
    return p;
}

// Reads argument i back as T (a float is carried as its bit pattern).
template <typename T> T ComponentArgument(const ComponentParameters* p, int i) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(p->params[i]);
    } else if constexpr (std::is_floating_point_v<T> && sizeof(T) == 4) {
        UInt32 bits = UInt32(p->params[i]);
        T value;
        __builtin_memcpy(&value, &bits, 4);
        return value;
    } else {
        return static_cast<T>(p->params[i]);
    }
}
