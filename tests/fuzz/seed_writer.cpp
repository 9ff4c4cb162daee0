// Writes the seed corpora: valid call sequences for each fuzz target, as the decoders read them.
// Usage: fuzz_seed_writer CORPUS_DIR   (writes CORPUS_DIR/<target>/seed-<name>)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fuzz_seed_encoder.h"
#include "vst_fuzz_protocol.h"

namespace orbivox::fuzz {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& root, const std::string& target, const std::string& name, const SeedEncoder& e) {
    fs::create_directories(root / target);
    std::ofstream(root / target / ("seed-" + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
}

// The VST calls, argument by argument as vst_effect_fuzz.cpp reads them.
struct VstSeed {
    SeedEncoder e;
    static constexpr uint8_t kNotNull = 255;

    VstSeed& dispatch(VstInt32 opcode, VstInt32 index = 0) {
        e.choice(vstCallByte(VstCall::Dispatch)).choice(vstOpcodeByte(opcode)).smallInt(index, kVstIndexLow);
        e.u8(kNotNull);
        return *this;
    }
    VstSeed& sampleRate(float rate) {
        dispatch(effSetSampleRate);
        e.value(rate);
        return *this;
    }
    VstSeed& valueRequest(VstInt32 opcode, int32_t value) {
        dispatch(opcode);
        e.smallInt(value, -1);
        return *this;
    }
    VstSeed& plain(VstInt32 opcode) {
        dispatch(opcode);
        e.i32(0).value(0.0f);
        return *this;
    }
    VstSeed& close() {
        dispatch(effClose);
        e.u8(0);
        return *this;
    }
    VstSeed& text(VstInt32 opcode, const std::string& s) {
        dispatch(opcode);
        e.u8(static_cast<uint8_t>(s.size())).text(s);
        return *this;
    }
    VstSeed& set(VstInt32 index, float value) {
        e.choice(vstCallByte(VstCall::SetParameter)).smallInt(index, kVstIndexLow).value(value);
        return *this;
    }
    VstSeed& process(int32_t frames, uint8_t style = 1) {
        e.choice(vstCallByte(VstCall::Process));
        if (frames - kVstFramesLow < 256)
            e.smallInt(frames, kVstFramesLow);
        else
            e.anyInt(frames);
        e.u8(style);
        return *this;
    }
    VstSeed& arrangement(int32_t inputs, int32_t outputs) {
        e.choice(vstCallByte(VstCall::Arrangement))
            .smallInt(inputs, kVstChannelsLow)
            .smallInt(outputs, kVstChannelsLow);
        e.smallInt(1, -2).smallInt(outputs == 8 ? 23 : 1, -2).u8(0);
        return *this;
    }
    VstSeed& texts(VstInt32 index) {
        e.choice(vstCallByte(VstCall::Texts)).smallInt(index, kVstIndexLow);
        return *this;
    }
};

void writeVstSeeds(const fs::path& root) {
    const std::string t = "vst_effect";
    {
        VstSeed s;
        s.sampleRate(48000.0f)
            .valueRequest(effSetBlockSize, 255)
            .valueRequest(effMainsChanged, 1)
            .plain(effStartProcess);
        for (int n = 0; n < 4; ++n)
            s.process(255);
        s.plain(effStopProcess).valueRequest(effMainsChanged, 0).close();
        write(root, t, "lifecycle", s.e);
    }
    {
        VstSeed s;
        s.arrangement(2, 8).sampleRate(48000.0f).valueRequest(effMainsChanged, 1);
        for (int p = 0; p < 16; ++p) {
            s.set(13, static_cast<float>(p) / 15.0f).set(13, static_cast<float>(p) / 15.0f);
            s.set(4, static_cast<float>(p) / 16.0f).set(5, 0.3f);
            s.process(128, static_cast<uint8_t>(p)).texts(13);
        }
        write(root, t, "every-format", s.e);
    }
    {
        VstSeed s;
        s.arrangement(8, 6).valueRequest(effMainsChanged, 1);
        for (int i = 0; i < 71; ++i)
            s.set(i, 0.37f + 0.005f * static_cast<float>(i % 7));
        for (int frames : {1, 7, 64, 511, 0, -1})
            s.process(frames, 2);
        write(root, t, "every-parameter", s.e);
    }
    {
        VstSeed s;
        s.plain(effGetEffectName)
            .plain(effGetVendorString)
            .plain(effGetProductString)
            .plain(effGetProgramName);
        s.text(effSetProgramName, "a program name of thirty chars").plain(effGetProgramName);
        for (int i : {-1, 0, 1, 4, 8, 13, 14, 15, 70, 71})
            s.texts(i);
        s.set(0, 0.5f).texts(1).set(13, 1.0f).texts(13);
        write(root, t, "strings", s.e);
    }
    {
        VstSeed s;
        s.arrangement(1, 6).set(13, 0.0f).set(13, 1.0f / 11.0f).set(10, 1.0f).set(11, 0.5f).set(12, 1.0f);
        s.set(13, 9.0f / 11.0f).process(200, 3).process(200, 0x41).sampleRate(96000.0f).process(100, 2);
        s.arrangement(12, 12).arrangement(-1, 0).process(50, 1);
        write(root, t, "lfe-and-arrangements", s.e);
    }
}

} // namespace
} // namespace orbivox::fuzz

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_DIR\n");
        return 2;
    }
    orbivox::fuzz::writeVstSeeds(argv[1]);
    return 0;
}
