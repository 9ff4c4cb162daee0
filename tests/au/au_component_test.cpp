// Opening, channel configurations, stream formats, latency, version, view and the parameter table.
#include <gmock/gmock.h>

#include "au_fixture.h"
#include "audio_unit_api.h"
#include "speaker_layouts.h"

namespace orbivox::test {
namespace {

TEST(AuComponent, OpensWithTwoSourcesTwoOutputsAndTheParameterDefaults) {
    auto host = openEffect();
    EXPECT_EQ(host->inputChannels(), 2u);
    EXPECT_EQ(host->outputChannels(), 2u);
    Float64 rate = 0;
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, &rate, sizeof rate),
              noErr);
    EXPECT_EQ(rate, 44100.0);
    // Indexed by parameter id. The last entry, id 14, reads 0 here although its parameter info
    // reports a default of -1, so this list can't be derived from the info table.
    const float expected[kNumParameters] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 180, 1, 0, 0, 0};
    for (UInt32 id = 0; id < kNumParameters; ++id) {
        EXPECT_EQ(host->parameter(id), expected[id]) << "parameter " << id;
    }
    AudioUnitParameterInfo info;
    ASSERT_EQ(host->parameterInfo(kParamSourceSelection, info), noErr);
    // Indexed parameters count from zero, so the maximum is one less than the number of choices:
    // two sources give 0 and 1.
    EXPECT_EQ(info.maxValue, 1.0f); // two sources
    ASSERT_EQ(host->parameterInfo(kParamOutputFormat, info), noErr);
    EXPECT_EQ(info.maxValue, 1.0f); // two formats offered
    // Nothing has been initialised yet. Latency reads 0 until then, and 16 samples' worth
    // afterwards.
    EXPECT_EQ(host->latency(), 0.0);
    // Component versions pack the major number in the upper 16 bits, then one byte each for minor
    // and patch, so this is 1.1.0.
    EXPECT_EQ(CallComponentVersion(host->unit()), 0x00010100);
}

TEST(AuComponent, OutputChannelCountsOfferTheirFormats) {
    // Pairs of output channels and formats offered. From 2 to 8 channels the list grows; 1 and 9
    // channels, which can't be initialised, are still accepted as stream formats and offer the
    // same two formats as stereo.
    const std::pair<UInt32, UInt32> cases[] = {{1, 2},  {2, 2},  {3, 3},  {4, 5}, {5, 9},
                                               {6, 13}, {7, 14}, {8, 16}, {9, 2}};
    for (auto [channels, offered] : cases) {
        auto host = openEffect();
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 44100, channels), noErr) << channels;
        AudioUnitParameterInfo info;
        ASSERT_EQ(host->parameterInfo(kParamOutputFormat, info), noErr);
        EXPECT_EQ(info.maxValue, float(offered - 1)) << channels << " outputs";
        std::vector<std::string> names;
        ASSERT_EQ(host->valueStrings(kParamOutputFormat, names), noErr);
        ASSERT_EQ(names.size(), offered);
        for (UInt32 i = 0; i < offered; ++i) {
            // The offered names are the leading entries of one shared table, so a larger channel
            // count only extends the list and an index keeps its meaning. Entries therefore have
            // to stay ordered by the outputs they need.
            EXPECT_EQ(names[i], outputModeStrings[i]);
        }
    }
}

TEST(AuComponent, InitialiseChecksTheChannelPair) {
    struct Case {
        UInt32 inputs, outputs;
        OSStatus expected;
    };
    // Accepted pairs have 1 to 8 inputs and 2 to 8 outputs. The cases sit on both sides of those
    // limits, for example 8 in and 8 out against 9 in or 9 out.
    const Case cases[] = {{3, 1, kAudioUnitErr_FormatNotSupported},
                          {8, 8, noErr},
                          {1, 2, noErr},
                          {1, 1, kAudioUnitErr_FormatNotSupported},
                          {9, 2, kAudioUnitErr_FormatNotSupported},
                          {2, 9, kAudioUnitErr_FormatNotSupported},
                          {8, 2, noErr}};
    for (const Case& c : cases) {
        // The last argument leaves the unit uninitialised, so the status checked next comes from
        // the test's own call.
        auto host = openConfigured(c.inputs, c.outputs, false);
        EXPECT_EQ(host->initialize(), c.expected) << c.inputs << " in, " << c.outputs << " out";
    }
}

TEST(AuComponent, ASecondInitialiseWithoutUninitialiseChangesNothing) {
    auto host = openConfigured(2, 4);
    // The reference receives the same calls as the host except the extra initialise, so a
    // difference in the final render can only come from that call.
    auto reference = openConfigured(2, 4);
    for (AuHost* h : {host.get(), reference.get()}) {
        // Format 4 is the last of the five offered with four outputs.
        ASSERT_EQ(h->setParameter(kParamOutputFormat, 4), noErr);
        ASSERT_EQ(h->setParameter(kParamSourceAngle, 120), noErr);
        renderSignal(*h, 128);
    }
    // Had it prepared again, the angle would glide from 0 once more.
    ASSERT_EQ(AudioUnitInitialize(host->unit()), noErr);
    EXPECT_TRUE(sameBits(renderSignal(*host, 256, 2, 128), renderSignal(*reference, 256, 2, 128)));
}

TEST(AuComponent, SupportedChannelConfigurationsListEveryPairWithTwoToEightOutputs) {
    auto host = openEffect();
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(host->unit(), kAudioUnitProperty_SupportedNumChannels,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    // 8 input counts times 7 output counts gives 56 pairs. This has to be an assertion that stops
    // the test, because size is passed on as the capacity of the fixed array below.
    ASSERT_EQ(size, 56 * sizeof(AUChannelInfo));
    AUChannelInfo pairs[56];
    ASSERT_EQ(
        host->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, pairs, size),
        noErr);
    size_t n = 0;
    for (SInt16 in = 1; in <= 8; ++in) {
        // The pair index runs on across both loops, with outputs varying fastest: index = (in - 1)
        // * 7 + (out - 2), so 2 in and 5 out is entry 10.
        for (SInt16 out = 2; out <= 8; ++out, ++n) {
            EXPECT_EQ(pairs[n].inChannels, in);
            EXPECT_EQ(pairs[n].outChannels, out);
        }
    }
    // A short place receives the pairs that fit.
    UInt32 written = 0;
    // One byte more than three pairs is 13 bytes, since a pair is two 16-bit numbers. The answer
    // must be cut to whole pairs, 12 bytes, and still succeed.
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, pairs,
                                3 * sizeof(AUChannelInfo) + 1, &written),
              noErr);
    EXPECT_EQ(written, 3 * sizeof(AUChannelInfo));
}

TEST(AuComponent, OutputFormatChangeResetsOutputFormatSilently) {
    // Left uninitialised because channel counts can't be changed while the unit is initialised.
    auto host = openConfigured(2, 8, false);
    // Valid with 8 outputs, which offer indices 0 to 15, but beyond the 0 to 12 offered with 6.
    // The coming change therefore can't keep it.
    ASSERT_EQ(host->setParameter(kParamOutputFormat, 13), noErr);
    // Created after the parameter is set, so that the recorder is concerned only with what the
    // format change causes.
    ParameterRecorder recorder(host->unit());
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 44100, 6), noErr);
    EXPECT_EQ(host->parameter(kParamOutputFormat), 0.0f);
    // The value went from 13 to 0 with no notification, so a listener has to read the parameter
    // again after changing the stream format.
    EXPECT_TRUE(recorder.pumpIds().empty());

    // From 8 to 4 channels: five formats.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 44100, 8), noErr);
    // The list follows the latest channel count straight away, with no initialisation in between.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 44100, 4), noErr);
    std::vector<std::string> names;
    ASSERT_EQ(host->valueStrings(kParamOutputFormat, names), noErr);
    EXPECT_EQ(names.size(), 5u);
}

// A format needing more outputs than there are is refused like any value the effect cannot take,
// and a state saved at a larger output count takes the first format, as a count change does.
TEST(AuComponent, OutputFormatsBeyondTheOutputCountAreNotTaken) {
    auto wide = openConfigured(2, 8);
    // Format 14 exists with 8 outputs but not with 6, which makes the saved state unusable as it
    // stands for the narrower unit.
    ASSERT_EQ(wide->setParameter(kParamOutputFormat, 14), noErr);
    // The copy belongs to the test under the Core Foundation naming rule, hence the release once
    // it has been restored.
    CFPropertyListRef state = wide->copyClassInfo();

    auto host = openConfigured(2, 6);
    ASSERT_EQ(host->setParameter(kParamOutputFormat, 12), noErr); // "6-ch Hex", the last one offered
    // 13 is the first index past this unit's list, 15 the last one known at 8 outputs, and 16 is
    // past the whole list. The huge and infinite values must be refused while still floats,
    // because converting them to an integer is undefined in C++.
    for (float value : {13.0f, 15.0f, 16.0f, 1e9f, INFINITY}) {
        EXPECT_EQ(host->setParameter(kParamOutputFormat, value), kAudioUnitErr_InvalidParameterValue)
            << value;
        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = kParamOutputFormat;
        event.eventType = kParameterEvent_Immediate;
        // Buffer offset 0, then the value. The scheduled route has to apply the same limit as the
        // direct setter.
        event.eventValues.immediate = {0, value};
        EXPECT_EQ(host->scheduleParameters({event}), kAudioUnitErr_InvalidParameterValue) << value;
        EXPECT_EQ(host->parameter(kParamOutputFormat), 12.0f);
    }
    // Restoring succeeds as a whole even though the stored format 14 doesn't fit; only that value
    // is replaced.
    ASSERT_EQ(host->restoreClassInfo(state), noErr);
    CFRelease(state);
    EXPECT_EQ(host->parameter(kParamOutputFormat), 0.0f);
    auto mixdown = openConfigured(2, 6);
    // Reading back 0 proves only what the parameter reports. Comparing the sound with a unit left
    // at its defaults shows that the engine also moved from format 12 to the first one.
    EXPECT_TRUE(sameBits(renderSignal(*host, 256, 2), renderSignal(*mixdown, 256, 2)));
}

TEST(AuComponent, StreamFormatsAreRefusedWhereTheKitCannotTakeThem) {
    auto host = openEffect();
    AudioStreamBasicDescription format{};
    // Starts from the format the unit itself reports and alters one field in each copy, so each
    // refusal has a single cause.
    ASSERT_EQ(
        host->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
        noErr);
    AudioStreamBasicDescription interleaved = format;
    interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
    AudioStreamBasicDescription noChannels = format;
    noChannels.mChannelsPerFrame = 0;
    AudioStreamBasicDescription badRate = format;
    // NaN makes ordered comparisons false, so a plain "rate <= 0" check would let it through.
    badRate.mSampleRate = NAN;
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &interleaved,
                                sizeof format),
              kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &noChannels,
                                sizeof format),
              kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &badRate, sizeof format),
        kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &format, sizeof format),
        kAudioUnitErr_InvalidElement);
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, &format, sizeof format),
        kAudioUnitErr_InvalidScope);
    // Eight bytes cover only the sample rate field. A short structure is a parameter error, not an
    // unsupported format.
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, 8),
              paramErr);
    ASSERT_EQ(host->initialize(), noErr);
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
        noErr); // the current format is accepted as it is
    // Differs from the current format, so it is refused while initialised. Changing it takes an
    // uninitialise first, as the latency test does.
    AudioStreamBasicDescription fourChannels = format;
    fourChannels.mChannelsPerFrame = 4;
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &fourChannels,
                                sizeof format),
              kAudioUnitErr_PropertyNotWritable);
    Float64 rate = 48000;
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, &rate, sizeof rate),
              kAudioUnitErr_PropertyNotWritable);
}

TEST(AuComponent, LatencyIsSixteenSamplesInSinglePrecision) {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        auto host = openConfigured(2, 2, true, rate);
        // The expected value is divided in float and only then widened. Dividing in double would
        // give slightly different digits and fail this exact comparison.
        EXPECT_EQ(host->latency(), double(16.0f / float(rate))) << rate;
    }
    // A re-initialisation takes the new input rate.
    auto host = openConfigured(2, 2);
    ASSERT_EQ(host->uninitialize(), noErr);
    // Only the input side is given the new rate, which shows that latency is taken from the input
    // format.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 48000, 2), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    EXPECT_EQ(host->latency(), double(16.0f / 48000.0f));
}

TEST(AuComponent, ReinitialisingAtANewRateRecomputesTheCrossover) {
    auto moved = openConfigured(2, 6, true, 44100.0);
    ASSERT_EQ(moved->uninitialize(), noErr);
    ASSERT_EQ(moved->setStreamFormat(kAudioUnitScope_Input, 48000, 2), noErr);
    ASSERT_EQ(moved->setStreamFormat(kAudioUnitScope_Output, 48000, 6), noErr);
    ASSERT_EQ(moved->initialize(), noErr);
    auto fresh = openConfigured(2, 6, true, 48000.0);
    for (AuHost* h : {moved.get(), fresh.get()}) {
        // Index 9 is the first format that needs six outputs, as five outputs offer only 0 to 8.
        // With filter values kept from 44100, the default 180 Hz cutoff would land near 196 Hz at
        // 48000 (180 * 48000 / 44100).
        ASSERT_EQ(h->setParameter(kParamOutputFormat, 9), noErr); // 5.1 with its LFE crossover
    }
    EXPECT_TRUE(sameBits(renderSignal(*moved, 512, 2), renderSignal(*fresh, 512, 2)));
}

TEST(AuComponent, TailAndViewDescription) {
    auto host = openEffect();
    // Starts at a value the unit shouldn't report, so that reading 0 shows the property was
    // written.
    Float64 tail = -1;
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &tail, sizeof tail),
              noErr);
    EXPECT_EQ(tail, 0.0);
    // Room for two entries, so the written size can show that exactly one view is offered.
    ComponentDescription views[2] = {};
    UInt32 written = 0;
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, views,
                                sizeof views, &written),
              noErr);
    ASSERT_EQ(written, sizeof(ComponentDescription));
    EXPECT_EQ(views[0].componentType, FourCharCode("auvw"));
    EXPECT_EQ(views[0].componentSubType, FourCharCode("Orbv"));
    EXPECT_EQ(views[0].componentManufacturer, FourCharCode("Tlva"));
    EXPECT_EQ(views[0].componentFlags, 0u);
    EXPECT_EQ(views[0].componentFlagsMask, 0u);
}

TEST(AuComponent, ParameterInfoFollowsTheTable) {
    auto host = openConfigured(3, 6); // the source count reaches the engine at initialisation
    constexpr UInt32 standard = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                                kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_HasClump;
    struct Row {
        const char* name;
        UInt32 clump, unit;
        float min, max, def;
        UInt32 flags;
    };
    // Rows are in parameter id order, since the loop uses the id as index. Two maxima depend on
    // the configuration above: 2 for three sources, and 12 for the thirteen formats of six
    // outputs. Mute and Solo carry the element flag instead of the standard set, not in addition
    // to it, yet still have a clump and a name string.
    const Row rows[kNumParameters] = {
        {"Channel Gain", 1, kAudioUnitParameterUnit_Generic, 0, 1, 1, standard},
        {"Source selection", 1, kAudioUnitParameterUnit_Indexed, 0, 2, 0, standard},
        {"Mute", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, kAudioUnitParameterFlag_IsElementMeta},
        {"Solo", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, kAudioUnitParameterFlag_IsElementMeta},
        {"Source Angle", 1, kAudioUnitParameterUnit_Degrees, 0, 359, 0, standard},
        {"Spread Amount", 1, kAudioUnitParameterUnit_Generic, 0, 1, 0, standard},
        {"LFO rate", 1, kAudioUnitParameterUnit_Rate, 0, 2, 0, standard},
        {"Tempo Sync", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, standard},
        {"Clockwise Spin", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, standard},
        {"Master Gain", 2, kAudioUnitParameterUnit_Generic, 0, 1, 1, standard},
        {"LFE Cutoff", 2, kAudioUnitParameterUnit_Hertz, 80, 280, 180, standard},
        {"LFE Gain", 2, kAudioUnitParameterUnit_Generic, 0, 1, 1, standard},
        {"Block DC", 2, kAudioUnitParameterUnit_Boolean, 0, 1, 0, standard},
        {"Output Format", 2, kAudioUnitParameterUnit_Indexed, 0, 12, 0, standard},
        {"Non-Param", 1, kAudioUnitParameterUnit_Indexed, -1, -1, -1, standard},
    };
    for (UInt32 id = 0; id < kNumParameters; ++id) {
        AudioUnitParameterInfo info;
        ASSERT_EQ(host->parameterInfo(id, info), noErr);
        const Row& r = rows[id];
        EXPECT_STREQ(info.name, r.name);
        EXPECT_STREQ(CFStringGetCStringPtr(info.cfNameString, kCFStringEncodingUTF8), r.name);
        EXPECT_EQ(info.clumpID, r.clump) << id;
        EXPECT_EQ(info.unit, r.unit) << id;
        EXPECT_EQ(info.minValue, r.min) << id;
        EXPECT_EQ(info.maxValue, r.max) << id;
        EXPECT_EQ(info.defaultValue, r.def) << id;
        EXPECT_EQ(info.flags, r.flags) << id;
    }
    AudioUnitParameterInfo info;
    EXPECT_EQ(host->parameterInfo(kParamSourceSelection, info), noErr);
    EXPECT_EQ(std::strlen(info.name), 16u);
}

TEST(AuComponent, ParameterInfoRefusesOtherScopesAndUnknownIds) {
    auto host = openEffect();
    AudioUnitParameterInfo info;
    // Ids run from 0 to 14, so 15 is the first unknown one.
    EXPECT_EQ(host->parameterInfo(15, info), kAudioUnitErr_InvalidParameter);
    // A refused query still leaves these flags set and the name string null, so callers must go by
    // the status and not by the flags.
    EXPECT_EQ(info.flags, kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable);
    EXPECT_EQ(info.cfNameString, nullptr);
    EXPECT_EQ(host->parameterInfo(0, info, kAudioUnitScope_Input), kAudioUnitErr_InvalidParameter);
}

TEST(AuComponent, ValueStrings) {
    auto host = openConfigured(3, 2);
    std::vector<std::string> strings;
    EXPECT_EQ(host->valueStrings(kParamSourceSelection, strings), noErr);
    // Names count from 1 while values count from 0: value 0 is "Source 1".
    EXPECT_THAT(strings, ::testing::ElementsAre("Source 1", "Source 2", "Source 3"));
    for (AudioUnitParameterID id : {kParamSourceAngle, kParamNonParam}) {
        EXPECT_EQ(host->valueStrings(id, strings), kAudioUnitErr_InvalidProperty);
        // In the global scope a parameter without a value list gives an error together with a
        // single blank entry.
        EXPECT_THAT(strings, ::testing::ElementsAre(" "));
    }
    EXPECT_EQ(host->valueStrings(kParamSourceSelection, strings, kAudioUnitScope_Input),
              kAudioUnitErr_InvalidProperty);
    // In another scope the list comes back empty, without the blank entry left by the previous
    // calls.
    EXPECT_TRUE(strings.empty());
}

TEST(AuComponent, ParameterListAndElementCounts) {
    auto host = openEffect();
    AudioUnitParameterID ids[16];
    UInt32 written = 0;
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, sizeof ids,
                                &written),
              noErr);
    ASSERT_EQ(written, kNumParameters * sizeof(AudioUnitParameterID));
    for (UInt32 i = 0; i < kNumParameters; ++i) {
        // Ids are contiguous from 0, which the loops over kNumParameters in these tests depend on.
        EXPECT_EQ(ids[i], i);
    }
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        UInt32 count = 0;
        ASSERT_EQ(host->getProperty(kAudioUnitProperty_ElementCount, scope, 0, &count, sizeof count), noErr);
        EXPECT_EQ(count, 1u);
    }
    float value = 0;
    // The scope is valid but holds one element, so element 3 is at fault. In the next call the
    // element is 0 and the scope is at fault, giving a different error.
    EXPECT_EQ(AudioUnitGetParameter(host->unit(), 0, kAudioUnitScope_Global, 3, &value),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetParameter(host->unit(), 0, 7, 0, &value), kAudioUnitErr_InvalidScope);
}

} // namespace
} // namespace orbivox::test
