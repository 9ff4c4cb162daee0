// The listener service on a real unit: order, sender exclusion, coalescing, delivery thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio_unit_api.h"
#include "orbivox_component.h"
#include "parameter_listener.h"

namespace {

// What the callbacks received, in order of arrival. A test passes its address as refCon, so it has
// to outlive the listener's last dispatch.
struct Heard {
    std::vector<std::pair<AudioUnitParameterID, float>> parameters;
    std::vector<AudioUnitEventType> events;
    std::thread::id thread;
};

void onParameter(void* refCon, void*, const AudioUnitParameter* p, AudioUnitParameterValue value) {
    auto* heard = static_cast<Heard*>(refCon);
    heard->parameters.emplace_back(p->mParameterID, value);
    // Overwritten at each call, so it holds the thread of the latest delivery.
    heard->thread = std::this_thread::get_id();
}

void onEvent(void* refCon, void*, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue) {
    static_cast<Heard*>(refCon)->events.push_back(e->mEventType);
}

class Listener : public ::testing::Test {
protected:
    void SetUp() override {
        Component c = RegisterComponent(&kOrbivoxComponentDescription, &OrbivoxEntry);
        ASSERT_EQ(OpenAComponent(c, &unit), noErr);
    }
    void TearDown() override { CloseComponent(unit); }
    // Returned by value. The listener calls take a pointer, so the tests keep the result in a
    // local variable first.
    AudioUnitParameter parameter(AudioUnitParameterID id) { return {unit, id, kAudioUnitScope_Global, 0}; }
    AudioUnit unit = nullptr;
};

TEST_F(Listener, DeliversEveryNotificationInOrderOnThePumpingThread) {
    Heard heard;
    AUParameterListenerRef listener = nullptr;
    // With an interval of 0 nothing is merged, which is why both changes of ID 9 are expected
    // below.
    ASSERT_EQ(AUListenerCreate(&onParameter, &heard, 0.0f, &listener), noErr);
    for (AudioUnitParameterID id : {9u, 11u}) {
        AudioUnitParameter p = parameter(id);
        ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &p), noErr);
    }
    // The changes come from a second thread, so the thread check below can tell delivery by the
    // dispatching thread from delivery by the sender.
    std::thread sender([&] {
        AudioUnitSetParameter(unit, 9, kAudioUnitScope_Global, 0, 0.5f, 0);
        AudioUnitSetParameter(unit, 11, kAudioUnitScope_Global, 0, 0.25f, 0);
        AudioUnitSetParameter(unit, 9, kAudioUnitScope_Global, 0, 0.75f, 0);
        AudioUnitSetParameter(unit, 10, kAudioUnitScope_Global, 0, 100.0f, 0); // not registered
    });
    // After the join all four changes have been made, and heard can be read without a race.
    sender.join();
    EXPECT_TRUE(heard.parameters.empty()); // nothing arrives before the owner pumps
    // Four values were set but three are delivered, for IDs 9, 11 and 9, because ID 10 was not
    // added to this listener.
    EXPECT_EQ(AUListenerDispatchPending(listener), 3u);
    using P = std::pair<AudioUnitParameterID, float>;
    // The value is read at delivery: both notices of ID 9 carry its current value.
    EXPECT_EQ(heard.parameters, (std::vector<P>{{9, 0.75f}, {11, 0.25f}, {9, 0.75f}}));
    EXPECT_EQ(heard.thread, std::this_thread::get_id());
    EXPECT_EQ(AUListenerDispose(listener), noErr);
    EXPECT_EQ(AUListenerDispatchPending(listener), 0u);
}

TEST_F(Listener, TheSenderIsNotToldOfItsOwnChangeAndIntervalsCoalesce) {
    Heard mine, other;
    AUParameterListenerRef sender = nullptr, coalescing = nullptr;
    ASSERT_EQ(AUListenerCreate(&onParameter, &mine, 0.0f, &sender), noErr);
    // The interval is in seconds. Ten are far more than the test takes, so all its notices fall
    // within one interval.
    ASSERT_EQ(AUListenerCreate(&onParameter, &other, 10.0f, &coalescing), noErr);
    AudioUnitParameter gain = parameter(9);
    AUListenerAddParameter(sender, nullptr, &gain);
    AUListenerAddParameter(coalescing, nullptr, &gain);
    ASSERT_EQ(AUParameterListenerNotify(sender, nullptr, &gain), noErr);
    ASSERT_EQ(AUParameterListenerNotify(sender, nullptr, &gain), noErr);
    // The two notices name this listener as their sender, so it gets neither. The other listener
    // gets them merged into one delivery.
    EXPECT_EQ(AUListenerDispatchPending(sender), 0u);
    EXPECT_EQ(AUListenerDispatchPending(coalescing), 1u);
    // A null sender excludes nobody, so the first listener now hears the change as well.
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
    EXPECT_EQ(AUListenerDispatchPending(coalescing), 0u); // within the interval
    EXPECT_EQ(AUListenerDispatchPending(sender), 1u);
    AUListenerDispose(sender);
    AUListenerDispose(coalescing);
}

TEST_F(Listener, AUParameterSetWritesTheUnitAndEventListenersHearGestures) {
    Heard heard;
    AUEventListenerRef listener = nullptr;
    // Both timing arguments are 0, so the two equal value changes below arrive as separate events.
    ASSERT_EQ(AUEventListenerCreate(&onEvent, &heard, 0.0f, 0.0f, &listener), noErr);
    AudioUnitEvent change{};
    change.mEventType = kAudioUnitEvent_ParameterValueChange;
    change.mArgument.mParameter = parameter(9);
    // The copy keeps the parameter and differs in its type alone. Each event type has to be added
    // on its own for the listener to hear it.
    AudioUnitEvent begin = change;
    begin.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    AUEventListenerAddEventType(listener, nullptr, &change);
    AUEventListenerAddEventType(listener, nullptr, &begin);
    // Sent before the value is set, since the expected list depends on the order of sending.
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &change.mArgument.mParameter, 0.3f, 0), noErr);
    float value = 0;
    AudioUnitGetParameter(unit, 9, kAudioUnitScope_Global, 0, &value);
    // Exact comparison works because 0.3f is stored and read back without arithmetic.
    EXPECT_EQ(value, 0.3f);
    AUListenerDispatchPending(listener);
    // The effect announces its own change, and AUParameterSet announces it once more.
    EXPECT_EQ(heard.events, (std::vector<AudioUnitEventType>{kAudioUnitEvent_BeginParameterChangeGesture,
                                                             kAudioUnitEvent_ParameterValueChange,
                                                             kAudioUnitEvent_ParameterValueChange}));
    // The unit has no parameter with this ID, so the call must report an error instead of writing.
    AudioUnitParameter outside = parameter(15);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &outside, 1.0f, 0), kAudioUnitErr_InvalidParameter);
    AUListenerDispose(listener);
}

} // namespace
