/*
 * Checks the plug-in side of the VST 2 interface by calling the function pointers of the AEffect
 * record as a host would. Requests go in through dispatch() and come out at the virtual operations
 * of a toy effect or editor, whose counters and stored arguments show what got through. Calls in
 * the other direction end in logCallback, which notes them in one global log; the test that reads
 * the log empties it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_effect_x.h"

namespace {

// The two lists grow together, so the same index in both describes one call. The other two members
// are what the host answers with.
struct HostLog {
    std::vector<VstInt32> opcodes;
    std::vector<VstIntPtr> values;
    VstIntPtr version = 2400;
    VstTimeInfo time{};
};
HostLog hostLog;

VstIntPtr logCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
    // The call is noted before it is answered, so back() on either list gives the latest call.
    hostLog.opcodes.push_back(opcode);
    hostLog.values.push_back(value);
    switch (opcode) {
    case audioMasterVersion:
        return hostLog.version;
    case audioMasterGetTime:
        // The address stays the same when a test assigns a fresh HostLog, because the assignment
        // replaces the contents in place. The tests can therefore compare pointers.
        return reinterpret_cast<VstIntPtr>(&hostLog.time);
    default:
        // Any other request is granted, which is what makes beginEdit and endEdit return true.
        return 1;
    }
}

// A toy effect whose texts are as long as a test wants.
class ToyEffect : public AudioEffectX {
public:
    // One program and three parameters, so program 0 and parameters 0 to 2 are the valid indices.
    explicit ToyEffect(audioMasterCallback host) : AudioEffectX(host, 1, 3) {}
    void processReplacing(float**, float**, VstInt32 frames) override { lastFrames = frames; }
    void getParameterName(VstInt32 index, char* text) override {
        // For other indices the buffer stays untouched, which lets a test see how the layer
        // answers when the effect gives no text.
        if (index == 0) {
            std::strcpy(text, longText.c_str());
        }
    }
    // With its terminator the text takes 201 bytes, more than any limit tested below. The layer
    // therefore has to pass a buffer at least that large and shorten the text afterwards.
    void getProgramName(char* text) override { std::strcpy(text, longText.c_str()); }
    bool getEffectName(char* text) override {
        std::strcpy(text, longText.c_str());
        return true;
    }
    bool getVendorString(char* text) override {
        std::strcpy(text, longText.c_str());
        return true;
    }
    // The base class stores the rate that getSampleRate returns. The counter shows how many rates
    // were let through to this point.
    void setSampleRate(float rate) override {
        AudioEffect::setSampleRate(rate);
        ++sampleRateCalls;
    }
    void resume() override { ++resumes; }
    void suspend() override { ++suspends; }
    // Counts through a pointer because effClose deletes the effect. A test that wants the count
    // afterwards points closes at a variable of its own.
    void close() override { ++*closes; }

    using AudioEffectX::allocateArrangement;
    using AudioEffectX::deallocateArrangement;
    using AudioEffectX::matchArrangement;

    std::string longText = std::string(200, 'x');
    VstInt32 lastFrames = -1;
    int sampleRateCalls = 0;
    int resumes = 0;
    int suspends = 0;
    int* closes = &ownCloses;
    int ownCloses = 0;
};

struct ToyEditor : AEffEditor {
    using AEffEditor::AEffEditor;
    bool getRect(ERect** r) override {
        *r = &rect;
        return true;
    }
    bool open(void* window) override {
        opened = window;
        return true;
    }
    void close() override { opened = nullptr; }
    void idle() override { ++idles; }
    ERect rect{0, 0, 300, 400};
    void* opened = nullptr;
    int idles = 0;
};

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Bytes the layer wrote into a sentinel-filled host buffer.
size_t written(const char* buffer, size_t size) {
    // Counts back from the end, so a '#' inside the text would still be counted. The terminator is
    // not a '#' and counts too: 23 characters and a zero give 24. An untouched buffer gives 0.
    size_t n = size;
    while (n > 0 && buffer[n - 1] == '#') {
        --n;
    }
    return n;
}

} // namespace

TEST(Vst2Record, DefaultsOfAFreshEffect) {
    ToyEffect effect(&logCallback);
    AEffect* e = effect.getAeffect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->object, &effect);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->flags, 0);
    // The record follows a later change in the effect: the flag is raised after construction and
    // is visible to the host at once.
    effect.canProcessReplacing(true);
    EXPECT_EQ(e->flags, effFlagsCanReplacing);
    EXPECT_EQ(dispatch(e, effCanDo, 0, 0, const_cast<char*>("bypass")), 0);
    EXPECT_EQ(dispatch(e, effGetTailSize), 0);
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(e, effGetPlugCategory), 0);
    // Index 2 is the last of the three parameters; 3 and -1 lie just outside on either side.
    EXPECT_EQ(dispatch(e, effCanBeAutomated, 2), 1);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, 3), 0);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, -1), 0);
    void* chunk = nullptr;
    EXPECT_EQ(dispatch(e, effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(dispatch(e, effGetParameterProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(e, 9999), 0);
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, nullptr), 0);
    // Starts as a non-null marker that is not dereferenced, so the null found afterwards must have
    // been written by the layer.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(42)), 0);
}

TEST(Vst2Record, RequestsReachTheVirtualOperations) {
    ToyEffect effect(&logCallback);
    AEffect* e = effect.getAeffect();
    dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    // A rate that is not a number and a negative one are dropped before the virtual call, so the
    // counter stays at 1.
    dispatch(e, effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    dispatch(e, effSetSampleRate, 0, 0, nullptr, -1.0f);
    EXPECT_EQ(effect.sampleRateCalls, 1);
    dispatch(e, effSetBlockSize, 0, 256);
    // A negative size is ignored, and the 256 from the call before stays in force.
    dispatch(e, effSetBlockSize, 0, -4);
    EXPECT_EQ(effect.getBlockSize(), 256);
    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effMainsChanged, 0, 0);
    EXPECT_EQ(effect.resumes, 1);
    EXPECT_EQ(effect.suspends, 1);
    // Null buffers will do here because ToyEffect looks at nothing but the frame count.
    e->processReplacing(e, nullptr, nullptr, 17);
    EXPECT_EQ(effect.lastFrames, 17);
    e->process(e, nullptr, nullptr, 5); // the accumulating slot does nothing
    EXPECT_EQ(effect.lastFrames, 17);
    dispatch(e, effSetProgram, 0, 5); // no such program
    EXPECT_EQ(dispatch(e, effGetProgram), 0);
}

// Every text reaches the host terminated and within the standard's size for it.
TEST(Vst2HostText, TruncatedToTheLimitsAndTerminated) {
    ToyEffect effect(&logCallback);
    AEffect* e = effect.getAeffect();
    struct Case {
        VstInt32 opcode;
        size_t limit;
    };
    // The limits include the terminator, so a limit of 24 leaves room for 23 characters.
    for (Case c : {Case{effGetProgramName, 24}, Case{effGetParamName, 24}, Case{effGetEffectName, 32},
                   Case{effGetVendorString, 64}}) {
        char buffer[256];
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(dispatch(e, c.opcode, 0, 0, buffer), 1);
        // The sentinel has to be intact from the limit onwards: a layer that copied the whole text
        // and cut it in place would give 201.
        EXPECT_EQ(written(buffer, sizeof(buffer)), c.limit) << c.opcode;
        EXPECT_EQ(buffer[c.limit - 1], '\0');
    }
    // Nothing written (no name for index 1, no product string): the host's text stays.
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProductString}) {
        char buffer[16] = "host text";
        EXPECT_EQ(dispatch(e, opcode, 1, 0, buffer), 0);
        EXPECT_STREQ(buffer, "host text");
    }
    EXPECT_EQ(dispatch(e, effGetParamName, 0, 0, nullptr), 0);
}

TEST(Vst2Arrangement, AllocateMatchAndRelease) {
    ToyEffect effect(&logCallback);
    VstSpeakerArrangement* a = nullptr;
    // The function takes the address of the pointer because it sets the pointer itself, also to
    // null when it fails.
    ASSERT_TRUE(effect.allocateArrangement(&a, 8));
    EXPECT_EQ(a->numChannels, 8);
    EXPECT_EQ(a->type, 0);
    EXPECT_EQ(a->speakers[7].type, 0);
    VstSpeakerArrangement host{};
    host.type = 15;
    host.numChannels = 6;
    for (int i = 0; i < 6; ++i) {
        // Each speaker gets a different type, 1 to 6, so the check of speakers[5] also shows that
        // the order was kept.
        host.speakers[i].type = i + 1;
        std::strcpy(host.speakers[i].name, "sp");
    }
    ASSERT_TRUE(effect.matchArrangement(&a, &host));
    EXPECT_EQ(a->type, 15);
    EXPECT_EQ(a->numChannels, 6);
    EXPECT_EQ(a->speakers[5].type, 6);
    EXPECT_STREQ(a->speakers[5].name, "sp");
    EXPECT_FALSE(effect.matchArrangement(&a, nullptr));
    // A negative count makes the match fail and leaves the pointer null, so no earlier arrangement
    // is left to release.
    host.numChannels = -3;
    EXPECT_FALSE(effect.matchArrangement(&a, &host));
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(effect.allocateArrangement(&a, AudioEffectX::kMaxArrangementChannels + 1));
    EXPECT_EQ(a, nullptr);
    ASSERT_TRUE(effect.allocateArrangement(&a, 20));
    // Room for all 20 speakers, past the 8 that the record declares.
    const auto* speakers =
        reinterpret_cast<const VstSpeakerProperties*>(reinterpret_cast<const char*>(a) + 8);
    // The speakers begin after two 32-bit integers, hence the offset of 8 bytes above. Index 19 is
    // the last of the 20, and it must be both allocated and zeroed.
    EXPECT_EQ(speakers[19].type, 0);
    EXPECT_TRUE(effect.deallocateArrangement(&a));
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(effect.allocateArrangement(nullptr, 2));
}

TEST(Vst2Host, TimeInfoEditsAndAutomationGoToTheHost) {
    // The log is shared by the whole program, so it is emptied here to keep calls from earlier
    // tests out of back().
    hostLog = HostLog{};
    ToyEffect effect(&logCallback);
    EXPECT_EQ(effect.getTimeInfo(kVstTempoValid), &hostLog.time);
    EXPECT_EQ(hostLog.opcodes.back(), audioMasterGetTime);
    EXPECT_EQ(hostLog.values.back(), kVstTempoValid);
    EXPECT_TRUE(effect.beginEdit(2));
    EXPECT_EQ(hostLog.opcodes.back(), audioMasterBeginEdit);
    effect.setParameterAutomated(2, 0.5f);
    EXPECT_EQ(hostLog.opcodes.back(), audioMasterAutomate);
    EXPECT_TRUE(effect.endEdit(2));
    EXPECT_EQ(hostLog.opcodes.back(), audioMasterEndEdit);
    // Without a host callback there is nobody to ask, so the calls must answer null and false by
    // themselves.
    ToyEffect hostless(nullptr);
    EXPECT_EQ(hostless.getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_FALSE(hostless.beginEdit(0));
}

TEST(Vst2Editor, AttachingRaisesTheFlagAndRequestsReachIt) {
    ToyEffect effect(&logCallback);
    AEffect* e = effect.getAeffect();
    auto* editor = new ToyEditor(&effect); // owned by the effect from here on
    EXPECT_EQ(effect.getEditor(), editor);
    // The host sees nothing but the record, so attaching an editor must show in its flags.
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect, &editor->rect);
    // The 77 is a marker for a window. ToyEditor stores it without dereferencing it.
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(77)), 1);
    EXPECT_EQ(editor->opened, reinterpret_cast<void*>(77));
    dispatch(e, effEditIdle);
    dispatch(e, effEditIdle);
    EXPECT_EQ(editor->idles, 2);
    dispatch(e, effEditClose);
    EXPECT_EQ(editor->opened, nullptr);
    // Detaching hands the editor back without deleting it, so the test has to delete it below.
    effect.setEditor(nullptr);
    EXPECT_FALSE(e->flags & effFlagsHasEditor);
    delete editor;
}

// The entries themselves are exercised through the built plug-in (tests/hosts/vst).
TEST(Vst2Close, CloseFreesTheEffect) {
    // Allocated with new because effClose deletes it. After that call neither toy nor e may be
    // used.
    auto* toy = new ToyEffect(&logCallback);
    AEffect* e = toy->getAeffect();
    int closes = 0;
    toy->closes = &closes;
    dispatch(e, effOpen);
    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(closes, 1); // and the effect is gone (ASan would see a leak otherwise)
    // A record without its object, or no record, is answered with 0 and touched no further.
    ToyEffect effect(&logCallback);
    // The copy keeps the function pointers and loses its object below, so the calls enter the
    // layer with nothing to forward to. The -1 at the end shows that they did not reach the
    // original effect either.
    AEffect copy = *effect.getAeffect();
    copy.object = nullptr;
    EXPECT_EQ(copy.dispatcher(&copy, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(copy.dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(copy.getParameter(&copy, 0), 0.0f);
    copy.setParameter(&copy, 0, 1.0f);
    copy.processReplacing(&copy, nullptr, nullptr, 4);
    EXPECT_EQ(effect.lastFrames, -1);
}
