// The kit on a small effect of its own: slicing at scheduled events, the default channel check,
// re-entrant render calls and scheduling limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "au_effect_base.h"
#include "audio_unit_api.h"

namespace {

// Scales by parameter 0 and records the slices it is called with.
class GainEffect : public AUEffectBase {
public:
    // The elements are created before Globals() is used to declare one parameter and set it to
    // 1.0, so a test that sets no gain gets its input back unchanged.
    explicit GainEffect(ComponentInstance instance) : AUEffectBase(instance) {
        CreateElements();
        Globals()->UseIndexedParameters(1);
        Globals()->SetParameter(0, 1.0f);
    }
    // Called once for each slice of a render call, not once for the whole call. The gain is read
    // at the start and held for the slice, so a parameter can only change at a slice boundary. The
    // loop counts the output's buffers and uses the same index on the input, so both lists must
    // have the same number of buffers, each with one channel of float samples.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& in, AudioBufferList& out,
                                UInt32 frames) override {
        slices.push_back(frames);
        gains.push_back(Globals()->GetParameter(0));
        for (UInt32 c = 0; c < out.mNumberBuffers; ++c) {
            for (UInt32 f = 0; f < frames; ++f) {
                static_cast<float*>(out.mBuffers[c].mData)[f] =
                    static_cast<const float*>(in.mBuffers[c].mData)[f] * gains.back();
            }
        }
        return noErr;
    }
    // Grows in step with gains, one entry in each for every slice, and carries on over later
    // render calls until a test clears it.
    std::vector<UInt32> slices;
    std::vector<float> gains;
};

// Entry point of the test component. Open is handled here because no object exists yet to dispatch
// to; other selectors go to AUBase with the stored object. An OSStatus thrown on either path
// becomes the result instead of leaving through the component call.
ComponentResult gainEntry(ComponentParameters* p, Handle storage) {
    try {
        if (p->what == kComponentOpenSelect) {
            auto instance = ComponentArgument<ComponentInstance>(p, 0);
            auto* effect = new GainEffect(instance);
            // The pointer is stored as a GainEffect* and has to be cast back to exactly that type,
            // here and in the fixture, because the storage handle does not carry the type.
            SetComponentInstanceStorage(instance, effect);
            return noErr;
        }
        return AUBase::ComponentEntryDispatch(p, static_cast<GainEffect*>(storage));
    } catch (OSStatus s) {
        return s;
    }
}

// Opens one unit and feeds it a constant 1.0, so each output sample equals the gain that was
// applied to it. Initializing is left to the tests, since some of them change formats or schedule
// events before it or without it.
struct Fixture : ::testing::Test {
    void SetUp() override {
        const ComponentDescription d = {kAudioUnitType_Effect, FourCharCode("Gain"), FourCharCode("Test"), 0,
                                        0};
        // Every test registers the component again and none unregisters it. Registering the same
        // description and entry twice gives back the same component, so this does not pile up
        // entries.
        ASSERT_EQ(OpenAComponent(RegisterComponent(&d, &gainEntry), &unit), noErr);
        effect = static_cast<GainEffect*>(GetComponentInstanceStorage(unit));
        AURenderCallbackStruct cb{&Fixture::input, this};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                       &cb, sizeof cb),
                  noErr);
    }
    void TearDown() override { CloseComponent(unit); }

    // Supplies the unit's input. The fixture arrives through refCon because the callback has to be
    // a static function.
    static OSStatus input(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                          UInt32 frames, AudioBufferList* data) {
        auto* self = static_cast<Fixture*>(refCon);
        // The flag stays set during the inner call, so an accepted inner render would ask for its
        // input here again and recurse. Its refusal is what ends this, and the status is kept for
        // the test to look at after the outer call.
        if (self->reenter) {
            self->reentered = self->renderOnce(frames);
        }
        for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
            std::fill_n(static_cast<float*>(data->mBuffers[c].mData), frames, 1.0f);
        }
        return noErr;
    }
    // Renders into out, which is set to zero first, as two separate mono buffers of 4-byte floats.
    // The samples stay in out for checking until the next call.
    OSStatus renderOnce(UInt32 frames) {
        out.assign(2, std::vector<float>(frames));
        // AudioBufferList ends in an array of variable length, so a list for two buffers needs raw
        // storage of the computed size, aligned as the struct itself.
        alignas(AudioBufferList) unsigned char storage[AudioBufferListBytes(2)];
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        for (UInt32 c = 0; c < 2; ++c) {
            list->mBuffers[c] = {1, frames * 4, out[c].data()};
        }
        AudioTimeStamp ts{};
        return AudioUnitRender(unit, nullptr, &ts, 0, frames, list);
    }
    AudioUnit unit = nullptr;
    GainEffect* effect = nullptr;
    std::vector<std::vector<float>> out;
    bool reenter = false;
    OSStatus reentered = noErr;
};

// The event is zeroed first, which leaves scope, element and parameter at 0, the gain in the
// global scope. The start is signed, as a ramp may have begun before the block being rendered.
AudioUnitParameterEvent ramp(SInt32 start, UInt32 frames, float from, float to) {
    AudioUnitParameterEvent e{};
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp = {start, frames, from, to};
    return e;
}

TEST_F(Fixture, ScheduledEventsSplitTheRenderCallAtTheirOffsets) {
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    // Deliberately out of time order: the cut at 30 comes last in the array. Cuts at 30, 100 and
    // 300 divide 512 frames into 30, 70, 200 and 212. The second ramp runs from -50 to -40,
    // outside the block, and adds no cut.
    AudioUnitParameterEvent events[3] = {ramp(100, 200, 0.0f, 1.0f), ramp(-50, 10, 0.5f, 0.5f), {}};
    events[2].eventType = kParameterEvent_Immediate;
    events[2].eventValues.immediate = {30, 0.25f};
    ASSERT_EQ(AudioUnitScheduleParameters(unit, events, 3), noErr);
    ASSERT_EQ(renderOnce(512), noErr);
    EXPECT_EQ(effect->slices, (std::vector<UInt32>{30, 70, 200, 212}));
    // The immediate event applies when scheduled; the ramp writes its start at 100 and its end at
    // 300; the ramp that ended before the block writes nothing.
    EXPECT_EQ(effect->gains, (std::vector<float>{0.25f, 0.25f, 0.0f, 1.0f}));
    // Frame 150 lies in the slice from 100 to 299, which runs wholly at the ramp's start value, as
    // nothing is interpolated inside a slice. Frame 400 lies in the last slice, where the end
    // value 1 holds.
    EXPECT_EQ(out[0][150], 0.0f);
    EXPECT_EQ(out[1][400], 1.0f);
    // The events belonged to that call only.
    effect->slices.clear();
    ASSERT_EQ(renderOnce(64), noErr);
    EXPECT_EQ(effect->slices, (std::vector<UInt32>{64}));
}

// The unit is not initialized here, so the checks have to work before that. Each wrong field is
// put right before the next is broken, so that a result can come from one cause only. Parameter 1
// is invalid because the effect declares just parameter 0.
TEST_F(Fixture, SchedulingIsCheckedAndLimited) {
    AudioUnitParameterEvent bad = ramp(0, 1, 0, 1);
    bad.parameter = 1;
    EXPECT_EQ(AudioUnitScheduleParameters(unit, &bad, 1), kAudioUnitErr_InvalidParameter);
    bad.parameter = 0;
    bad.scope = 5;
    EXPECT_EQ(AudioUnitScheduleParameters(unit, &bad, 1), kAudioUnitErr_InvalidScope);
    bad.scope = 0;
    bad.eventType = 9;
    EXPECT_EQ(AudioUnitScheduleParameters(unit, &bad, 1), paramErr);
    // One event over the limit is refused as a whole. That exactly the limit is accepted
    // afterwards shows that neither this batch nor the invalid events before it left anything in
    // the queue.
    std::vector<AudioUnitParameterEvent> many(AUBase::kMaxScheduledEvents + 1, ramp(0, 1, 0, 1));
    EXPECT_EQ(AudioUnitScheduleParameters(unit, many.data(), UInt32(many.size())),
              kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(AudioUnitScheduleParameters(unit, many.data(), AUBase::kMaxScheduledEvents), noErr);
}

// The outer call has to succeed although the inner one is refused. As reentered starts as noErr,
// the test also fails if the callback never runs.
TEST_F(Fixture, ARenderCallInsideARenderCallIsRefused) {
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    reenter = true;
    std::vector<std::vector<float>> keep;
    ASSERT_EQ(renderOnce(32), noErr);
    EXPECT_EQ(reentered, kAudioUnitErr_CannotDoInCurrentContext);
}

TEST_F(Fixture, WithoutAConfigurationTableInputAndOutputMustMatch) {
    // The format is read from the unit and only its channel count is changed, so the other fields
    // stay as the unit itself reports them.
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                   &size),
              noErr);
    format.mChannelsPerFrame = 3;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                   sizeof format),
              noErr);
    // Only the output has 3 channels so far, so the default check refuses. The failed call leaves
    // the unit open to a new input format, and with 3 channels on both sides the next attempt
    // succeeds.
    EXPECT_EQ(AudioUnitInitialize(unit), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                   sizeof format),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    UInt32 propertySize = 0;
    // GainEffect supplies neither channel configurations nor a tail time, and both properties are
    // then reported as invalid rather than as present with a size of zero.
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global,
                                       0, &propertySize, nullptr),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0,
                                       &propertySize, nullptr),
              kAudioUnitErr_InvalidProperty);
}

// Chains two units of the same component. Rendering the downstream one makes it pull from the
// fixture's unit, which in turn asks the callback for its input.
TEST_F(Fixture, AConnectionPullsTheInputFromTheSourceUnit) {
    const ComponentDescription d = {kAudioUnitType_Effect, FourCharCode("Gain"), FourCharCode("Test"), 0, 0};
    AudioUnit downstream = nullptr;
    ASSERT_EQ(OpenAComponent(RegisterComponent(&d, &gainEntry), &downstream), noErr);
    AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0);
    AudioUnitSetParameter(downstream, 0, kAudioUnitScope_Global, 0, 3.0f, 0);
    AudioUnitConnection connection{unit, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0,
                                   &connection, sizeof connection),
              noErr);
    // Both units are initialized by the test, the source first, before the downstream unit is
    // rendered.
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    ASSERT_EQ(AudioUnitInitialize(downstream), noErr);
    std::vector<float> left(16), right(16);
    alignas(AudioBufferList) unsigned char storage[AudioBufferListBytes(2)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    list->mNumberBuffers = 2;
    // 64 bytes are 16 frames of 4-byte floats.
    list->mBuffers[0] = {1, 64, left.data()};
    list->mBuffers[1] = {1, 64, right.data()};
    AudioTimeStamp ts{};
    ASSERT_EQ(AudioUnitRender(downstream, nullptr, &ts, 0, 16, list), noErr);
    EXPECT_EQ(left, std::vector<float>(16, 1.5f)); // 1.0 from the callback, then 0.5, then 3
    EXPECT_EQ(right, std::vector<float>(16, 1.5f));
    // Closed before TearDown closes the source, so the connection does not outlast the unit it
    // pulls from.
    CloseComponent(downstream);
}

} // namespace
