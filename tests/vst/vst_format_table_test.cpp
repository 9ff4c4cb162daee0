// The VST output-format table against the figures of the VST build, and its routing against
// the engine's table.
#include <gtest/gtest.h>

#include <cstring>

#include "vst_format_table.h"
#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

// One expected format. Entry k of both arrays belongs to loudspeaker k, and entries from the
// loudspeaker count upwards are unused.
struct Row {
    const char* name;
    int32_t speakers;
    int degrees[8];
    // The output buffer for each loudspeaker: in "3-ch LCR" the one at 0 degrees plays from buffer
    // 2, the one at 35 degrees from buffer 0.
    int32_t map[8];
    int32_t lfe; // -1: none
};

// The position in this array is the row number passed to vstLayoutRow, so the order must be kept.
const Row kExpected[] = {
    {"2-ch Mixdown", 2, {35, 325}, {0, 1}, -1},
    {"2-ch Binaural", 2, {35, 325}, {0, 1}, -1},
    {"3-ch LCR", 3, {0, 35, 325}, {2, 0, 1}, -1},
    {"4-ch ITU", 4, {0, 35, 180, 325}, {2, 0, 3, 1}, -1},
    {"Quadrophonic", 4, {45, 135, 225, 315}, {0, 2, 3, 1}, -1},
    {"5.0 ITU", 5, {0, 30, 110, 250, 330}, {2, 0, 3, 4, 1}, -1},
    {"Pentaphonic", 5, {0, 72, 144, 216, 288}, {4, 0, 2, 3, 1}, -1},
    {"5.0 DTS", 5, {0, 30, 110, 250, 330}, {4, 0, 2, 3, 1}, -1},
    {"5.0 Film", 5, {0, 30, 110, 250, 330}, {1, 0, 3, 4, 2}, -1},
    {"5.1 ITU", 5, {0, 30, 110, 250, 330}, {2, 0, 4, 5, 1}, 3},
    {"5.1 DTS", 5, {0, 30, 110, 250, 330}, {4, 0, 2, 3, 1}, 5},
    {"5.1 Film", 5, {0, 30, 110, 250, 330}, {1, 0, 3, 4, 2}, 5},
    {"Hexaphonic", 6, {0, 60, 120, 180, 240, 300}, {4, 0, 2, 5, 3, 1}, -1},
    {"6.1 ITU", 6, {0, 30, 110, 180, 250, 330}, {2, 0, 4, 6, 5, 1}, 3},
    {"7.1 ITU", 7, {0, 30, 100, 140, 220, 260, 330}, {2, 0, 4, 6, 7, 5, 1}, 3},
    {"Octaphonic", 8, {0, 45, 90, 135, 180, 225, 270, 315}, {4, 0, 6, 2, 5, 3, 7, 1}, -1},
    {"Stereo Mixdown", 2, {35, 325}, {0, 1}, -1},
};

} // namespace

TEST(VstFormatTable, EveryRowAsTheVstBuildStoresIt) {
    for (int32_t f = 0; f < kVstNumFormatRows; ++f) {
        const Row& x = kExpected[f];
        const VstLayoutRow& r = vstLayoutRow(f);
        EXPECT_STREQ(r.displayName, x.name) << f;
        ASSERT_EQ(r.numSpeakers, x.speakers) << f;
        EXPECT_EQ(r.hasLfe, x.lfe >= 0) << f;
        for (int32_t k = 0; k < x.speakers; ++k) {
            float angle = static_cast<float>(x.degrees[k] * static_cast<double>(3.1415927f) / 180.0);
            // The stored 35 degrees of this row is one float step above the computed value. The
            // first check proves that the computed value differs before it is replaced; without
            // the exception the exact comparison below would fail.
            if (f == 2 && x.degrees[k] == 35) {
                EXPECT_EQ(angle, 0.61086524f);
                angle = 0.6108653f;
            }
            EXPECT_EQ(r.speakerAngle[k], angle) << f << " speaker " << k;
            EXPECT_EQ(r.channelMap[k], x.map[k]) << f << " speaker " << k;
        }
        if (x.lfe >= 0) {
            // The LFE channel is not counted as a loudspeaker but takes the entry after the last
            // one, with -1 as its angle. For "5.1 ITU" that is entry 5, sent to buffer 3.
            EXPECT_EQ(r.speakerAngle[x.speakers], -1.0f);
            EXPECT_EQ(r.channelMap[x.speakers], x.lfe);
        }
    }
    // Comparing addresses shows that numbers outside the table, negative or too large, yield row
    // 16 itself.
    EXPECT_EQ(&vstLayoutRow(16), &vstLayoutRow(-1));
    EXPECT_EQ(&vstLayoutRow(1 << 30), &vstLayoutRow(16));
}

// Both builds send each loudspeaker (and the LFE channel) to the same output buffer.
TEST(VstFormatTable, RoutingEqualsTheEngineTable) {
    for (uint32_t f = 0; f < kNumOutputFormats; ++f) {
        const SpeakerLayout& au = kSpeakerLayouts[f];
        const VstLayoutRow& vst = vstLayoutRow(static_cast<int32_t>(f));
        for (uint32_t buffer = 0; buffer < au.channels; ++buffer) {
            // The two maps run in opposite directions, from buffer to loudspeaker in the engine's
            // table and from loudspeaker to buffer here, so following one after the other must
            // lead back to the same buffer. For "3-ch LCR", buffer 0 leads to loudspeaker 1, whose
            // entry here is 0.
            EXPECT_EQ(vst.channelMap[au.channelMap[buffer]], static_cast<int32_t>(buffer)) << f;
        }
    }
}

TEST(VstFormatTable, ApplyOutputFormatKeepsHigherEntries) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 8));
    // Both leftovers checked below are those of row 15.
    e->setParameter(kVstParamOutputMode, 14.0f); // "Octaphonic"
    e->setParameter(kVstParamOutputMode, 2.0f);  // "3-ch LCR"
    e->processReplacing(nullptr, nullptr, 0);
    const VstEngine& s = e->renderState();
    EXPECT_EQ(s.numSpeakers, 3);
    // A format writes as many entries as it uses, so after three loudspeakers entry 3 and above
    // keep older values. Readers must stop at numSpeakers, plus the LFE entry if there is one.
    EXPECT_EQ(s.channelMap[3], 2); // left from "Octaphonic"
    EXPECT_EQ(s.speakerAngle[7], vstLayoutRow(15).speakerAngle[7]);
    // "5.1 ITU", then "5.0 Film": the LFE flag clears, the routing follows.
    e->setParameter(kVstParamOutputMode, 9.0f);
    // The flag on the effect follows the parameter at once, with no audio block in between.
    EXPECT_TRUE(e->hasLfe.load());
    e->setParameter(kVstParamOutputMode, 8.0f);
    e->processReplacing(nullptr, nullptr, 0);
    EXPECT_FALSE(e->hasLfe.load());
    EXPECT_FALSE(e->renderState().hasLfe);
    EXPECT_STREQ(e->renderState().formatDisplayName, "5.0 Film");
    // "5.1 ITU" would leave 2 and 1 in these two entries, so 1 and 2 prove that the new routing
    // was loaded.
    EXPECT_EQ(e->renderState().channelMap[0], 1);
    EXPECT_EQ(e->renderState().channelMap[4], 2);
}
