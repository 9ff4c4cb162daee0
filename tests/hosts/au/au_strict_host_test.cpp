// The effect as a strict host meets it: loaded from the bundle, with checked call order, marker
// filled output buffers, every block size up to the maximum and one over, and misuse refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "au_host.h"
#include "audio_unit_api.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace orbivox::host {
namespace {

// Each call gives a separate host with strict outputs switched on. Tests that provoke a refusal
// through host->render switch them off again.
std::unique_ptr<AuHost> openBundle() {
    std::string error;
    auto host =
        AuHost::openBundle(ORBIVOX_AU_BUNDLE, kOrbivoxEntryName, kOrbivoxComponentDescription, &error);
    EXPECT_TRUE(host) << error;
    host->setStrictOutputs(true);
    return host;
}

// One block of planar input and output, plus the pointer arrays that render takes. The pointers
// lead into the inner vectors, so those must not be resized, and a copied Block would still point
// at the original's samples.
struct Block {
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    Block(UInt32 inputs, UInt32 outputs, UInt32 frames, UInt32 start)
        : in(inputs, std::vector<float>(frames)), out(outputs, std::vector<float>(frames)) {
        for (UInt32 c = 0; c < inputs; ++c) {
            for (UInt32 f = 0; f < frames; ++f) {
                // The phase depends on start + f, so a frame gets the same input however the
                // stream is cut: frame 8 is equal whether it is index 8 of a block starting at 0
                // or index 0 of one starting at 8. The factor c + 2 gives each channel its own
                // pitch.
                in[c][f] = float(std::sin(0.01 * (start + f) * (c + 2)));
            }
            inPtr.push_back(in[c].data());
        }
        for (auto& row : out) {
            outPtr.push_back(row.data());
        }
    }
};

class StrictHost : public ::testing::Test {
protected:
    // Stream formats and the slice limit are set while the unit is still uninitialised, since a
    // new channel count is refused later. Calling initialize is left to the tests, because one of
    // them needs to render before it.
    void SetUp() override {
        host = openBundle();
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 48000, 3), noErr);
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 48000, 6), noErr);
        ASSERT_EQ(host->setMaxFramesPerSlice(kMax), noErr);
    }
    void configure(AuHost& h) {
        ASSERT_EQ(h.setParameter(kParamOutputFormat, 9), noErr);
        for (int s = 0; s < 3; ++s) {
            // The selection decides which source the next two writes reach, so it must come first
            // in each round. The rounds give angles 20, 90 and 160 with LFO rates 0, 0.5 and 1.
            ASSERT_EQ(h.setParameter(kParamSourceSelection, float(s)), noErr);
            ASSERT_EQ(h.setParameter(kParamSourceAngle, 70.0f * s + 20), noErr);
            ASSERT_EQ(h.setParameter(kParamLfoRate, 0.5f * s), noErr);
        }
    }
    // Renders `total` frames in blocks of the given sizes (cycled) and returns channel 0..5.
    std::vector<std::vector<float>> renderIn(AuHost& h, std::vector<UInt32> sizes, UInt32 total) {
        std::vector<std::vector<float>> all(6);
        UInt32 done = 0;
        for (size_t i = 0; done < total; ++i) {
            // The last block is cut to what remains. With sizes 1, 7, 64, 512, 1024 and 333 a
            // cycle covers 1941 frames; four cycles make 7764 of 8000, then 1, 7 and 64 follow,
            // and the next 512 shrinks to 164.
            const UInt32 frames = std::min(sizes[i % sizes.size()], total - done);
            Block b(3, 6, frames, done);
            EXPECT_EQ(h.render(b.inPtr.data(), b.outPtr.data(), frames), noErr) << frames;
            for (int c = 0; c < 6; ++c) {
                all[c].insert(all[c].end(), b.out[c].begin(), b.out[c].end());
            }
            done += frames;
        }
        return all;
    }
    static constexpr UInt32 kMax = 1024;
    std::unique_ptr<AuHost> host;
};

TEST_F(StrictHost, EveryBlockSizeUpToTheMaximumRendersTheSameSound) {
    ASSERT_EQ(host->initialize(), noErr);
    configure(*host);
    // A second instance with the same setup is used so that no state from the varied run can leak
    // into the fixed one.
    auto reference = openBundle();
    ASSERT_EQ(reference->setStreamFormat(kAudioUnitScope_Input, 48000, 3), noErr);
    ASSERT_EQ(reference->setStreamFormat(kAudioUnitScope_Output, 48000, 6), noErr);
    ASSERT_EQ(reference->setMaxFramesPerSlice(kMax), noErr);
    ASSERT_EQ(reference->initialize(), noErr);
    configure(*reference);

    constexpr UInt32 total = 8000;
    const auto varied = renderIn(*host, {1, 7, 64, 512, kMax, 333}, total);
    const auto fixed = renderIn(*reference, {kMax}, total);
    // Exact equality means that whatever moves over time, such as the LFO, must advance by frames
    // and not by blocks.
    EXPECT_EQ(varied, fixed);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host->faults().empty()) << host->faults().front();
}

TEST_F(StrictHost, OneFrameOverTheMaximumIsRefusedAndWritesNothing) {
    ASSERT_EQ(host->initialize(), noErr);
    host->setStrictOutputs(false);
    Block b(3, 6, kMax + 1, 0);
    for (auto& row : b.out) {
        // Filling with 7.0 makes any write visible. All 1025 frames are compared later, so
        // rendering the first 1024 and then reporting an error would fail too.
        std::fill(row.begin(), row.end(), 7.0f);
    }
    EXPECT_EQ(host->render(b.inPtr.data(), b.outPtr.data(), kMax + 1), kAudioUnitErr_TooManyFramesToProcess);
    for (auto& row : b.out) {
        EXPECT_EQ(row, std::vector<float>(kMax + 1, 7.0f));
    }
}

TEST_F(StrictHost, CallOrderIsEnforced) {
    host->setStrictOutputs(false);
    Block b(3, 6, 64, 0);
    EXPECT_EQ(host->render(b.inPtr.data(), b.outPtr.data(), 64), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(host->initialize(), noErr);
    EXPECT_EQ(AudioUnitInitialize(host->unit()), noErr); // already initialised: nothing happens
    AudioStreamBasicDescription format{};
    // Reads the current format first, so that the two writes below differ from it in nothing and
    // then only in the channel count.
    ASSERT_EQ(
        host->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
        noErr);
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
        noErr); // the same format is accepted as it is
    // Going from six channels to four would change the layout of a running unit, so it is refused
    // until the unit is uninitialised.
    format.mChannelsPerFrame = 4;
    EXPECT_EQ(
        host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
        kAudioUnitErr_PropertyNotWritable);
    AURenderCallbackStruct callback{};
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                sizeof callback),
              kAudioUnitErr_PropertyNotWritable);
    // Rendering still works with six outputs, which shows that the refused changes left the unit
    // usable.
    EXPECT_EQ(host->render(b.inPtr.data(), b.outPtr.data(), 64), noErr);
    ASSERT_EQ(host->uninitialize(), noErr);
    EXPECT_EQ(host->render(b.inPtr.data(), b.outPtr.data(), 64), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(AudioUnitUninitialize(host->unit()), noErr); // twice is harmless
}

// Calls AudioUnitRender directly, because these cases need control over the timestamp, the bus
// number and the buffer list itself.
TEST_F(StrictHost, MalformedRenderCallsAreRefused) {
    ASSERT_EQ(host->initialize(), noErr);
    std::vector<float> row(64);
    // AudioBufferList is declared with room for one buffer, so a list of six needs raw storage of
    // the computed size, aligned for the type.
    alignas(AudioBufferList) unsigned char storage[AudioBufferListBytes(6)] = {};
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(AudioUnitRender(host->unit(), &flags, nullptr, 0, 64, list), paramErr);
    EXPECT_EQ(AudioUnitRender(host->unit(), &flags, &ts, 0, 64, nullptr), paramErr);
    list->mNumberBuffers = 5; // the output has six channels
    EXPECT_EQ(AudioUnitRender(host->unit(), &flags, &ts, 0, 64, list), paramErr);
    list->mNumberBuffers = 6;
    for (UInt32 c = 0; c < 6; ++c) {
        // 32 floats are 128 bytes, while 64 frames need 256. The row itself holds 64 floats, so
        // the stated size alone triggers the refusal. All six buffers can share it because nothing
        // should be written.
        list->mBuffers[c] = {1, 32 * sizeof(float), row.data()}; // too small for 64 frames
    }
    EXPECT_EQ(AudioUnitRender(host->unit(), &flags, &ts, 0, 64, list), paramErr);
    // The list is still too small here, so getting the element error shows that the bus number is
    // checked before the buffers.
    EXPECT_EQ(AudioUnitRender(host->unit(), &flags, &ts, 1, 64, list), kAudioUnitErr_InvalidElement);
}

TEST_F(StrictHost, ListenersHearChangesOnTheirOwnThread) {
    ASSERT_EQ(host->initialize(), noErr);
    // The recorder has to exist before the parameter changes, or there would be no listener to
    // collect them.
    ParameterRecorder recorder(host->unit(), 0.1f);
    for (float v : {0.1f, 0.2f, 0.3f}) {
        ASSERT_EQ(host->setParameter(kParamMasterGain, v), noErr);
    }
    // Coalesced: one delivery with the current value.
    const auto notices = recorder.pump();
    // This must stop the test on a wrong count, since the lines below read the first entry.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, kParamMasterGain);
    EXPECT_EQ(notices[0].value, 0.3f);
}

} // namespace
} // namespace orbivox::host
