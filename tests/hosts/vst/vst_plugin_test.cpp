// orbivox_vst.so through the strict test host: identity, counts, flags, every parameter's texts,
// parameters, arrangements and every format rendered against the signals it must carry.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vst_format_table.h"
#include "vst_host.h"
#include "vst_parameters.h"

using namespace orbivox;
using orbivox::host::VstHost;

namespace {

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros return without a value and do
// not compile in a function that returns one. A failed load therefore comes back as null, and the
// caller has to stop on its own ASSERT_TRUE(host) before using it.
std::unique_ptr<VstHost> loadPlugin(VstHost::Options options = {}) {
    std::string error;
    auto host = VstHost::load(ORBIVOX_VST_PLUGIN, options, error);
    EXPECT_TRUE(host) << error;
    return host;
}

// k is the zero-based slot and j the field within its seven parameters, so slotParam(2,
// kSlotAngle) is the parameter named "Slot 3 Angle". Neither is range-checked: a j of 7 would land
// on the next slot's first field.
int32_t slotParam(int32_t k, int32_t j) {
    return kVstParamSourceBlock + 7 * k + j;
}

// Blocks of a 1 kHz sine on every input; per output the RMS of the last blocks.
std::vector<double> renderRms(VstHost& host, int32_t blockSize, int32_t blocks, int32_t measured) {
    // Eight buffers each way whatever arrangement is in force, matching the 8 inputs and 8 outputs
    // the effect declares, so the result can be indexed 0 to 7 in every test.
    std::vector<std::vector<float>> in(8, std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<std::vector<float>> out(8, std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<const float*> inPtr(8);
    std::vector<float*> outPtr(8);
    for (int c = 0; c < 8; ++c) {
        inPtr[c] = in[c].data();
        outPtr[c] = out[c].data();
    }
    std::vector<double> sum(8, 0.0);
    // The frame count runs on across blocks to keep the sine's phase continuous. Restarted per
    // block, a block size of 1 would feed sin(0), plain silence, and the other sizes would click
    // at block edges.
    int64_t frame = 0;
    const double rate = host.options().sampleRate;
    for (int32_t b = 0; b < blocks; ++b) {
        for (int32_t f = 0; f < blockSize; ++f, ++frame) {
            const float x =
                static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(frame) / rate));
            for (int c = 0; c < 8; ++c) {
                in[c][static_cast<size_t>(f)] = x;
            }
        }
        host.process(inPtr.data(), outPtr.data(), blockSize);
        // Earlier blocks are rendered but not counted, so glides and filters can settle first.
        // With 100 blocks and 20 measured, blocks 80 to 99 enter the sum.
        if (b >= blocks - measured) {
            for (int c = 0; c < 8; ++c) {
                for (float v : out[c]) {
                    sum[c] += static_cast<double>(v) * v;
                }
            }
        }
    }
    for (double& s : sum) {
        // The divisor equals the number of samples summed only while measured lies between 1 and
        // blocks; 0 would divide by zero. A unit sine passed on unchanged gives about 0.707, the
        // square root of 0.5.
        s = std::sqrt(s / (static_cast<double>(measured) * blockSize));
    }
    return sum;
}

} // namespace

TEST(VstPlugin, IdentityCountsAndFlags) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    const AEffect* e = host->effect();
    EXPECT_EQ(e->uniqueID, vstFourCharCode("Orbv"));
    EXPECT_EQ(e->numInputs, 8);
    EXPECT_EQ(e->numOutputs, 8);
    EXPECT_EQ(e->numParams, kVstNumParams);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_FALSE(e->flags & effFlagsProgramChunks);
    EXPECT_FALSE(e->flags & effFlagsCanDoubleReplacing);
    // Both sides are reduced to a bool, since the flag test yields the bit's own value and not 1.
    EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, ORBIVOX_VST_HAS_EDITOR != 0);
    EXPECT_EQ(host->effectName(), "Orbivox 1.1.1");
    EXPECT_EQ(host->productString(), "Orbivox 1.1.1");
    EXPECT_EQ(host->vendorString(), "Quillmark");
    EXPECT_EQ(host->programName(), "Orbivox");
    EXPECT_EQ(host->dispatch(effGetPlugCategory), 1);
    EXPECT_EQ(host->dispatch(effGetVstVersion), 2400);
    // In VST 2 a can-do answer of 0 means "don't know", as distinct from 1 for yes and -1 for no.
    // The cast is needed because the request's pointer argument is not const.
    EXPECT_EQ(host->dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")), 0);
    EXPECT_TRUE(host->errors().empty()) << host->errors().front();
}

// Every parameter through the host's text requests: a name, a display text and a label within the
// host's buffer (the host checks), names distinct whichever source the edit slot shows.
TEST(VstPlugin, EveryParameterNameLabelAndDisplay) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    for (int32_t source = 0; source < 8; ++source) {
        // Eight sources spread over 0 to 1 in steps of 1/7. The last pass writes 7/7 = 1.0, which
        // leaves source 8 in the edit slot for the "Src 8 Angle" check after the loop.
        host->setParameter(kVstParamCurrentSrc, static_cast<float>(source) / 7.0f);
        std::set<std::string> names;
        for (int32_t i = 0; i < kVstNumParams; ++i) {
            const std::string name = host->parameterName(i);
            // This refers to the latest text request, so it has to come before the display and
            // label requests below.
            EXPECT_TRUE(host->lastTextWritten()) << i;
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
            EXPECT_FALSE(host->parameterDisplay(i).empty()) << i;
            // Angles sit in two places: the edit slot's own parameter and one field in each block
            // of seven. The remainder finds the latter, and the lower bound keeps parameters ahead
            // of the block from matching by accident.
            const bool angle = i == kVstParamSrcAngle ||
                               (i >= kVstParamSourceBlock && (i - kVstParamSourceBlock) % 7 == kSlotAngle);
            // A parameter without a unit answers a single space, not an empty text.
            EXPECT_EQ(host->parameterLabel(i), angle ? "degrees" : " ") << i;
        }
    }
    EXPECT_EQ(host->parameterName(kVstParamSrcAngle), "Src 8 Angle");
    EXPECT_EQ(host->parameterName(slotParam(2, kSlotAngle)), "Slot 3 Angle");
    EXPECT_EQ(host->parameterName(slotParam(7, kSlotLfoDirection)), "Slot 8 LFO Direction");
    EXPECT_EQ(host->parameterName(kVstParamOutputCount), "Output Count");
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputCount), "8");
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputMode), "2-ch Mixdown"); // before its first write
    // Angles are stored as a fraction of a full turn: 0.25 * 360 = 90.
    host->setParameter(kVstParamSrcAngle, 0.25f);
    EXPECT_EQ(host->parameterDisplay(kVstParamSrcAngle), "90");
    host->setParameter(slotParam(0, kSlotAngle), 0.25f);
    EXPECT_EQ(host->parameterDisplay(slotParam(0, kSlotAngle)), "90");
    host->setParameter(kVstParamFilterCutoff, 1.0f);
    EXPECT_EQ(host->parameterDisplay(kVstParamFilterCutoff), "280");
    host->setParameter(kVstParamLfoDirection, 1.0f);
    EXPECT_EQ(host->parameterDisplay(kVstParamLfoDirection), "CW");
    host->setParameter(slotParam(5, kSlotLfoRate), 1.0f);
    EXPECT_EQ(host->parameterDisplay(slotParam(5, kSlotLfoRate)), "3.000");
    // 71 is one past the last index and -1 one before the first; for both, the host's text buffer
    // must be left untouched.
    host->parameterName(71);
    EXPECT_FALSE(host->lastTextWritten());
    host->parameterName(-1);
    EXPECT_FALSE(host->lastTextWritten());
    EXPECT_TRUE(host->errors().empty()) << host->errors().front();
}

// A host that never negotiates an arrangement: parameter 14 reads 1.0 and Output Mode offers the
// 8-output list until an arrangement is accepted.
TEST(VstPlugin, OutputCountBeforeAndAfterAnAcceptedArrangement) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getParameter(kVstParamOutputCount), 1.0f);
    // 9.5 / 16 = 0.59375 lies in the middle of the tenth of sixteen equal steps, which is position
    // 9 counted from 0.
    host->setParameter(kVstParamOutputMode, 9.5f / 16.0f);
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputMode), "5.1 ITU");
    // A request without arrangements is answered with 0 and leaves the output count as it was.
    EXPECT_EQ(host->dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 0);
    EXPECT_EQ(host->getParameter(kVstParamOutputCount), 1.0f);
    ASSERT_TRUE(host->setSpeakerArrangement(1, 6));
    // The count reads as a fraction of 8 outputs: 6 / 8 = 0.75.
    EXPECT_EQ(host->getParameter(kVstParamOutputCount), 0.75f);
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputCount), "6");
    host->setParameter(kVstParamOutputMode, 11.0f / 11.0f);
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputMode), "5.1 Film"); // the 6-output list's last entry
    EXPECT_TRUE(host->errors().empty()) << host->errors().front();
}

// A host that saves the 71 values and restores them into a fresh instance, in index order, without
// negotiating an arrangement, gets every format of the list back.
TEST(VstPlugin, RestoringTheValuesIntoAFreshInstanceGivesTheSavedFormat) {
    for (int32_t position = 0; position < vstFormatListSize(8); ++position) {
        auto saved = loadPlugin();
        ASSERT_TRUE(saved);
        saved->setParameter(kVstParamOutputMode, static_cast<float>(position));
        // The same position on the 0 to 1 scale: position 9 is written as 9.0 and then as 9 / 15 =
        // 0.6. The second write settles position 1, whose plain 1.0 is also the top of that scale.
        saved->setParameter(kVstParamOutputMode, static_cast<float>(position) / 15.0f);
        saved->setParameter(slotParam(1, kSlotMute), 0.0f);
        // A slot changed as well, so the comparison below covers more than the output mode.
        saved->setParameter(slotParam(1, kSlotAngle), 0.125f);
        std::vector<float> values;
        for (int32_t i = 0; i < kVstNumParams; ++i) {
            values.push_back(saved->getParameter(i));
        }
        auto restored = loadPlugin();
        ASSERT_TRUE(restored);
        for (int32_t i = 0; i < kVstNumParams; ++i) {
            restored->setParameter(i, values[static_cast<size_t>(i)]);
        }
        const std::string format = vstLayoutRow(vstFormatAtPosition(8, position)).displayName;
        // Checked on the saving instance too, so that a format that was not selected in the first
        // place is told apart from one lost in the restore.
        EXPECT_EQ(saved->parameterDisplay(kVstParamOutputMode), format);
        EXPECT_EQ(restored->parameterDisplay(kVstParamOutputMode), format) << position;
        for (int32_t i = 0; i < kVstNumParams; ++i) {
            // Exact equality on purpose: a value that drifted slightly on each save and load would
            // fail here.
            EXPECT_EQ(restored->getParameter(i), values[static_cast<size_t>(i)]) << position << ": " << i;
        }
    }
}

TEST(VstPlugin, ParametersRoundTripThroughTheInterface) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->setSpeakerArrangement(4, 6));
    // A value above 1 is taken as a plain list position, here in the 6-output list.
    host->setParameter(kVstParamOutputMode, 9.0f);
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputMode), "5.1 ITU");
    host->setParameter(slotParam(2, kSlotAngle), 0.3f);
    host->setParameter(slotParam(2, kSlotLfoRate), 0.7f);
    host->setParameter(kVstParamFilterCutoff, 0.33f);
    std::vector<float> saved;
    for (int32_t i = 0; i < kVstNumParams; ++i) {
        saved.push_back(host->getParameter(i));
    }
    for (int32_t i = 0; i < kVstNumParams; ++i) {
        // Each value is read again just before it is written back, not taken from the snapshot. A
        // write that disturbs another parameter therefore shows up in the comparison with saved
        // below.
        host->setParameter(i, host->getParameter(i));
    }
    for (int32_t i = 0; i < kVstNumParams; ++i) {
        EXPECT_EQ(host->getParameter(i), saved[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(host->parameterDisplay(kVstParamOutputMode), "5.1 ITU");
    EXPECT_EQ(host->getParameter(kVstParamOutputCount), 0.75f);
    EXPECT_EQ(host->getParameter(71), 0.0f);
    EXPECT_EQ(host->getParameter(-7), 0.0f);
}

TEST(VstPlugin, SpeakerArrangements) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The input arrangement comes back through the value argument and the output arrangement
    // through the pointer argument, hence the cast. The request is repeated after each change
    // below, so no pointer from before a change is relied on.
    ASSERT_EQ(host->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    EXPECT_EQ(in->numChannels, 8);
    // The input type stays stereo whatever the channel count: 8 channels here and 2 below.
    EXPECT_EQ(in->type, kSpeakerArrStereo);
    EXPECT_TRUE(host->setSpeakerArrangement(2, 6));
    ASSERT_EQ(host->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    EXPECT_EQ(in->numChannels, 2);
    EXPECT_EQ(in->type, kSpeakerArrStereo);
    EXPECT_EQ(out->numChannels, 6);
    EXPECT_EQ(out->type, 15);
    // A refusal does not keep the 2 in, 6 out accepted before: the checks below find 8 inputs and
    // the 8-output arrangement again.
    EXPECT_FALSE(host->setSpeakerArrangement(10, 12));
    ASSERT_EQ(host->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    EXPECT_EQ(in->numChannels, 8);
    EXPECT_EQ(out->type, kSpeakerArr71Music);
    EXPECT_EQ(host->dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 0);
    EXPECT_EQ(host->getParameter(kVstParamOutputCount), 1.0f);
}

// Every format with 8 outputs: a source on the layout's first loudspeaker (or to the left for
// the stereo formats) is heard on that loudspeaker's buffer alone; every block at every size is
// written in full (the host checks).
TEST(VstPlugin, EveryFormatCarriesItsExpectedSignals) {
    for (int32_t format = 0; format < 16; ++format) {
        for (int32_t block : {1, 7, 64, 512}) {
            VstHost::Options options;
            options.sampleRate = 48000.0;
            options.maxBlockFrames = 512;
            // A new instance for each format and block size, so no filter or glide state carries
            // over from the previous case.
            auto host = loadPlugin(options);
            ASSERT_TRUE(host);
            ASSERT_TRUE(host->setSpeakerArrangement(1, 8));
            const int32_t position = vstPositionOfFormat(8, format);
            // The half keeps position 1 away from an exact 1.0, which another test uses to pick a
            // list's last entry: position 1 is written as 1.5, position 9 as 9.5. Position 0 needs
            // a plain 0.0, since 0.5 would read as halfway up the 0 to 1 scale.
            host->setParameter(kVstParamOutputMode,
                               position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
            ASSERT_EQ(host->parameterDisplay(kVstParamOutputMode), vstLayoutRow(format).displayName);
            const VstLayoutRow& row = vstLayoutRow(format);
            const bool stereo = format <= 1; // the mixdown and binaural formats
            // The table holds radians; rounding to whole degrees removes the conversion error, so
            // the source sits on the loudspeaker and does not leak into its neighbour.
            const float degrees = stereo ? 90.0f : std::round(row.speakerAngle[0] * 180.0f / 3.1415927f);
            host->setParameter(slotParam(0, kSlotAngle), degrees / 360.0f);
            host->resume();
            const int32_t blocks = (48000 / 2) / block + 4; // half a second: the glide and filters settle
            // About 2048 frames are measured at each size: 4 blocks of 512, or 292 blocks of 7,
            // which is 2044 frames. The lower bound of 1 would matter for blocks above 2048, where
            // the quotient is 0.
            const auto rms = renderRms(*host, block, blocks, std::max(1, 2048 / block));
            ASSERT_TRUE(host->errors().empty()) << format << ": " << host->errors().front();
            if (format == 0) {
                EXPECT_NEAR(rms[0] / rms[1], 4.0, 1e-3) << "left 0.8, right 0.2";
            } else if (format == 1) {
                EXPECT_GT(rms[0], 2.0 * rms[1]) << "the left ear is nearer";
            } else {
                const int32_t buffer = row.channelMap[0];
                EXPECT_NEAR(rms[static_cast<size_t>(buffer)], std::sqrt(0.5), 0.02) << format;
                for (int32_t b = 0; b < 8; ++b) {
                    if (b != buffer) {
                        // This takes in the LFE buffer of the formats that have one, so at the LFE
                        // gain of a fresh instance it must be silent as well.
                        EXPECT_LT(rms[static_cast<size_t>(b)], 1e-6) << format << " buffer " << b;
                    }
                }
            }
            // Buffers past the format's last channel must hold exact zeros, not just a low level.
            // With five loudspeakers and an LFE, the check starts at buffer 6.
            for (int32_t b = stereo ? 2 : row.numSpeakers + (row.hasLfe ? 1 : 0); b < 8; ++b) {
                EXPECT_EQ(rms[static_cast<size_t>(b)], 0.0) << format << " buffer " << b;
            }
        }
    }
}

TEST(VstPlugin, LfeChannelCarriesTheLowPassedSum) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->setSpeakerArrangement(1, 6));
    host->setParameter(kVstParamOutputMode, 9.5f); // "5.1 ITU"
    host->setParameter(kVstParamLfeGain, 1.0f);
    host->resume();
    const auto rms = renderRms(*host, 256, 100, 20);
    // 1 kHz lies far above the 80 Hz crossover: the LFE buffer carries little of it.
    EXPECT_GT(rms[3], 0.0);
    EXPECT_LT(rms[3], 0.02);
    EXPECT_NEAR(rms[2], std::sqrt(0.5), 0.02); // the centre loudspeaker, high-passed
}

// Parameter writes from another thread while the host renders.
TEST(VstPlugin, ParametersFromAnotherThreadWhileRendering) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->setSpeakerArrangement(8, 8));
    host->resume();
    AEffect* e = host->effect();
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            const VstInt32 index = static_cast<VstInt32>(n % kVstNumParams);
            // The index walks through all parameters while the value steps through hundredths from
            // 0 to 1: 0.00, 0.37, 0.74, 0.10 and so on. The calls go straight through the effect's
            // function pointers, as does the read below.
            e->setParameter(e, index, static_cast<float>((n * 37) % 101) / 100.0f);
            e->getParameter(e, index);
            ++n;
        }
    });
    // The levels are discarded; what counts is that the host records no error while the writes go
    // on.
    renderRms(*host, 128, 800, 1);
    stop = true;
    // Joined before the errors are read and before the flag and the host captured by the thread go
    // out of scope.
    automation.join();
    EXPECT_TRUE(host->errors().empty()) << host->errors().front();
}

TEST(VstPlugin, EntryRefusesAHostWithoutVersion) {
    // Our host answers version 2400; a host that answers 0 gets no effect (checked through the
    // legacy entry name too, which must be exported alongside VSTPluginMain).
    void* library = dlopen(ORBIVOX_VST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    // The library is opened directly, since a load through VstHost would answer the version
    // request with 2400.
    ASSERT_NE(library, nullptr);
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    auto legacy = reinterpret_cast<Entry>(dlsym(library, "main"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(legacy, nullptr);
    // With no captures, the lambda converts to the plain function pointer the entry point takes.
    // It answers 0 to every request, the version among them.
    auto versionless = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
    EXPECT_EQ(entry(versionless), nullptr);
    EXPECT_EQ(legacy(versionless), nullptr);
    EXPECT_EQ(dlsym(library, "createEffectInstance"), nullptr); // everything else is hidden
    dlclose(library);
}

// The strict host reports its own misuse; the plug-in still writes every output of such blocks.
TEST(VstPlugin, StrictHostFlagsMisuseAndThePluginStillWritesEverything) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    // 513 frames, so that the oversized block below still fits the buffers.
    std::vector<std::vector<float>> in(8, std::vector<float>(513, 0.5f));
    std::vector<std::vector<float>> out(8, std::vector<float>(513));
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    for (int c = 0; c < 8; ++c) {
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    host->process(inPtr.data(), outPtr.data(), 64); // before resume
    ASSERT_EQ(host->errors().size(), 1u);
    EXPECT_EQ(host->errors()[0], "process called while not resumed");
    host->resume();
    host->process(inPtr.data(), outPtr.data(), 512);
    host->process(inPtr.data(), outPtr.data(), 513); // one over the announced maximum
    // Only the 513-frame block added an error; the full 512 frames passed.
    ASSERT_EQ(host->errors().size(), 2u);
    EXPECT_EQ(host->errors()[1], "block of 513 frames above the announced maximum");
    host->process(inPtr.data(), outPtr.data(), 0);
    host->suspend();
    EXPECT_EQ(host->errors().size(), 2u); // no output left unwritten at any size
}

// Every opcode, with an absent pointer, a zeroed buffer and odd indices and values, is answered
// without a crash or a write beyond the buffer (ASan watches); the editor's open request and the
// close request are left to the tests that mean them.
TEST(VstPlugin, DispatcherAnswersEveryOpcodeSafely) {
    auto host = loadPlugin();
    ASSERT_TRUE(host);
    for (VstInt32 opcode = 0; opcode < 100; ++opcode) {
        // In VST 2, effClose makes the effect destroy itself, and the calls that follow would then
        // use a freed object.
        if (opcode == effClose || opcode == effEditOpen) {
            continue;
        }
        // The first index, one below it, the last parameter, one past it and a huge one.
        for (VstInt32 index : {0, -1, 70, 71, 1 << 30}) {
            host->dispatch(opcode, index, 0, nullptr, 0.0f);
            // Zeroed afresh for each call, so nothing one opcode wrote is read as input by the
            // next.
            std::vector<unsigned char> buffer(1024, 0);
            host->dispatch(opcode, index, 0, buffer.data(), std::nanf(""));
            host->dispatch(opcode, index, -1, nullptr, -1.0f);
        }
    }
    if (host->effect()->flags & effFlagsHasEditor) {
        host->dispatch(effEditClose);
    }
    // The loop also sent the opcodes that switch processing on and off and set rate and block
    // size, with zero, negative and NaN arguments. Resuming and rendering one block shows that the
    // effect still works after them.
    host->resume();
    std::vector<std::vector<float>> in(8, std::vector<float>(64, 0.5f));
    std::vector<std::vector<float>> out(8, std::vector<float>(64));
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    for (int c = 0; c < 8; ++c) {
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    host->process(inPtr.data(), outPtr.data(), 64);
    EXPECT_TRUE(host->errors().empty()) << host->errors().front();
}
