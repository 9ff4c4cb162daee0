// Render calls: every format, bypass, the host tempo, silent input, scheduled parameter events
// and the kit's refusals.
#include "au_fixture.h"
#include "speaker_layouts.h"

namespace orbivox::test {
namespace {

TEST(AuRender, EveryFormatRendersItsChannelsAndSilencesTheRest) {
    for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
        auto host = openConfigured(3, 8);
        ASSERT_EQ(host->setParameter(kParamOutputFormat, float(format)), noErr);
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(host->setParameter(kParamSourceSelection, float(s)), noErr);
            ASSERT_EQ(host->setParameter(kParamSourceAngle, 40.0f + 110 * s), noErr);
            ASSERT_EQ(host->setParameter(kParamSpreadAmount, 0.2f), noErr);
        }
        const Audio out = renderSignal(*host, 512, 4);
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        const uint32_t used = format <= kOutputFormatBinaural ? 2 : layout.channels;
        for (uint32_t k = 0; k < 8; ++k) {
            if (k < used) {
                EXPECT_GT(energy(out.rows[k]), 0.0) << outputModeStrings[format] << " output " << k;
            } else {
                EXPECT_EQ(energy(out.rows[k]), 0.0) << outputModeStrings[format] << " output " << k;
            }
        }
    }
}

TEST(AuRender, BypassCopiesTheInputAndHoldsTheMotion) {
    auto host = openConfigured(2, 3);
    ASSERT_EQ(host->setParameter(kParamLfoRate, 1.5f), noErr);
    auto reference = openConfigured(2, 3);
    ASSERT_EQ(reference->setParameter(kParamLfoRate, 1.5f), noErr);

    ASSERT_EQ(host->setBypass(true), noErr);
    const Audio in = testSignal(2, 256);
    Audio out(3, 256);
    ASSERT_EQ(host->render(in.in().data(), out.out().data(), 256), noErr);
    EXPECT_EQ(out.rows[0], in.rows[0]);
    EXPECT_EQ(out.rows[1], in.rows[1]);
    EXPECT_EQ(out.rows[2], in.rows[1]); // beyond the inputs: the last input
    ASSERT_EQ(host->setBypass(false), noErr);
    // The engine did not run while bypassed: it continues where the reference starts.
    EXPECT_TRUE(sameBits(renderSignal(*host, 256, 3), renderSignal(*reference, 256, 3)));
}

TEST(AuRender, TempoCallbackIsAskedOnlyWhileASourceIsSynced) {
    auto host = openConfigured(2, 2, false);
    ASSERT_EQ(host->setTempo(120.0), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    renderSignal(*host, 64, 3);
    EXPECT_EQ(host->tempoCalls(), 0);
    ASSERT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(host->setParameter(kParamTempoSync, 1), noErr);
    renderSignal(*host, 64, 3);
    EXPECT_EQ(host->tempoCalls(), 3);
}

// One source rotating: synced at `syncedRate` with the given host, or free at `freeRate`.
Audio rotating(bool synced, float rate, std::optional<double> bpm, bool failing = false) {
    auto host = openConfigured(1, 2, false);
    EXPECT_EQ(host->setTempo(bpm, failing), noErr);
    EXPECT_EQ(host->initialize(), noErr);
    EXPECT_EQ(host->setParameter(kParamLfoRate, rate), noErr);
    EXPECT_EQ(host->setParameter(kParamTempoSync, synced ? 1.0f : 0.0f), noErr);
    return renderSignal(*host, 512, 4);
}

TEST(AuRender, SyncedRateFollowsTheHostTempo) {
    // One turn per beat at 120 beats per minute turns like two turns per second.
    const Audio twicePerSecond = rotating(false, 2.0f, std::nullopt);
    EXPECT_TRUE(sameBits(rotating(true, 1.0f, 120.0), twicePerSecond));
    // Without a callback, or when it fails, a beat lasts a second.
    const Audio oncePerSecond = rotating(false, 1.0f, std::nullopt);
    EXPECT_FALSE(sameBits(oncePerSecond, twicePerSecond));
    EXPECT_TRUE(sameBits(rotating(true, 1.0f, std::nullopt), oncePerSecond));
    EXPECT_TRUE(sameBits(rotating(true, 1.0f, 120.0, true), oncePerSecond));
    // A tempo that is not a number, not above 0 or beyond 1000 beats per minute leaves the beat
    // at a second.
    for (double bpm : {double(NAN), 0.0, -120.0, 1000.5, 1e15}) {
        EXPECT_TRUE(sameBits(rotating(true, 1.0f, bpm), oncePerSecond)) << bpm;
    }
    EXPECT_FALSE(sameBits(rotating(true, 1.0f, 1000.0), oncePerSecond));
}

TEST(AuRender, SilentInputGivesSilentOutput) {
    auto host = openConfigured(2, 2);
    ASSERT_EQ(host->setParameter(kParamSpreadAmount, 1.0f), noErr);
    host->setInputSilent(true);
    const Audio out = renderSignal(*host, 128, 2);
    EXPECT_EQ(energy(out.rows[0]) + energy(out.rows[1]), 0.0);
}

TEST(AuRender, RefusesRenderingWithoutInitialisationInputOrRoom) {
    auto host = openConfigured(2, 2, false);
    host->setStrictOutputs(false);
    Audio in = testSignal(2, 64), out(2, 64);
    EXPECT_EQ(host->render(in.in().data(), out.out().data(), 64), kAudioUnitErr_Uninitialized);

    auto unconnected = openConfigured(2, 2, false);
    unconnected->setStrictOutputs(false);
    unconnected->connectInput(false);
    ASSERT_EQ(unconnected->initialize(), noErr);
    EXPECT_EQ(unconnected->render(in.in().data(), out.out().data(), 64), kAudioUnitErr_NoConnection);

    ASSERT_EQ(host->setMaxFramesPerSlice(64), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    EXPECT_EQ(host->setMaxFramesPerSlice(128), kAudioUnitErr_PropertyNotWritable);
    Audio bigIn = testSignal(2, 65), bigOut(2, 65);
    std::vector<float> before = bigOut.rows[0];
    EXPECT_EQ(host->render(bigIn.in().data(), bigOut.out().data(), 65), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(bigOut.rows[0], before);
    EXPECT_EQ(host->render(in.in().data(), out.out().data(), 64), noErr);
}

TEST(AuRender, ScheduledEventsSliceTheBlockWithoutChangingTheSound) {
    auto host = openConfigured(2, 4);
    auto reference = openConfigured(2, 4);
    for (AuHost* h : {host.get(), reference.get()}) {
        ASSERT_EQ(h->setParameter(kParamOutputFormat, 3), noErr);
        ASSERT_EQ(h->setParameter(kParamSourceAngle, 100), noErr);
    }
    ParameterRecorder recorder(host->unit());
    // Immediate events take effect when scheduled; a ramp lands in the store during the render
    // (the engine takes it at its next change detection) and is not announced.
    ASSERT_EQ(host->scheduleParameters({immediateEvent(kParamSourceAngle, 100, 100.0f),
                                        rampEvent(kParamLfoRate, 30, 200, 0.0f, 1.0f),
                                        rampEvent(kParamNonParam, -10, 50, 0.0f, 1.0f)}),
              noErr);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 100.0f);
    const auto notices = recorder.pumpIds();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], kParamSourceAngle);
    ASSERT_EQ(reference->setParameter(kParamSourceAngle, 100), noErr);

    EXPECT_TRUE(sameBits(renderSignal(*host, 512), renderSignal(*reference, 512)));
    EXPECT_EQ(host->parameter(kParamLfoRate), 1.0f); // the last slice starts after the ramp
    EXPECT_TRUE(recorder.pumpIds().empty());
}

TEST(AuRender, RampedValuesAreWrittenAtEachSliceStart) {
    auto host = openConfigured(2, 2);
    // Slices start at 0, 100 and 300; the ramp runs from 100 to 300.
    ASSERT_EQ(host->scheduleParameters({rampEvent(kParamNonParam, 100, 200, 0.0f, 1.0f)}), noErr);
    renderSignal(*host, 512);
    EXPECT_EQ(host->parameter(kParamNonParam), 1.0f); // the slice from 300 on holds the end value
    ASSERT_EQ(host->scheduleParameters({rampEvent(kParamNonParam, 0, 400, 0.0f, 1.0f),
                                        immediateEvent(kParamChannelGain, 100, 1.0f)}),
              noErr);
    renderSignal(*host, 200);
    EXPECT_EQ(host->parameter(kParamNonParam), 0.25f); // the slice from 100
}

} // namespace
} // namespace orbivox::test
