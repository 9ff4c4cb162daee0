// The 71 parameters: names, labels, display texts, mappings, mute and solo, Output Mode, and
// the round trips that hosts rely on when they save and restore a project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "vst_format_table.h"
#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

// The buffer starts as "untouched", so a call that writes nothing can be told from one that writes
// an empty or wrong text. The bad-index checks below rely on this, in this helper and in the two
// that follow.
std::string name(OrbivoxVST& e, int32_t i) {
    char text[64] = "untouched";
    e.getParameterName(i, text);
    return text;
}
std::string display(OrbivoxVST& e, int32_t i) {
    char text[64] = "untouched";
    e.getParameterDisplay(i, text);
    return text;
}
std::string label(OrbivoxVST& e, int32_t i) {
    char text[64] = "untouched";
    e.getParameterLabel(i, text);
    return text;
}

// Everything a host or the editor can observe through the parameter interface.
struct Observed {
    float values[kVstNumParams];
    std::string texts[kVstNumParams];
    int32_t format;
    // Two states are equal when every value, text and the format match. The format is compared on
    // its own because a format outside the current list reads back as that list's last entry, so
    // two different formats can share one parameter value and text.
    bool operator==(const Observed& o) const {
        for (int i = 0; i < kVstNumParams; ++i) {
            // Values are compared by their bits, which is stricter than ==: 0.0f and -0.0f count
            // as different, and a NaN would equal itself.
            if (std::memcmp(&values[i], &o.values[i], sizeof(float)) != 0 || texts[i] != o.texts[i]) {
                return false;
            }
        }
        return format == o.format;
    }
};

// Reads through the parameter interface only and writes nothing, so it can be called between two
// steps of a test without disturbing the state under test.
Observed observe(OrbivoxVST& e) {
    Observed o{};
    for (int i = 0; i < kVstNumParams; ++i) {
        o.values[i] = e.getParameter(i);
        o.texts[i] = name(e, i) + "|" + display(e, i) + "|" + label(e, i);
    }
    o.format = e.getOutputFormat();
    return o;
}

// The output counts of the round trips; kNoArrangement: a host that never negotiates one.
constexpr int32_t kNoArrangement = -1;
constexpr int32_t kRoundTripOutputs[] = {kNoArrangement, 2, 3, 4, 5, 6, 7, 8};

// ASSERT_TRUE leaves only the function it stands in, so this helper must return void, and after a
// refused arrangement the calling test still runs on with the failure recorded.
void arrangeUnlessNone(OrbivoxVST& e, int32_t outputs) {
    if (outputs != kNoArrangement) {
        ASSERT_TRUE(arrange(e, 8, outputs));
    }
}

// A varied state: every slot set, some muted, a solo, a format for the output count.
void scramble(OrbivoxVST& e, int32_t outputs, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    arrangeUnlessNone(e, outputs);
    // Replaces kNoArrangement by the count the effect itself reports, since the list size below
    // needs a real output count.
    outputs = e.getOutputChannelCount();
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 7; ++j) {
            e.setParameter(slotParam(k, j), unit(random));
        }
    }
    for (int i : {kVstParamMasterGain, kVstParamFilterCutoff, kVstParamLfeGain, kVstParamDcBlocker}) {
        e.setParameter(i, unit(random));
    }
    const int32_t size = vstFormatListSize(outputs);
    // Example: 5 outputs offer 9 entries, so seed 12 gives position 12 % 9 = 3, and the two writes
    // below are 3.0 and 3 / 8 = 0.375. The shortest list has 2 entries, so size - 1 is never zero.
    const int32_t position = static_cast<int32_t>(seed % static_cast<uint32_t>(size));
    e.setParameter(kVstParamOutputMode, static_cast<float>(position));
    e.setParameter(kVstParamOutputMode, static_cast<float>(position) / static_cast<float>(size - 1));
    // The source is chosen before the solo, because choosing another source switches solo off.
    // Seed 12 gives 4 / 7, which selects source 5, and being even it also turns solo on. Solo in
    // turn un-mutes that source, whatever the random mute value was.
    e.setParameter(kVstParamCurrentSrc, static_cast<float>(seed % 8) / 7.0f);
    if (seed % 2 == 0) {
        e.setParameter(kVstParamSrcSolo, 1.0f);
    }
}

} // namespace

// Walks the parameters of a fresh effect in index order: first the ones before
// kVstParamSourceBlock, then eight blocks of seven. The tables are indexed by parameter number, so
// a new or moved parameter has to be entered at the same place in both.
TEST(VstParameterTexts, NamesLabelsAndDisplaysOfEveryIndex) {
    auto e = makeEffect();
    e->setParameter(kVstParamCurrentSrc, 0.5f); // source 5
    const char* names[] = {"Current Src",   "Src 5 Gain", "Src 5 Mute", "Src 5 Solo",      "Src 5 Angle",
                           "Src 5 Spread",  "LFO 5 Rate", "LFO 5 Sync", "LFO 5 Direction", "Master Gain",
                           "Filter Cutoff", "LFE Gain",   "DC Blocker", "OutputMode",      "Output Count"};
    const char* displays[] = {"Src 5", "1.000", "On", "Off",   "0",   "0.000",        "0.000", "Off",
                              "CCW",   "1.000", "80", "0.000", "Off", "2-ch Mixdown", "8"};
    for (int i = 0; i < kVstParamSourceBlock; ++i) {
        EXPECT_EQ(name(*e, i), names[i]) << i;
        EXPECT_EQ(display(*e, i), displays[i]) << i;
        EXPECT_EQ(label(*e, i), i == kVstParamSrcAngle ? "degrees" : " ") << i;
    }
    // The source blocks are named by their slot, whatever source is selected.
    const char* settings[] = {"Gain", "Mute", "Angle", "Spread", "LFO Rate", "LFO Sync", "LFO Direction"};
    for (int k = 0; k < 8; ++k) {
        // In a fresh effect only the first slot is un-muted. The edit slot shows source 5 here,
        // which is why "Src 5 Mute" above expects "On".
        const char* slotDisplays[] = {"1.000", k == 0 ? "Off" : "On", "0", "0.000", "0.000", "Off", "CCW"};
        for (int j = 0; j < 7; ++j) {
            const int32_t i = slotParam(k, j);
            EXPECT_EQ(name(*e, i), "Slot " + std::to_string(k + 1) + " " + settings[j]) << i;
            EXPECT_EQ(display(*e, i), slotDisplays[j]) << i;
            EXPECT_EQ(label(*e, i), j == kSlotAngle ? "degrees" : " ") << i;
        }
    }
    // 71 is the first index past the end. A bad index must leave the text buffers as they were and
    // read as 0.
    for (int i : {-1, 71, 1 << 30}) {
        EXPECT_EQ(name(*e, i), "untouched");
        EXPECT_EQ(display(*e, i), "untouched");
        EXPECT_EQ(label(*e, i), "untouched");
        EXPECT_EQ(e->getParameter(i), 0.0f);
    }
}

// A host lists every parameter under its name: no two alike, whichever source the edit slot shows.
TEST(VstParameterTexts, NamesAreDistinctForEverySelectedSource) {
    auto e = makeEffect();
    for (int source = 0; source < 8; ++source) {
        // The steps of 1 / 7 reach all eight sources, because the value is scaled by 8 and cut to
        // a whole number: 3 / 7 gives 3.43 and so index 3, while 1.0 gives 8 and is held at index
        // 7.
        e->setParameter(kVstParamCurrentSrc, static_cast<float>(source) / 7.0f);
        std::set<std::string> seen;
        for (int i = 0; i < kVstNumParams; ++i) {
            const std::string n = name(*e, i);
            EXPECT_FALSE(n.empty()) << i;
            EXPECT_TRUE(seen.insert(n).second) << "source " << source + 1 << ": " << n << " twice";
        }
    }
}

// One row of the table below: the value written, the text then shown and the value then read. The
// last two can differ from the input, as a switch reads back 0 or 1 and Current Src reads back its
// index divided by 8.
struct WriteCase {
    int32_t index;
    float value;
    const char* display;
    float readBack;
};

class VstParameterWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(VstParameterWrite, DisplayAndReadBack) {
    const WriteCase c = GetParam();
    auto e = makeEffect();
    e->setParameter(c.index, c.value);
    EXPECT_EQ(display(*e, c.index), c.display);
    // Float equality is exact on purpose. The readBack numbers in the table are all exact in
    // binary, so no tolerance is needed.
    EXPECT_EQ(e->getParameter(c.index), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VstParameterWrite,
    ::testing::Values(
        WriteCase{kVstParamCurrentSrc, 0.5f, "Src 5", 0.5f},
        WriteCase{kVstParamCurrentSrc, 1.0f, "Src 8", 0.875f},
        WriteCase{kVstParamCurrentSrc, 7.0f, "Src 8", 0.875f},
        WriteCase{kVstParamCurrentSrc, -3.0f, "Src 1", 0.0f},
        WriteCase{kVstParamSrcGain, 0.25f, "0.250", 0.25f}, WriteCase{kVstParamSrcAngle, 0.25f, "90", 0.25f},
        WriteCase{kVstParamSrcAngle, 1.0f, "360", 1.0f}, WriteCase{kVstParamSrcSpread, 0.75f, "0.750", 0.75f},
        WriteCase{kVstParamLfoRate, 0.5f, "1.500", 0.5f}, WriteCase{kVstParamLfoSync, 0.5f, "Off", 0.0f},
        WriteCase{kVstParamLfoSync, 0.51f, "On", 1.0f}, WriteCase{kVstParamLfoDirection, 1.0f, "CW", 1.0f},
        WriteCase{kVstParamMasterGain, 0.125f, "0.125", 0.125f},
        WriteCase{kVstParamFilterCutoff, 1.0f, "280", 1.0f},
        WriteCase{kVstParamFilterCutoff, 0.5f, "180", 0.5f}, WriteCase{kVstParamLfeGain, 0.5f, "0.500", 0.5f},
        WriteCase{kVstParamDcBlocker, 0.5f, "Off", 0.0f}, WriteCase{kVstParamDcBlocker, 0.75f, "On", 1.0f},
        WriteCase{kVstParamSrcGain, 2.0f, "1.000", 1.0f},
        WriteCase{slotParam(4, kSlotGain), 0.25f, "0.250", 0.25f},
        WriteCase{slotParam(0, kSlotMute), 1.0f, "On", 1.0f},
        WriteCase{slotParam(1, kSlotMute), 0.0f, "Off", 0.0f},
        WriteCase{slotParam(2, kSlotAngle), 0.25f, "90", 0.25f},
        WriteCase{slotParam(3, kSlotSpread), 0.75f, "0.750", 0.75f},
        WriteCase{slotParam(6, kSlotLfoRate), 0.5f, "1.500", 0.5f},
        WriteCase{slotParam(5, kSlotLfoSync), 0.51f, "On", 1.0f},
        WriteCase{slotParam(7, kSlotLfoDirection), 1.0f, "CW", 1.0f}));

// Checks the values the engine renders with, not the ones the parameter interface reports. The
// edit slot of a fresh effect is source 1, so the first write lands in sourceAngle[0].
TEST(VstParameterWrite, AnglesAndRatesMapOntoTheEngineUnits) {
    auto e = makeEffect();
    e->setParameter(kVstParamSrcAngle, 0.25f);
    e->setParameter(slotParam(3, kSlotAngle), 0.5f);
    e->setParameter(slotParam(3, kSlotLfoRate), 1.0f);
    e->setParameter(kVstParamFilterCutoff, 1.0f);
    // A block of zero frames is enough to bring the written parameters into the render state, and
    // it needs no buffers.
    e->processReplacing(nullptr, nullptr, 0);
    const VstSettings& s = e->renderState().settings;
    // The expected value repeats the mapping's own order of operations, v + v and then times pi,
    // because the comparison is exact. 0.25 gives half of pi, a quarter turn.
    EXPECT_EQ(s.sourceAngle[0], (0.25f + 0.25f) * 3.1415927f);
    EXPECT_EQ(s.sourceAngle[3], (0.5f + 0.5f) * 3.1415927f);
    EXPECT_EQ(s.lfoRate[3], 3.0f);
    EXPECT_EQ(s.lfeCutoff, 280.0f);
}

// Starts from a state that differs from the defaults, so a write that reset a parameter would show
// up as well as one that stored a bad value.
TEST(VstParameterWrite, NonFiniteValuesAndBadIndicesAreIgnored) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 2, 6));
    e->setParameter(kVstParamOutputMode, 3.0f);
    const Observed before = observe(*e);
    for (float v : {std::nanf(""), INFINITY, -INFINITY}) {
        for (int i = 0; i < kVstNumParams; ++i) {
            e->setParameter(i, v);
        }
    }
    for (int i : {-1, -1000, 71, 1 << 30}) {
        e->setParameter(i, 1.0f);
    }
    // Output Count follows the arrangement and cannot be set by a parameter write, so even a valid
    // value must change nothing.
    e->setParameter(kVstParamOutputCount, 0.0f);
    EXPECT_TRUE(observe(*e) == before);
}

TEST(VstMuteAndSolo, FlowsBetweenTheSwitches) {
    auto e = makeEffect();
    // Solo on a muted source un-mutes it.
    e->setParameter(kVstParamSrcMute, 1.0f);
    EXPECT_EQ(e->getParameter(kVstParamSrcMute), 1.0f);
    // Exactly 0.5 already turns solo on, unlike LFO Sync and the DC blocker, which need more than
    // 0.5.
    e->setParameter(kVstParamSrcSolo, 0.5f);
    EXPECT_EQ(e->getParameter(kVstParamSrcSolo), 1.0f);
    EXPECT_EQ(e->getParameter(kVstParamSrcMute), 0.0f);
    // Muting the soloed source switches solo off; so does choosing another source.
    e->setParameter(slotParam(0, kSlotMute), 1.0f);
    EXPECT_EQ(e->getParameter(kVstParamSrcSolo), 0.0f);
    // 2 / 7 times 8 is 2.29, so this selects index 2. Slot 3 starts out muted, and the solo on the
    // next line has to un-mute it.
    e->setParameter(kVstParamCurrentSrc, 2.0f / 7.0f);
    e->setParameter(kVstParamSrcSolo, 1.0f);
    EXPECT_EQ(e->getParameter(slotParam(2, kSlotMute)), 0.0f);
    e->setParameter(slotParam(2, kSlotMute), 1.0f); // parameter 30
    EXPECT_EQ(e->getParameter(kVstParamSrcSolo), 0.0f);
    EXPECT_EQ(e->getParameter(slotParam(2, kSlotMute)), 1.0f);
    e->setParameter(kVstParamSrcSolo, 1.0f);
    e->setParameter(kVstParamCurrentSrc, 0.0f);
    EXPECT_EQ(e->getParameter(kVstParamSrcSolo), 0.0f);
}

TEST(VstMuteAndSolo, MutingAnotherSlotOrReselectingKeepsTheSolo) {
    auto e = makeEffect();
    // Selects index 3, which reads back as 3 / 8 = 0.375.
    e->setParameter(kVstParamCurrentSrc, 3.0f / 7.0f);
    e->setParameter(kVstParamSrcSolo, 1.0f);
    e->setParameter(slotParam(0, kSlotMute), 1.0f);
    // Writes back 0.375, which gives index 3 again. A write that ends on the source already
    // selected must not count as choosing another one, or a host restoring its values would lose
    // the solo.
    e->setParameter(kVstParamCurrentSrc, e->getParameter(kVstParamCurrentSrc));
    EXPECT_EQ(e->getParameter(kVstParamSrcSolo), 1.0f);
    EXPECT_EQ(e->getParameter(slotParam(0, kSlotMute)), 1.0f);
}

TEST(VstMuteAndSolo, MuteChangesRecomputeThePairGains) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 2, 8));
    e->setParameter(kVstParamOutputMode, 14.0f); // "Octaphonic"
    e->setParameter(slotParam(1, kSlotMute), 0.0f);
    e->processReplacing(nullptr, nullptr, 0);
    // The slot still has its default angle 0, and the first loudspeaker entry takes its whole
    // gain. The second half of the test shows that muting clears the slot's whole row rather than
    // leaving the last gains behind.
    EXPECT_EQ(e->renderState().vbapGain[1][0], 1.0f);
    e->setParameter(slotParam(1, kSlotMute), 1.0f);
    e->processReplacing(nullptr, nullptr, 0);
    for (float g : e->renderState().vbapGain[1]) {
        EXPECT_EQ(g, 0.0f);
    }
}

// Output Mode: what the editor writes (p, then p / (F - 1)) selects the entry of position p.
TEST(VstOutputMode, EditorWritesSelectEveryListEntry) {
    for (int32_t outputs = 2; outputs <= 8; ++outputs) {
        const int32_t size = vstFormatListSize(outputs);
        for (int32_t p = 0; p < size; ++p) {
            auto e = makeEffect();
            ASSERT_TRUE(arrange(*e, 1, outputs));
            e->setParameter(kVstParamOutputMode, static_cast<float>(p));
            e->setParameter(kVstParamOutputMode, static_cast<float>(p) / static_cast<float>(size - 1));
            EXPECT_EQ(e->getOutputFormat(), vstFormatAtPosition(outputs, p))
                << outputs << " outputs, p " << p;
            EXPECT_EQ(display(*e, kVstParamOutputMode), vstLayoutRow(e->getOutputFormat()).displayName);
            EXPECT_EQ(e->hasLfe.load(), vstLayoutRow(e->getOutputFormat()).hasLfe);
        }
    }
}

TEST(VstOutputMode, ListsPerOutputCount) {
    // Counts below 2 use the 2-output list and a count above 8 uses the 8-output list, so a lookup
    // never needs a range check by the caller.
    const int32_t sizes[] = {2, 2, 2, 3, 5, 9, 12, 14, 16, 16};
    for (int32_t outputs = 0; outputs <= 9; ++outputs) {
        EXPECT_EQ(vstFormatListSize(outputs), sizes[outputs]) << outputs;
    }
    // Positions and format numbers agree except in cases like this one: the last two entries of
    // the 8-output list stand in swapped order.
    EXPECT_EQ(vstFormatAtPosition(8, 14), 15);
    EXPECT_EQ(vstFormatAtPosition(8, 15), 14);
    EXPECT_EQ(vstPositionOfFormat(6, 12), -1); // "Hexaphonic" is never offered
}

TEST(VstOutputMode, SixOutputsAfterTheListSizeIsStored) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 6));
    // This first write fixes the list size; the loop then writes the fractions alone. With 12
    // entries, 5 / 11 times 12 is 5.45 and gives position 5, which for 6 outputs is also format 5.
    e->setParameter(kVstParamOutputMode, 0.0f);
    for (int p = 0; p <= 11; ++p) {
        e->setParameter(kVstParamOutputMode, static_cast<float>(p) / 11.0f);
        EXPECT_EQ(e->getOutputFormat(), p);
    }
}

TEST(VstOutputMode, EightOutputsOctaphonicBeforeSevenOne) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 8));
    // 14 / 15 times 16 is 14.93, so position 14, which holds format 15. The value 1.0 gives
    // position 15 and with it format 14.
    e->setParameter(kVstParamOutputMode, 14.0f / 15.0f);
    EXPECT_EQ(e->getOutputFormat(), 15);
    e->setParameter(kVstParamOutputMode, 1.0f);
    EXPECT_EQ(e->getOutputFormat(), 14);
}

TEST(VstOutputMode, TwoOutputs) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 2));
    // With 2 outputs the value is cut to a whole number without scaling. If it were scaled by the
    // list size, 0.999 would become 1.998 and select entry 1.
    e->setParameter(kVstParamOutputMode, 0.999f);
    EXPECT_EQ(e->getOutputFormat(), 0);
    e->setParameter(kVstParamOutputMode, 1.0f);
    EXPECT_EQ(e->getOutputFormat(), 1);
    e->setParameter(kVstParamOutputMode, 2.0f);
    EXPECT_EQ(e->getOutputFormat(), 1);
    e->setParameter(kVstParamOutputMode, -1.0e30f);
    EXPECT_EQ(e->getOutputFormat(), 1);
}

// Values past the end, and negative ones too, select the last entry, which is format 8 for the 9
// entries of 5 outputs. The large magnitudes matter because converting a float outside the integer
// range to an integer is undefined in C++.
TEST(VstOutputMode, FarPositionsSelectTheLastEntry) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 5));
    for (float v : {9.0f, 1.0e30f, -1.0f, -1.0e30f}) {
        // Goes back to the first entry each time, so the expected format has to come from the
        // write under test and not from the round before.
        e->setParameter(kVstParamOutputMode, 0.0f);
        e->setParameter(kVstParamOutputMode, v);
        EXPECT_EQ(e->getOutputFormat(), 8) << v;
    }
}

// Before the first Output Mode write the fraction is scaled by the current count's list.
TEST(VstOutputMode, FirstWriteScalesByTheCurrentList) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 6));
    // Times 12 this is 9.5 and selects position 9. Scaled by the 16 entries of the 8-output list
    // it would be 12.67 and select position 12, so the test tells the two lists apart.
    e->setParameter(kVstParamOutputMode, 9.5f / 12.0f);
    EXPECT_EQ(e->getOutputFormat(), 9);
}

// Many hosts never negotiate an arrangement: until one is accepted the effect offers the list of
// its 8 declared outputs; an accepted one then decides.
TEST(VstOutputMode, OutputCountBeforeAndAfterAnAcceptedArrangement) {
    auto e = makeEffect();
    EXPECT_EQ(e->getParameter(kVstParamOutputCount), 1.0f);
    e->setParameter(kVstParamOutputMode, 9.5f / 16.0f); // position 9 of the 8-output list
    EXPECT_EQ(e->getOutputFormat(), kOutputFormat51Itu);
    EXPECT_EQ(display(*e, kVstParamOutputMode), "5.1 ITU");
    e->setParameter(kVstParamOutputMode, 14.0f / 15.0f);
    EXPECT_EQ(e->getOutputFormat(), kOutputFormat8chOct);
    EXPECT_EQ(e->setSpeakerArrangement(nullptr, nullptr), false); // refused: still 8 outputs
    EXPECT_EQ(e->getParameter(kVstParamOutputCount), 1.0f);
    ASSERT_TRUE(arrange(*e, 1, 5));
    // Output Count reads as the count divided by 8: 5 outputs give 0.625, 2 give 0.25.
    EXPECT_EQ(e->getParameter(kVstParamOutputCount), 0.625f);
    EXPECT_EQ(e->getOutputFormat(), kOutputFormat8chOct); // kept until the next Output Mode write
    ASSERT_TRUE(arrange(*e, 1, 2));
    e->setParameter(kVstParamOutputMode, 1.0f);
    EXPECT_EQ(e->getOutputFormat(), kOutputFormatBinaural);
    EXPECT_EQ(e->getParameter(kVstParamOutputCount), 0.25f);
    EXPECT_EQ(display(*e, kVstParamOutputCount), "2");
    // An accepted count of 0 reads back as such; Output Mode then offers the 2-output list.
    ASSERT_TRUE(arrange(*e, 1, 0));
    EXPECT_EQ(e->getParameter(kVstParamOutputCount), 0.0f);
    e->setParameter(kVstParamOutputMode, 0.5f);
    EXPECT_EQ(e->getOutputFormat(), kOutputFormatStereoMixdown);
}

TEST(VstOutputMode, BinauralSelectsTheImpulseResponsesOfTheActiveSlots) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 2, 2));
    e->setParameter(slotParam(1, kSlotMute), 0.0f);
    e->setParameter(slotParam(1, kSlotAngle), 0.25f);
    Buffers in(4096);
    Buffers out(4096);
    // 90 degrees are 1.571 radians and the slew moves 0.05 at a time, so the way takes 31 full
    // steps and one short one. The ten blocks leave time for all of them.
    for (int b = 0; b < 10; ++b) {
        e->processReplacing(in.ptrs(), out.ptrs(), 4096); // slews slot 1 to 90 degrees
    }
    e->setParameter(kVstParamOutputMode, 1.0f);
    // The mode change takes effect in a block without frames. Slot 2 has then picked the response
    // for the angle it has reached, and its crossfade stands at 0 because no frame has advanced it
    // yet.
    e->processReplacing(in.ptrs(), out.ptrs(), 0);
    EXPECT_EQ(e->renderState().currentIr[0], 0);
    EXPECT_EQ(e->renderState().currentIr[1], 90);
    EXPECT_EQ(e->renderState().crossfadeCounter[1], 0);
}

// setParameter(i, getParameter(i)) changes nothing, for every index and output count, also without
// an arrangement.
TEST(VstParameterRoundTrip, WritingBackWhatWasReadChangesNothing) {
    for (int32_t outputs : kRoundTripOutputs) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            auto e = makeEffect();
            // For kNoArrangement the cast wraps round, and so does the sum: seed 1 gives 7 - 1 =
            // 6.
            scramble(*e, outputs, seed * 7 + static_cast<uint32_t>(outputs));
            const Observed before = observe(*e);
            for (int i = 0; i < kVstNumParams; ++i) {
                e->setParameter(i, e->getParameter(i));
                ASSERT_TRUE(observe(*e) == before) << "index " << i << ", " << outputs << " outputs";
            }
        }
    }
}

// A fresh instance that receives all 71 saved values in index order ends in the saved state, also in
// a host that never negotiates an arrangement.
TEST(VstParameterRoundTrip, RestoreIntoAFreshInstance) {
    for (int32_t outputs : kRoundTripOutputs) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            auto saved = makeEffect();
            scramble(*saved, outputs, seed * 13 + static_cast<uint32_t>(outputs));
            float values[kVstNumParams];
            for (int i = 0; i < kVstNumParams; ++i) {
                values[i] = saved->getParameter(i);
            }
            auto restored = makeEffect();
            arrangeUnlessNone(*restored, outputs);
            for (int i = 0; i < kVstNumParams; ++i) {
                restored->setParameter(i, values[i]);
            }
            ASSERT_TRUE(observe(*restored) == observe(*saved)) << outputs << " outputs, seed " << seed;
            // The texts are rounded, so angles, rates and cutoff are also compared in engine
            // units, the arrays bit by bit.
            const VstSettings a = saved->controlState();
            const VstSettings b = restored->controlState();
            EXPECT_EQ(std::memcmp(a.sourceAngle, b.sourceAngle, sizeof(a.sourceAngle)), 0);
            EXPECT_EQ(std::memcmp(a.lfoRate, b.lfoRate, sizeof(a.lfoRate)), 0);
            EXPECT_EQ(a.lfeCutoff, b.lfeCutoff);
        }
    }
}

// Output Mode reads back the middle of its position's share (with 2 outputs the position's own
// value), so a host that writes it back stays on the same entry.
TEST(VstOutputMode, ReadBackStaysOnThePosition) {
    auto e = makeEffect();
    ASSERT_TRUE(arrange(*e, 1, 5));
    e->setParameter(kVstParamOutputMode, 5.0f);
    // Position 5 of 9 reads as 5.5 / 9; written back and scaled by 9 it is 5.5, half a step away
    // from either neighbour, so rounding cannot move it.
    EXPECT_EQ(e->getParameter(kVstParamOutputMode), 5.5f / 9.0f);
    e->setParameter(kVstParamOutputMode, e->getParameter(kVstParamOutputMode));
    EXPECT_EQ(e->getOutputFormat(), 5);
    ASSERT_TRUE(arrange(*e, 1, 2));
    e->setParameter(kVstParamOutputMode, 1.0f);
    // The middle of the share would be 0.75 here, which the 2-output rule cuts to entry 0. Entry 1
    // therefore reads as 1.0, and entry 0 as 0.5.
    EXPECT_EQ(e->getParameter(kVstParamOutputMode), 1.0f);
    e->setParameter(kVstParamOutputMode, 0.0f);
    EXPECT_EQ(e->getParameter(kVstParamOutputMode), 0.5f);
    // A format the current count does not offer reads back as the list's last entry.
    ASSERT_TRUE(arrange(*e, 1, 8));
    e->setParameter(kVstParamOutputMode, 14.0f);
    ASSERT_TRUE(arrange(*e, 1, 5));
    // The arrangement changes the list but not the format. Only the value that is read falls back
    // to the last entry, position 8 of 9.
    EXPECT_EQ(e->getOutputFormat(), 15);
    EXPECT_EQ(e->getParameter(kVstParamOutputMode), 8.5f / 9.0f);
}
