/*
 * Checks the table of loudspeaker layouts, then what loadLayout() makes of it inside an engine.
 * The table tests look at angles, routing, names and how many formats fit an output count. The
 * load tests compare the engine's fields with the table and check that the panning gains follow
 * the new loudspeakers without a render in between. Throughout, channelMap is indexed by output
 * and holds an internal channel, where the number after the last loudspeaker stands for the LFE
 * bus.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine_test_support.h"

namespace orbivox {
namespace {

using test::degrees;
using test::EngineRig;

TEST(SpeakerLayoutTable, AnglesAreTheFloatsNearestToWholeDegrees) {
    // The comparison is exact, so a conversion that rounds differently in the last place fails
    // here.
    EXPECT_EQ(speakerAngleRadians(35), 0.61086524f);
    EXPECT_EQ(speakerAngleRadians(325), 5.6723199f);
    EXPECT_EQ(speakerAngleRadians(0), 0.0f);
    EXPECT_EQ(speakerAngleRadians(180), static_cast<float>(3.141592653589793));
}

TEST(SpeakerLayoutTable, EveryLayoutIsConsistent) {
    for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
        SCOPED_TRACE(outputModeStrings[format]);
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        ASSERT_GE(layout.numSpeakers, 2u);
        // The bus takes an output of its own, so a layout with it has room for seven loudspeakers
        // at the most.
        ASSERT_LE(layout.numSpeakers + (layout.hasLfe ? 1u : 0u), 8u);
        EXPECT_EQ(layout.channels, layout.numSpeakers + (layout.hasLfe ? 1u : 0u));
        // Formats 0 and 1 start at 35 degrees and the quad layout at 45; the others have a
        // loudspeaker straight ahead at 0.
        EXPECT_EQ(layout.angleDegrees[0], format == kOutputFormat4chQuad ? 45 : (format < 2 ? 35 : 0));
        for (uint32_t c = 1; c < layout.numSpeakers; ++c) {
            // Strictly ascending angles let panning pair each loudspeaker with the next one, and
            // the last with the first.
            EXPECT_LT(layout.angleDegrees[c - 1], layout.angleDegrees[c]);
            EXPECT_LT(layout.angleDegrees[c], 360);
        }
        // The routed outputs carry every internal channel exactly once.
        std::set<int32_t> channels(layout.channelMap, layout.channelMap + layout.channels);
        // As many distinct values as outputs, with lowest 0 and highest channels - 1, leave no gap
        // and no duplicate. For a layout of six outputs the set can only be 0 to 5.
        EXPECT_EQ(channels.size(), layout.channels);
        EXPECT_EQ(*channels.begin(), 0);
        EXPECT_EQ(*channels.rbegin(), static_cast<int32_t>(layout.channels) - 1);
        const bool lfeFamily = layout.family == RenderFamily::LoudspeakersWithLfe;
        EXPECT_EQ(layout.hasLfe, lfeFamily);
    }
    EXPECT_EQ(kSpeakerLayouts[0].family, RenderFamily::StereoMixdown);
    EXPECT_EQ(kSpeakerLayouts[1].family, RenderFamily::Binaural);
}

TEST(SpeakerLayoutTable, FormatListSizeOffersTheFormatsThatFit) {
    for (int32_t outputs = 2; outputs <= 8; ++outputs) {
        uint32_t fitting = 0;
        // Stops at the first format that needs too many outputs, so the count is right only while
        // the table is sorted by channel count. With 8 outputs every format fits and the table
        // size ends the loop.
        while (fitting < kNumOutputFormats &&
               kSpeakerLayouts[fitting].channels <= static_cast<uint32_t>(outputs)) {
            ++fitting;
        }
        EXPECT_EQ(formatListSizeFor(outputs), fitting) << outputs << " outputs";
    }
    // For 2 to 8 outputs. Four outputs, for example, offer formats 0 to 4, and eight offer all 16.
    const uint32_t expected[] = {2, 3, 5, 9, 13, 14, 16};
    for (int32_t outputs = 2; outputs <= 8; ++outputs) {
        EXPECT_EQ(formatListSizeFor(outputs), expected[outputs - 2]);
    }
    // Counts outside 2 to 8 get the list for two outputs.
    EXPECT_EQ(formatListSizeFor(0), 2u);
    EXPECT_EQ(formatListSizeFor(9), 2u);
}

TEST(SpeakerLayoutTable, DisplayNames) {
    EXPECT_STREQ(outputModeStrings[0], "Stereo Mixdown");
    // The trailing space belongs to the name, and the comparison is exact.
    EXPECT_STREQ(outputModeStrings[13], "6.1-ch AES/ITU ");
    EXPECT_STREQ(outputModeStrings[15], "8-ch Oct");
}

TEST(LoadLayout, InstallsEveryFormat) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    SpatialEngine& e = *rig.engine;
    for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
        SCOPED_TRACE(outputModeStrings[format]);
        // The same engine takes each format in turn, so every load has to replace what the
        // previous one left.
        e.loadLayout(format);
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        EXPECT_EQ(e.numSpeakers, layout.numSpeakers);
        for (uint32_t c = 0; c < layout.numSpeakers; ++c) {
            EXPECT_EQ(e.speakerAngle[c], degrees(layout.angleDegrees[c]));
        }
        // Runs over channels rather than numSpeakers, which includes the output of the LFE bus.
        for (uint32_t k = 0; k < layout.channels; ++k) {
            EXPECT_EQ(e.channelMap[k], layout.channelMap[k]);
        }
        EXPECT_EQ(e.hasLfe, layout.hasLfe);
        EXPECT_EQ(e.isStereoMixdown, format == kOutputFormatStereoMixdown);
        EXPECT_EQ(e.prevOutputFormat, static_cast<int32_t>(format));
        if (format < 2) {
            EXPECT_EQ(e.rightOutputIndex, 1u);
        }
    }
}

// The position of the bus depends on the variant: the three 5.1 layouts have the same number of
// loudspeakers, but ITU sends the bus to output 3, DTS and Film to output 5.
TEST(LoadLayout, LfeBusLeavesOnTheNamedOutput) {
    const struct {
        uint32_t format;
        uint32_t lfeOutput;
    } cases[] = {{kOutputFormat51Itu, 3},
                 {kOutputFormat51Dts, 5},
                 {kOutputFormat51Film, 5},
                 {kOutputFormat61Itu, 3},
                 {kOutputFormat71Itu, 3}};
    EngineRig rig(1, 8, kOutputFormat8chOct);
    for (const auto& c : cases) {
        rig.engine->loadLayout(c.format);
        EXPECT_EQ(rig.engine->channelMap[c.lfeOutput], static_cast<int32_t>(rig.engine->numSpeakers))
            << outputModeStrings[c.format];
    }
}

TEST(LoadLayout, ValuesBeyondTheTableLoadTheStereoMixdownLayout) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    SpatialEngine& e = *rig.engine;
    // 16 is the first value beyond the table. The largest one reads as -1 once it is cast for
    // prevOutputFormat.
    for (uint32_t format : {16u, 20u, 0xFFFFFFFFu}) {
        // Starts from a layout with five loudspeakers and a bus, so a load that changed nothing
        // would fail the checks below.
        e.loadLayout(kOutputFormat51Itu);
        e.outputFormat = format;
        e.loadLayout(format);
        EXPECT_EQ(e.numSpeakers, 2u);
        EXPECT_EQ(e.speakerAngle[0], degrees(35));
        EXPECT_EQ(e.speakerAngle[1], degrees(325));
        EXPECT_TRUE(e.isStereoMixdown);
        EXPECT_FALSE(e.hasLfe);
        // Only the layout falls back; the format asked for stays in both fields.
        EXPECT_EQ(e.outputFormat, format);
        EXPECT_EQ(e.prevOutputFormat, static_cast<int32_t>(format));
    }
}

TEST(LoadLayout, ShorterLayoutKeepsTheHigherEntries) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    SpatialEngine& e = *rig.engine;
    e.loadLayout(kOutputFormat3chItu);
    EXPECT_EQ(e.numSpeakers, 3u);
    EXPECT_EQ(e.speakerAngle[1], degrees(35));
    EXPECT_EQ(e.speakerAngle[2], degrees(325));
    // Entries 3 to 7 still hold the layout the rig was built with. They do not belong to the
    // loaded layout, so numSpeakers has to bound any use of speakerAngle.
    for (int c = 3; c < 8; ++c) {
        EXPECT_EQ(e.speakerAngle[c], degrees(kSpeakerLayouts[kOutputFormat8chOct].angleDegrees[c]));
        EXPECT_EQ(e.channelMap[c], kSpeakerLayouts[kOutputFormat8chOct].channelMap[c]);
    }
}

TEST(LoadLayout, GainsBelongToTheNewLayoutAtOnce) {
    // A source resting at 90 degrees: on a loudspeaker in "8-ch Oct", between two in "4-ch Quad".
    EngineRig rig(1, 8, kOutputFormat8chOct);
    rig.params.sources[0].angle = degrees(90);
    rig.params.sources[0].spread = 0.5f;
    rig.apply();
    rig.settle();
    SpatialEngine& e = *rig.engine;
    EXPECT_EQ(e.vbapGain[0][2], 1.0f);
    e.loadLayout(kOutputFormat4chQuad);
    // Channel 2 is now the loudspeaker at 225 degrees, which takes no part in panning to 90. The
    // old gain of 1 would otherwise go to the wrong loudspeaker.
    EXPECT_EQ(e.vbapGain[0][2], 0.0f);
    // Midway between the loudspeakers at 45 and 135 degrees: sqrt(1/2) each (the sines and
    // cosines of the C library may differ by an ulp).
    EXPECT_LE(test::ulpDistance(e.vbapGain[0][0], 0.70710678f), 2);
    EXPECT_LE(test::ulpDistance(e.vbapGain[0][1], 0.70710678f), 2);
    EXPECT_EQ(e.vbapGain[0][3], 0.0f);
    // The spread gains follow the new loudspeakers too: those at 45 and 135 degrees are equally far.
    EXPECT_LE(test::ulpDistance(e.spreadGain[0][0], e.spreadGain[0][1]), 2);
    // The source at 90 degrees is 45 away from the loudspeaker at 45 and 135 away from the one at
    // 225.
    EXPECT_GT(e.spreadGain[0][0], e.spreadGain[0][2]);
}

TEST(LoadLayout, FiveChannelVariantsDifferOnlyInRouting) {
    EngineRig rig(2, 8, kOutputFormat5chItu);
    rig.params.sources[0].angle = degrees(70);
    rig.params.sources[1].angle = degrees(200);
    rig.params.sources[1].spread = 0.3f;
    rig.apply();
    rig.settle();
    SpatialEngine& e = *rig.engine;
    // The spread gains were last computed while the angle still moved; a load recomputes them.
    e.loadLayout(kOutputFormat5chItu);
    // Copies all eight panning columns but only five spread columns, one per loudspeaker, since
    // doSpreading() leaves the columns above them alone. That makes 26 floats for the two sources.
    auto snapshot = [&] {
        std::vector<float> g;
        for (int i = 0; i < 2; ++i) {
            g.insert(g.end(), e.vbapGain[i], e.vbapGain[i] + 8);
            g.insert(g.end(), e.spreadGain[i], e.spreadGain[i] + 5);
        }
        return g;
    };
    const auto itu = snapshot();
    for (uint32_t format : {kOutputFormat5chDts, kOutputFormat5chFilm}) {
        e.loadLayout(format);
        // Equal angles in equal internal order give identical floats, so a variant may differ in
        // channelMap alone.
        EXPECT_EQ(snapshot(), itu) << outputModeStrings[format];
    }
}

} // namespace
} // namespace orbivox
