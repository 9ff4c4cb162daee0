// The effect shell: identity, start state, program name, speaker arrangements and the editor link.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

// This executable links an editor: it records the counts the effect tells it.
struct TestEditor : AEffEditor, OutputChannelCountListener {
    // Constructor and destructor keep the number of living editors, which lets a test see the
    // effect destroy its editor.
    explicit TestEditor(AudioEffect* effect) : AEffEditor(effect) { ++alive; }
    ~TestEditor() override { --alive; }
    // Keeps the calls in order, so a test can check how many there were as well as the values.
    void setOutputChannelCount(VstInt32 count) override { counts.push_back(count); }
    std::vector<VstInt32> counts;
    // Shared by all tests in the process, so compare it with a value taken beforehand, not with
    // zero.
    static inline int alive = 0;
};

TestEditor* editorOf(OrbivoxVST& effect) {
    // The downcast holds because createOrbivoxEditor below hands out a TestEditor.
    return static_cast<TestEditor*>(effect.getEditor());
}

} // namespace

orbivox::OutputChannelCountListener* orbivox::createOrbivoxEditor(OrbivoxVST* effect) {
    return new TestEditor(effect);
}

TEST(OrbivoxVstShell, IdentityCountsAndFlags) {
    auto effect = makeEffect();
    AEffect* record = effect->getAeffect();
    EXPECT_EQ(record->magic, kEffectMagic);
    EXPECT_EQ(record->numInputs, 8);
    EXPECT_EQ(record->numOutputs, 8);
    EXPECT_EQ(record->numParams, 71);
    EXPECT_EQ(record->numPrograms, 1);
    // Four characters packed with the first in the top byte, giving 0x4F726276.
    EXPECT_EQ(record->uniqueID, ('O' << 24) | ('r' << 16) | ('b' << 8) | 'v');
    EXPECT_TRUE(record->flags & effFlagsCanReplacing);
    EXPECT_TRUE(record->flags & effFlagsHasEditor); // raised by the attached editor
    EXPECT_FALSE(record->flags & effFlagsProgramChunks);
    char text[64];
    ASSERT_TRUE(effect->getEffectName(text));
    EXPECT_STREQ(text, "Orbivox 1.1.1");
    ASSERT_TRUE(effect->getProductString(text));
    EXPECT_STREQ(text, "Orbivox 1.1.1");
    ASSERT_TRUE(effect->getVendorString(text));
    EXPECT_STREQ(text, "Quillmark");
    EXPECT_EQ(effect->getPlugCategory(), 1);
    // The host's route through the dispatcher must agree with the direct call above.
    EXPECT_EQ(effect->dispatcher(effGetPlugCategory, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(effect->dispatcher(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo"), 0.0f), 0);
    // Goes with the cleared program chunks flag: a host asking for a chunk anyway gets 0.
    EXPECT_EQ(effect->dispatcher(effGetChunk, 0, 0, text, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effGetTailSize, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
    effect->getProgramName(text);
    EXPECT_STREQ(text, "Orbivox");
}

TEST(OrbivoxVstShell, FreshInstanceState) {
    auto effect = makeEffect();
    const VstEngine& e = effect->renderState();
    EXPECT_TRUE(e.settings.sourceActive[0]);
    for (int k = 1; k < 8; ++k) {
        EXPECT_FALSE(e.settings.sourceActive[k]) << k;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(e.settings.channelGain[k], 1.0f);
        EXPECT_EQ(e.currentIr[k], 0);
        // Selecting another response sets this counter to 0 and the fade lasts 16 frames, so 17
        // lies past its end and no fade is under way.
        EXPECT_EQ(e.crossfadeCounter[k], 17);
        // The filters and delays must already be loaded with entry 0, in line with currentIr,
        // before any angle moves. Ear 0 is sampled through its first coefficient and ear 1 through
        // its delay.
        EXPECT_EQ(e.hrirFilter[k][0]->getCoeffs()[0], e.hrirTable[0]);
        EXPECT_EQ(e.itdDelay[k][1]->getDelay(), e.itdTable[1]);
    }
    EXPECT_EQ(e.settings.masterGain, 1.0f);
    EXPECT_EQ(e.settings.lfeGain, 0.0f);
    EXPECT_EQ(e.settings.lfeCutoff, 80.0f);
    EXPECT_EQ(e.settings.dcBlocker, 0.0f);
    EXPECT_EQ(e.settings.outputFormat, 0);
    EXPECT_EQ(e.settings.numSources, 0);
    EXPECT_EQ(e.numSpeakers, 0);
    EXPECT_STREQ(e.formatDisplayName, "");
    // Until a host's arrangement is accepted the effect works with its 8 declared outputs, and
    // Output Mode names the format in use before its first write.
    char text[32] = "untouched";
    // The buffer starts with other text, so a display call that writes nothing would fail the
    // comparison.
    effect->getParameterDisplay(kVstParamOutputMode, text);
    EXPECT_STREQ(text, "2-ch Mixdown");
    EXPECT_EQ(effect->getOutputFormat(), 0);
    EXPECT_EQ(effect->getInputChannelCount(), 0);
    EXPECT_EQ(effect->getOutputChannelCount(), 8);
    EXPECT_EQ(effect->getParameter(kVstParamOutputCount), 1.0f);
}

TEST(OrbivoxVstShell, ProgramNameKeepsTwentyFourCharacters) {
    auto effect = makeEffect();
    char name[] = "abcdefghijklmnopqrstuvwxyz0123";
    effect->setProgramName(name);
    char text[64];
    effect->getProgramName(text);
    // The 30 characters are cut after "x", the 24th. With the terminator this direct call writes
    // 25 bytes, one more than the host's buffer holds, which is why the dispatcher route below has
    // to cut shorter.
    EXPECT_STREQ(text, "abcdefghijklmnopqrstuvwx");
    // Through the host record the host's 24-byte buffer receives 23 characters and a terminator.
    char host[64];
    // The filler shows how far the call writes: the terminator belongs at index 23, and index 24
    // must still be '#'.
    std::memset(host, '#', sizeof(host));
    effect->dispatcher(effGetProgramName, 0, 0, host, 0.0f);
    EXPECT_STREQ(host, "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(host[24], '#');
}

TEST(OrbivoxVstShell, InstancesShareNothing) {
    auto a = makeEffect();
    auto b = makeEffect();
    a->setParameter(slotParam(0, kSlotGain), 0.25f);
    a->setParameter(kVstParamMasterGain, 0.5f);
    EXPECT_EQ(b->getParameter(slotParam(0, kSlotGain)), 1.0f);
    EXPECT_EQ(b->getParameter(kVstParamMasterGain), 1.0f);
    // Separate table pointers, so one instance can be destroyed without taking the other's
    // responses with it.
    EXPECT_NE(a->renderState().hrirTable.get(), b->renderState().hrirTable.get());
}

TEST(OrbivoxVstShell, EditorIsOwnedByTheEffect) {
    const int before = TestEditor::alive;
    {
        auto effect = makeEffect();
        // Making the effect creates exactly one editor; leaving the block must bring the count
        // back.
        EXPECT_EQ(TestEditor::alive, before + 1);
    }
    EXPECT_EQ(TestEditor::alive, before);
}

// The first two fields are the channel counts the host offers; the others are what must be found
// after the call. A side above 8 channels is cut to 8 and makes the result false, but the call
// still takes effect.
struct ArrangementCase {
    int32_t inputs;
    int32_t outputs;
    bool result;
    int32_t sources;
    int32_t outputCount;
    int32_t inputType;  // of the stored input record
    int32_t outputType; // of the stored output record
};

class OrbivoxVstArrangement : public ::testing::TestWithParam<ArrangementCase> {};

TEST_P(OrbivoxVstArrangement, DerivesCountsAndTellsTheEditor) {
    const ArrangementCase c = GetParam();
    auto effect = makeEffect();
    ASSERT_TRUE(arrange(*effect, 1, 8));
    effect->setParameter(kVstParamOutputMode, 2.0f); // a format in use that the call must keep
    // The arrange call above may have told the editor a count already; clearing leaves only what
    // the call under test sends.
    editorOf(*effect)->counts.clear();
    HostArrangement in(c.inputs, 7);
    HostArrangement out(c.outputs, 9);
    EXPECT_EQ(effect->setSpeakerArrangement(in.record(), out.record()), c.result);
    EXPECT_EQ(effect->getInputChannelCount(), c.sources);
    EXPECT_EQ(effect->getOutputChannelCount(), c.outputCount);
    EXPECT_EQ(effect->controlState().numSources, c.sources);
    EXPECT_EQ(effect->getOutputFormat(), 2);
    // Exactly one message, carrying the count after the cut: an offer of 12 outputs is announced
    // as 8.
    ASSERT_EQ(editorOf(*effect)->counts, std::vector<VstInt32>{c.outputCount});
    VstSpeakerArrangement* storedIn = nullptr;
    VstSpeakerArrangement* storedOut = nullptr;
    ASSERT_TRUE(effect->getSpeakerArrangement(&storedIn, &storedOut));
    EXPECT_NE(storedIn, in.record()); // copies, not the host's memory
    EXPECT_EQ(storedIn->type, c.inputType);
    EXPECT_EQ(storedIn->numChannels, c.sources);
    EXPECT_EQ(storedOut->type, c.outputType);
    EXPECT_EQ(storedOut->numChannels, c.outputCount);
    // Only an input record kept as the host gave it has the host's speakers to compare. With 2
    // inputs the last one has type 101; with 0 inputs there is no last speaker to index.
    if (c.inputType == 7 && c.sources > 0) {
        EXPECT_EQ(storedIn->speakers[c.sources - 1].type, 100 + c.sources - 1);
    }
}

// The sides are judged separately. For 10 in and 6 out, the input becomes 8 channels of type 0,
// while the output keeps its 6 channels and the host's type 9. An output cut to 8 gets type 23
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrbivoxVstArrangement,
    ::testing::Values(ArrangementCase{2, 6, true, 2, 6, 7, 9}, ArrangementCase{10, 6, false, 8, 6, 0, 9},
                      ArrangementCase{2, 12, false, 2, 8, 7, 23}, ArrangementCase{0, 2, true, 0, 2, 7, 9},
                      ArrangementCase{8, 8, true, 8, 8, 7, 9}, ArrangementCase{100, 64, false, 8, 8, 0, 23}));

TEST(OrbivoxVstArrangementRefusal, AbsentOrNegativeSidesChangeOnlyTheFlag) {
    auto effect = makeEffect();
    // Counts of 3 and 5 differ from the defaults and from the 6 offered below, so a refused call
    // that changed either would show.
    ASSERT_TRUE(arrange(*effect, 3, 5));
    editorOf(*effect)->counts.clear();
    HostArrangement six(6);
    HostArrangement negative(-4);
    EXPECT_FALSE(effect->setSpeakerArrangement(nullptr, six.record()));
    EXPECT_FALSE(effect->setSpeakerArrangement(six.record(), nullptr));
    EXPECT_FALSE(effect->setSpeakerArrangement(negative.record(), six.record()));
    EXPECT_FALSE(effect->setSpeakerArrangement(six.record(), negative.record()));
    EXPECT_EQ(effect->getInputChannelCount(), 3);
    EXPECT_EQ(effect->getOutputChannelCount(), 5);
    // A refused call must not reach the editor, since no count has changed.
    EXPECT_TRUE(editorOf(*effect)->counts.empty());
    EXPECT_TRUE(effect->controlState().arrangementSet);
    // A count far beyond the record the host allocated is not read: the side becomes 8 channels.
    HostArrangement small(2);
    small.record()->numChannels = 1 << 30;
    // False here does not mean ignored: unlike the refusals above, an oversized count still
    // changes the outputs, from 5 to 8.
    EXPECT_FALSE(effect->setSpeakerArrangement(six.record(), small.record()));
    EXPECT_EQ(effect->getOutputChannelCount(), 8);
}

TEST(OrbivoxVstArrangementRefusal, AbsentArrangementSetsTheFlagOnAFreshInstance) {
    auto effect = makeEffect();
    HostArrangement six(6);
    EXPECT_FALSE(effect->setSpeakerArrangement(nullptr, six.record()));
    // No earlier arrangement has been made here, so the refused call itself must have set the
    // flag.
    EXPECT_TRUE(effect->controlState().arrangementSet);
    EXPECT_EQ(effect->getOutputChannelCount(), 8); // still the declared outputs
}

TEST(OrbivoxVstArrangementDefaults, BeforeAnyCallTwoStereoRecordsOfEightEntries) {
    auto effect = makeEffect();
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The two result addresses travel differently: the input's as an integer in the value
    // argument, the output's in the pointer argument.
    ASSERT_EQ(effect->dispatcher(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out, 0.0f),
              1);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->type, 1);
    EXPECT_EQ(in->numChannels, 8);
    EXPECT_EQ(out->type, 1);
    EXPECT_EQ(out->numChannels, 8);
    // With no address for the input record the query answers 0, even though the output address is
    // valid.
    EXPECT_EQ(effect->dispatcher(effGetSpeakerArrangement, 0, 0, &out, 0.0f), 0);
}

TEST(OrbivoxVstResume, ClearsTheLfoOffsets) {
    auto effect = makeEffect();
    ASSERT_TRUE(arrange(*effect, 1, 2));
    effect->setParameter(slotParam(0, kSlotLfoRate), 1.0f);
    Buffers in(256, 0.5f);
    Buffers out(256);
    effect->processReplacing(in.ptrs(), out.ptrs(), 256);
    // Makes sure the offset has really moved; otherwise the zero after resume would prove nothing.
    EXPECT_GT(effect->renderState().lfoOffset[0], 0.0f);
    effect->resume();
    // A block of zero frames runs the processing call after resume without advancing the LFO, so
    // the offset read next is the reset value itself.
    effect->processReplacing(in.ptrs(), out.ptrs(), 0);
    EXPECT_EQ(effect->renderState().lfoOffset[0], 0.0f);
}
