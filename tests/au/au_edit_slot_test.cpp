// The edit slot: source swaps, solo and mute exclusion, conversions and the refusals of values
// the engine cannot take.
#include <gmock/gmock.h>

#include <cfloat>

#include "au_fixture.h"

namespace orbivox::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every test starts on a fresh, initialised unit with four inputs and two outputs, so the source
// selections 0 to 3 are valid. The per-source parameters go through one shared slot, and the
// current selection decides which source it shows.
class EditSlot : public ::testing::Test {
protected:
    void SetUp() override { host = openConfigured(4, 2); }
    std::unique_ptr<AuHost> host;
};

TEST_F(EditSlot, SelectingAnotherSourceSwapsTheSlotAndAnnouncesInOrder) {
    ASSERT_EQ(host->setParameter(kParamSourceAngle, 90), noErr);
    ASSERT_EQ(host->setParameter(kParamSolo, 1), noErr);
    ParameterRecorder recorder(host->unit());
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 2), noErr);
    // ElementsAre checks order and count: this one write yields eleven notices, and the ids 3 and
    // 1 each occur twice.
    EXPECT_THAT(recorder.pumpIds(), ElementsAre(3, 1, 5, 4, 6, 7, 8, 0, 3, 2, 1));
    // Source 2 has not been edited yet, so the slot shows angle 0, gain 1 and solo off instead of
    // what was set for source 0.
    EXPECT_EQ(host->parameter(kParamSourceAngle), 0.0f);
    EXPECT_EQ(host->parameter(kParamChannelGain), 1.0f);
    EXPECT_EQ(host->parameter(kParamSolo), 0.0f);

    ASSERT_EQ(host->setParameter(kParamSourceAngle, 45), noErr);
    // Going back and forth covers both directions of the swap: 45 is stored with source 2 while 90
    // returns, then 45 returns in turn.
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 0), noErr);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 90.0f);
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 2), noErr);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 45.0f);
}

TEST_F(EditSlot, SoloAndMuteExcludeEachOther) {
    ParameterRecorder recorder(host->unit());
    ASSERT_EQ(host->setParameter(kParamMute, 1), noErr);
    recorder.pump();
    ASSERT_EQ(host->setParameter(kParamSolo, 1), noErr);
    EXPECT_EQ(host->parameter(kParamMute), 0.0f);
    EXPECT_EQ(host->parameter(kParamSolo), 1.0f);
    // One write gives two notices because switching the partner off is announced too; the opposite
    // write below gives the same ids in reverse order.
    EXPECT_THAT(recorder.pumpIds(), ElementsAre(2, 3));

    ASSERT_EQ(host->setParameter(kParamMute, 1), noErr);
    EXPECT_EQ(host->parameter(kParamSolo), 0.0f);
    EXPECT_EQ(host->parameter(kParamMute), 1.0f);
    EXPECT_THAT(recorder.pumpIds(), ElementsAre(3, 2));
}

TEST_F(EditSlot, AngleTravelsAsRadiansAndReadsBackInDegrees) {
    for (float degrees : {90.0f, 200.0f, 359.0f, 12.5f}) {
        ASSERT_EQ(host->setParameter(kParamSourceSelection, 0), noErr);
        ASSERT_EQ(host->setParameter(kParamSourceAngle, degrees), noErr);
        // Selecting source 1 stores the angle of source 0, and selecting 0 again refills the slot,
        // so the value read has been through both conversions.
        ASSERT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
        ASSERT_EQ(host->setParameter(kParamSourceSelection, 0), noErr);
        // The expectation rounds to float after each multiplication because the comparison is
        // exact. For 90 the radians become about 1.57079637, the way back gives about 90.0000025,
        // and that rounds to 90.0f again.
        const float radians = static_cast<float>(degrees * 0.017453292519943295);
        EXPECT_EQ(host->parameter(kParamSourceAngle), static_cast<float>(radians * 57.29577951308232))
            << degrees;
    }
}

// Outputs of a second instance configured the same way, for known-answer comparisons.
Audio renderWith(UInt32 outputs, std::vector<std::pair<AudioUnitParameterID, float>> settings) {
    // A new unit per call keeps engine state out of the comparison, so with equal outputs two
    // results differ only through the settings, which are applied in list order.
    auto host = openConfigured(2, outputs);
    for (auto [id, value] : settings) {
        EXPECT_EQ(host->setParameter(id, value), noErr);
    }
    return renderSignal(*host, 256, 2);
}

TEST(EditSlotConversion, OutputFormatValuesAreTruncatedAndNegativesGiveTheFirstFormat) {
    const Audio mixdown = renderWith(3, {{kParamSourceAngle, 30}, {kParamOutputFormat, 0}});
    const Audio itu = renderWith(3, {{kParamSourceAngle, 30}, {kParamOutputFormat, 2}});
    // Formats 0 and 2 must sound different here, otherwise the matches below would prove nothing.
    EXPECT_FALSE(sameBits(mixdown, itu));
    // 0.99 has to act as 0 and 2.9 as 2, where rounding would pick 1 and 3. NaN and the negative
    // values fall to format 0.
    const std::pair<float, const Audio*> cases[] = {
        {-3.0f, &mixdown}, {NAN, &mixdown}, {-INFINITY, &mixdown}, {0.99f, &mixdown}, {2.9f, &itu}};
    for (auto [value, expected] : cases) {
        EXPECT_TRUE(
            sameBits(renderWith(3, {{kParamSourceAngle, 30}, {kParamOutputFormat, value}}), *expected))
            << value;
    }
}

TEST_F(EditSlot, SourceSelectionIsClampedToTheSources) {
    // With four sources the highest index is 3, so 7, 1e30 and infinity end there, while NaN and
    // the negative values end at 0. The write succeeds, and the parameter reads back clamped.
    const std::pair<float, float> cases[] = {{7.0f, 3.0f},  {NAN, 0.0f},      {-1.0f, 0.0f},
                                             {1e30f, 3.0f}, {INFINITY, 3.0f}, {-INFINITY, 0.0f}};
    for (auto [value, stored] : cases) {
        ASSERT_EQ(host->setParameter(kParamSourceSelection, value), noErr) << value;
        EXPECT_EQ(host->parameter(kParamSourceSelection), stored) << value;
    }
    // The clamped selection addresses source 4 (index 3) like a selection of 3 does.
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 3), noErr);
    ASSERT_EQ(host->setParameter(kParamSourceAngle, 123), noErr);
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 0), noErr);
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 99), noErr);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 123.0f);
}

TEST_F(EditSlot, WritesOutsideTheGlobalElementChangeNothing) {
    ParameterRecorder recorder(host->unit());
    EXPECT_EQ(host->setParameter(kParamSourceAngle, 45, kAudioUnitScope_Input, 0),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host->setParameter(kParamSourceAngle, 45, kAudioUnitScope_Global, 1),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(host->setParameter(15, 1), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 0.0f);
    EXPECT_TRUE(recorder.pumpIds().empty());
}

TEST_F(EditSlot, NonFiniteValuesAreRefusedWhereNoRuleDefinesThem) {
    const AudioUnitParameterID refused[] = {kParamChannelGain, kParamSourceAngle, kParamSpreadAmount,
                                            kParamLfoRate,     kParamMasterGain,  kParamLfeCutoff,
                                            kParamLfeGain,     kParamNonParam};
    ParameterRecorder recorder(host->unit());
    for (AudioUnitParameterID id : refused) {
        const float before = host->parameter(id);
        for (float value : {NAN, INFINITY, -INFINITY}) {
            EXPECT_EQ(host->setParameter(id, value), kAudioUnitErr_InvalidParameterValue)
                << id << " " << value;
            EXPECT_EQ(host->parameter(id), before) << id;
        }
    }
    // Finite values the engine cannot take.
    const std::pair<AudioUnitParameterID, float> outside[] = {
        {kParamLfeCutoff, 30000.0f}, {kParamLfeCutoff, 79.0f},  {kParamLfeCutoff, 281.0f},
        {kParamLfoRate, 1e12f},      {kParamLfoRate, -2000.0f}, {kParamMasterGain, 3.4e38f},
        {kParamChannelGain, -1e30f}, {kParamLfeGain, 1001.0f},  {kParamSourceAngle, -FLT_MAX},
        {kParamSourceAngle, FLT_MAX}};
    for (auto [id, value] : outside) {
        const float before = host->parameter(id);
        EXPECT_EQ(host->setParameter(id, value), kAudioUnitErr_InvalidParameterValue) << id << " " << value;
        EXPECT_EQ(host->parameter(id), before);
    }
    EXPECT_EQ(host->setParameter(kParamLfoRate, 3.5f), noErr); // beyond the published range, still safe
    // With 281 refused above, this places the upper cutoff limit at 280 or between the two.
    EXPECT_EQ(host->setParameter(kParamLfeCutoff, 280.0f), noErr);
    EXPECT_EQ(host->setParameter(kParamMasterGain, 2.0f), noErr); // a boost stays allowed
    // Clears the notices of the three accepted writes; from here a valid write must add exactly
    // one and a refused one none.
    recorder.pump();
    EXPECT_EQ(host->setParameter(kParamLfoRate, 0.0f), noErr);
    EXPECT_EQ(recorder.pumpIds().size(), 1u);
    EXPECT_EQ(host->setParameter(kParamLfoRate, NAN), kAudioUnitErr_InvalidParameterValue);
    EXPECT_TRUE(recorder.pumpIds().empty());

    // Switches take any value: not 0.0 (a NaN included) switches on.
    ASSERT_EQ(host->setParameter(kParamMute, NAN), noErr);
    // NaN compares unequal to 0.0, so mute is on. Selecting away and back refills the slot from
    // the source, which gives a plain 1.0 in place of the NaN.
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 0), noErr);
    EXPECT_EQ(host->parameter(kParamMute), 1.0f);
}

// "Solo" lands in the store by a ramp, without the change detection; then "Mute" on: solo wins,
// and the store keeps the 0.0 that the change detection left under "Mute".
TEST_F(EditSlot, TheStoreKeepsWhatTheChangeDetectionLeft) {
    // Start and end value are both 1.0, so the ramp writes 1.0 wherever a slice begins.
    ASSERT_EQ(host->scheduleParameters({rampEvent(kParamSolo, 0, 32, 1.0f, 1.0f)}), noErr);
    renderSignal(*host, 64);
    ASSERT_EQ(host->parameter(kParamSolo), 1.0f);
    // The write is accepted although it does not stick. In SoloAndMuteExcludeEachOther, where solo
    // came by a normal write, the later mute wins instead.
    ASSERT_EQ(host->setParameter(kParamMute, 1), noErr);
    EXPECT_EQ(host->parameter(kParamMute), 0.0f);
    EXPECT_EQ(host->parameter(kParamSolo), 1.0f);
}

// The largest angles taken stay finite on their way to radians and back to degrees, so a slot-out
// shows them and a state saved afterwards is taken again.
TEST(EditSlotConversion, AcceptedAnglesStayFiniteThroughTheSlot) {
    // FLT_MAX itself is refused in either sign, so nextafter steps one float towards zero to reach
    // the largest accepted magnitudes.
    for (float angle : {-3.4e38f, std::nextafter(-FLT_MAX, 0.0f), std::nextafter(FLT_MAX, 0.0f)}) {
        auto host = openConfigured(2, 2);
        ASSERT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
        ASSERT_EQ(host->setParameter(kParamSourceAngle, angle), noErr);
        ASSERT_EQ(host->uninitialize(), noErr);
        ASSERT_EQ(host->initialize(), noErr); // the preparation swaps the slot out
        EXPECT_TRUE(std::isfinite(host->parameter(kParamSourceAngle))) << angle;
        CFPropertyListRef state = host->copyClassInfo();
        auto other = openConfigured(2, 2);
        EXPECT_EQ(other->restoreClassInfo(state), noErr) << angle;
        // The copied state belongs to this test, so it is released once, after the restore has
        // read it.
        CFRelease(state);
    }
}

TEST_F(EditSlot, ScheduledEventsWithValuesTheEngineCannotTakeAreRefused) {
    AudioUnitParameterEvent ramp{};
    ramp.scope = kAudioUnitScope_Global;
    ramp.parameter = kParamMasterGain;
    ramp.eventType = kParameterEvent_Ramped;
    // Offset 0, length 64, start 1.0 and end NaN: one bad end of the ramp is enough for a refusal,
    // and it comes from the scheduling call, before any render.
    ramp.eventValues.ramp = {0, 64, 1.0f, NAN};
    EXPECT_EQ(host->scheduleParameters({ramp}), kAudioUnitErr_InvalidParameterValue);
    AudioUnitParameterEvent immediate{};
    immediate.scope = kAudioUnitScope_Global;
    immediate.parameter = kParamSourceAngle;
    immediate.eventType = kParameterEvent_Immediate;
    immediate.eventValues.immediate = {0, INFINITY};
    EXPECT_EQ(host->scheduleParameters({immediate}), kAudioUnitErr_InvalidParameterValue);
    immediate.parameter = 15;
    immediate.eventValues.immediate = {0, 1.0f};
    EXPECT_EQ(host->scheduleParameters({immediate}), kAudioUnitErr_InvalidParameter);
    immediate.parameter = kParamSourceAngle;
    immediate.element = 2;
    EXPECT_EQ(host->scheduleParameters({immediate}), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(host->parameter(kParamMasterGain), 1.0f);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 0.0f);
}

} // namespace
} // namespace orbivox::test
