/*
 * Takes a component through registering, finding, opening, calling, closing and unregistering,
 * with an entry function that logs every selector and storage handle it receives. The log is
 * global, because the entry is a plain function, and each test resets it before its first call.
 * Both tests unregister the component at the end, so neither finds the other's registration.
 */
#include <gtest/gtest.h>

#include <vector>

#include "component_manager.h"

namespace {

struct Calls {
    std::vector<SInt16> selectors;
    std::vector<Handle> storages;
    bool failOpen = false;
};
Calls calls;
// Only its address matters: it is the object that must come back with later calls.
int storageObject = 0;

ComponentResult entry(ComponentParameters* p, Handle storage) {
    calls.selectors.push_back(p->what);
    calls.storages.push_back(storage);
    if (p->what == kComponentOpenSelect) {
        if (calls.failOpen) {
            // Fails before any storage is set, as a constructor that runs out of memory would.
            return -108;
        }
        SetComponentInstanceStorage(ComponentArgument<ComponentInstance>(p, 0), &storageObject);
        return noErr;
    }
    if (p->what == 7) {
        // Adds an integer and a float argument, so 40 and 2.0 give 42 only if both types survive
        // packing and unpacking.
        return OSStatus(ComponentArgument<UInt32>(p, 0)) + OSStatus(ComponentArgument<float>(p, 1));
    }
    return noErr;
}

const ComponentDescription kDescription = {FourCharCode("aufx"), FourCharCode("Test"), FourCharCode("Tlva"),
                                           0, 0};

TEST(ComponentManager, OpenStoresTheObjectAndCallsReachTheEntryWithIt) {
    calls = {};
    Component c = RegisterComponent(&kDescription, &entry);
    EXPECT_EQ(RegisterComponent(&kDescription, &entry), c);
    // Fields left at 0 match anything, so the type alone finds the component.
    const ComponentDescription any = {FourCharCode("aufx"), 0, 0, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &any), c);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(c, &instance), noErr);
    // The open call itself arrives without storage, since the entry sets it during that call.
    EXPECT_EQ(calls.storages[0], nullptr);
    EXPECT_EQ(GetComponentInstanceStorage(instance), &storageObject);
    EXPECT_EQ(GetComponentOfInstance(instance), c);

    ComponentParameters p = MakeComponentParameters(7, UInt32(40), 2.0f);
    EXPECT_EQ(CallComponentDispatch(instance, &p), 42);
    EXPECT_EQ(calls.storages.back(), &storageObject);
    // Refused while an instance is open; the same call succeeds once it is closed.
    EXPECT_EQ(UnregisterComponent(c), validInstancesExist);
    EXPECT_EQ(CloseComponent(instance), noErr);
    EXPECT_EQ(calls.selectors.back(), kComponentCloseSelect);
    EXPECT_EQ(UnregisterComponent(c), noErr);
    EXPECT_EQ(UnregisterComponent(c), invalidComponentID);
}

TEST(ComponentManager, AFailedOpenLeavesNoInstance) {
    calls = {};
    calls.failOpen = true;
    Component c = RegisterComponent(&kDescription, &entry);
    // Starts as a non-null value, so the null found afterwards shows that the failed open wrote
    // it.
    ComponentInstance instance = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(OpenAComponent(c, &instance), -108);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(UnregisterComponent(c), noErr);
    EXPECT_EQ(OpenAComponent(nullptr, &instance), invalidComponentID);
    EXPECT_EQ(CallComponentDispatch(nullptr, nullptr), invalidComponentID);
}

} // namespace
