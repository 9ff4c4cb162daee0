// Writes the seed corpora: valid call sequences for each fuzz target, as the decoders read them.
// Usage: fuzz_seed_writer CORPUS_DIR   (writes CORPUS_DIR/<target>/seed-<name> and
// CORPUS_DIR/../regressions/<target>/<name>)
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_seed_encoder.h"
#ifdef ORBIVOX_FUZZ_HAS_VST
#include "vst_fuzz_protocol.h"
#endif
#ifdef ORBIVOX_FUZZ_HAS_AU
#include "au_fuzz_protocol.h"
#include "au_fuzz_unit.h"
#endif

namespace orbivox::fuzz {
namespace {

namespace fs = std::filesystem;

// Seeds go to corpus/<target>/seed-NAME. Inputs that once found a fault go to
// regressions/<target>/NAME, beside the corpus (they are long, and would slow the fuzzing down),
// and each is run by a named test.
void write(const fs::path& root, const std::string& target, const std::string& name, const SeedEncoder& e,
           bool regression = false) {
    // The regression directory is a sibling of root, found through parent_path(): "tests/corpus"
    // gives "tests/regressions". Pass root without a trailing slash, since the parent of
    // "tests/corpus/" is "tests/corpus" itself.
    const fs::path dir = regression ? root.parent_path() / "regressions" / target : root / target;
    fs::create_directories(dir);
    // Binary mode keeps bytes such as 0x0A as they are on every platform. An existing file of the
    // same name is replaced, and the temporary stream closes at the end of the statement.
    std::ofstream(dir / (regression ? name : "seed-" + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
}

#ifdef ORBIVOX_FUZZ_HAS_VST
// The VST calls, argument by argument as vst_effect_fuzz.cpp reads them.
struct VstSeed {
    // Each method appends to this one buffer, so the order of the chained calls is the order in
    // which the target makes them.
    SeedEncoder e;
    static constexpr uint8_t kNotNull = 255;

    // The head shared by the dispatcher calls. It is not a complete call: the methods below add
    // the argument that belongs to their opcode, and without it the decoder would take the next
    // call's bytes for that argument.
    VstSeed& dispatch(VstInt32 opcode, VstInt32 index = 0) {
        e.choice(vstCallByte(VstCall::Dispatch)).choice(vstOpcodeByte(opcode)).smallInt(index, kVstIndexLow);
        e.u8(kNotNull);
        return *this;
    }
    // The rate goes through the raw-bits branch, five bytes in all, so a rate like 3.0e6 arrives
    // exactly and not scaled into a range.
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
    // The argument is nine bytes: four for the integer 0, then a selector and four bytes for the
    // float 0.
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
    // One length byte, then the characters without a terminator. The length is cast to a byte, so
    // the text can have at most 255 characters.
    VstSeed& text(VstInt32 opcode, const std::string& s) {
        dispatch(opcode);
        e.u8(static_cast<uint8_t>(s.size())).text(s);
        return *this;
    }
    VstSeed& set(VstInt32 index, float value) {
        e.choice(vstCallByte(VstCall::SetParameter)).smallInt(index, kVstIndexLow).value(value);
        return *this;
    }
    // smallInt() has one byte for the distance from the low end, so a count 256 or more above
    // kVstFramesLow takes the 32-bit form instead. A count below kVstFramesLow would wrap in that
    // byte and must not be passed.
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
        // smallInt() stores distances from -2: the value 1 becomes byte 3, and the 23 used for
        // eight outputs becomes byte 25. Other output counts, 6 and 12 among them, are sent with
        // 1.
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
        // Blocks are processed only between the start and stop calls, and close() comes last.
        for (int n = 0; n < 4; ++n)
            s.process(255);
        s.plain(effStopProcess).valueRequest(effMainsChanged, 0).close();
        write(root, t, "lifecycle", s.e);
    }
    {
        VstSeed s;
        s.arrangement(2, 8).sampleRate(48000.0f).valueRequest(effMainsChanged, 1);
        // p / 15 reaches both 0 and 1 over the sixteen steps, while p / 16 for parameter 4 stops
        // at 15/16. Parameter 13 gets the same value twice running, so a repeated write is covered
        // as well.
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
        // Indices 0 to 70 get seven different values in turn, from 0.37 to 0.40: index 13 has 13 %
        // 7 = 6 and so gets 0.37 + 0.03.
        for (int i = 0; i < 71; ++i)
            s.set(i, 0.37f + 0.005f * static_cast<float>(i % 7));
        // The last two counts, 0 and -1, are blocks with nothing to process.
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
        // -1 and 71 lie just outside the 0 to 70 that the every-parameter seed writes.
        for (int i : {-1, 0, 1, 4, 8, 13, 14, 15, 70, 71})
            s.texts(i);
        s.set(0, 0.5f).texts(1).set(13, 1.0f).texts(13);
        write(root, t, "strings", s.e);
    }
    {
        VstSeed s;
        s.arrangement(1, 6).set(13, 0.0f).set(13, 1.0f / 11.0f).set(10, 1.0f).set(11, 0.5f).set(12, 1.0f);
        s.set(13, 9.0f / 11.0f).process(200, 3).process(200, 0x41).sampleRate(96000.0f).process(100, 2);
        // Processing goes on after a request for -1 inputs and 0 outputs, so the state that
        // request leaves behind is exercised too.
        s.arrangement(12, 12).arrangement(-1, 0).process(50, 1);
        write(root, t, "lfe-and-arrangements", s.e);
    }
    {
        // 3 MHz was accepted, and the 80 Hz crossover of 5.1 ran away.
        VstSeed s;
        // The arrangement and rate come before the blocks, so all of the audio runs at 3 MHz. The
        // 200 blocks of 255 frames give the filter 51000 samples in which to grow.
        s.arrangement(2, 6).sampleRate(3.0e6f).set(13, 0.0f).set(13, 9.0f / 11.0f).set(10, 0.0f);
        for (int n = 0; n < 200; ++n)
            s.process(255, 1);
        write(root, t, "unstable-crossover-rate", s.e, true);
    }
    {
        // A program name beginning with byte 0x01 read back as "nothing written".
        VstSeed s;
        // The tab also ends the hex escape, which would otherwise take in any hex digits that
        // followed it. The text is two bytes long.
        s.text(effSetProgramName, "\x01\t").plain(effGetProgramName);
        write(root, t, "program-name-starting-with-01", s.e, true);
    }
}

#endif

#ifdef ORBIVOX_FUZZ_HAS_AU
// The Audio Unit calls, argument by argument as au_component_fuzz.cpp reads them.
struct AuSeed {
    SeedEncoder e;

    // Writes the call byte alone. Initialize and Uninitialize are used with nothing after it; the
    // other calls append their arguments through e, in the order the target reads them.
    AuSeed& call(AuCall c) {
        e.choice(auCallByte(c));
        return *this;
    }
    // Chaining through .e yields a SeedEncoder and not an AuSeed, so the arguments end in a
    // statement of their own and the method returns *this.
    AuSeed& format(AudioUnitScope scope, int32_t channels, float rate = 48000.0f) {
        call(AuCall::StreamFormat)
            .e.smallInt(static_cast<int32_t>(scope), kAuScopeLow)
            .smallInt(0, kAuElementLow);
        e.value(rate).smallInt(channels, kAuChannelsLow).u8(0);
        return *this;
    }
    // The value is sent as raw bits, so a NaN or -FLT_MAX reaches the unit unchanged.
    AuSeed& set(int32_t id, float value) {
        call(AuCall::SetParameter).e.smallInt(id, kAuParamLow).u8(0).value(value).smallInt(0, 0);
        return *this;
    }
    // Picks the one-byte or the 32-bit form as VstSeed::process() does, here measured from
    // kAuFramesLow.
    AuSeed& render(int32_t frames) {
        call(AuCall::Render);
        if (frames - kAuFramesLow < 256)
            e.smallInt(frames, kAuFramesLow);
        else
            e.anyInt(frames);
        e.u8(0);
        return *this;
    }
    AuSeed& get(int32_t property, AudioUnitScope scope = kAudioUnitScope_Global) {
        call(AuCall::GetProperty)
            .e.smallInt(property, kAuPropertyLow)
            .smallInt(static_cast<int32_t>(scope), kAuScopeLow);
        e.smallInt(0, kAuElementLow).u8(0);
        return *this;
    }
    // One event without a call byte of its own: it is valid only after a Schedule call and its
    // event count.
    AuSeed& immediate(int32_t id, float value, int32_t offset) {
        e.u8(0).u8(0).smallInt(id, kAuParamLow).u8(0).smallInt(offset, 0).value(value);
        return *this;
    }
    // The byte after the id is 200 here and 0 in immediate(), which tells the two kinds apart. The
    // offset is stored from -64, so offset 32 becomes byte 96, whereas immediate() stores it from
    // 0.
    AuSeed& ramp(int32_t id, float from, float to, int32_t offset, int32_t duration) {
        e.u8(0).u8(0).smallInt(id, kAuParamLow).u8(200).smallInt(offset, -64).smallInt(duration, 0);
        e.value(from).value(to);
        return *this;
    }
};

void writeAuSeeds(const fs::path& root) {
    const std::string t = "au_component";
    {
        AuSeed s;
        s.format(kAudioUnitScope_Input, 2).format(kAudioUnitScope_Output, 6).call(AuCall::Initialize);
        s.set(13, 9.0f).render(255).render(255).set(1, 1.0f).set(4, 90.0f).set(5, 0.4f).render(200);
        // The second Initialize prepares a unit that has already rendered and holds changed
        // parameters; the short blocks then run on that state.
        s.call(AuCall::Uninitialize).call(AuCall::Initialize).render(1).render(7).render(64);
        write(root, t, "lifecycle", s.e);
    }
    {
        AuSeed s;
        s.format(kAudioUnitScope_Input, 8).format(kAudioUnitScope_Output, 8).call(AuCall::Initialize);
        // Each round changes the format, the selection and the angle together: round 9 sets format
        // 9, selection 1 and 202.5 degrees. The selection is written before the angle.
        for (int f = 0; f < 16; ++f)
            s.set(13, static_cast<float>(f))
                .set(1, static_cast<float>(f % 8))
                .set(4, 22.5f * static_cast<float>(f))
                .render(96);
        write(root, t, "every-format", s.e);
    }
    {
        AuSeed s;
        s.format(kAudioUnitScope_Input, 3)
            .format(kAudioUnitScope_Output, 4)
            .call(AuCall::Initialize)
            .set(13, 4.0f);
        // The count must equal the number of events appended next, or the decoder would lose its
        // place in the bytes that follow.
        s.call(AuCall::Schedule).e.u8(3);
        // The events all fall within the first block of 255 frames: one at frame 10, one ramp over
        // 0 to 200 and one over 32 to 96. The second render runs after they have ended.
        s.immediate(4, 45.0f, 10).ramp(9, 1.0f, 0.2f, 0, 200).ramp(0, 0.0f, 1.0f, 32, 64);
        s.render(255).render(255);
        write(root, t, "scheduled-events", s.e);
    }
    {
        AuSeed s;
        // These reads come before Initialize; the ones after it ask an initialized unit.
        for (int p = 0; p <= 27; ++p)
            s.get(p);
        s.get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input)
            .get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output);
        s.call(AuCall::Initialize)
            .get(kAudioUnitProperty_ClassInfo)
            .get(kAudioUnitProperty_ParameterValueStrings);
        write(root, t, "properties", s.e);
    }
    {
        AuSeed s;
        // This render comes before any Initialize. The output is later changed from one channel to
        // two and Initialize is called again, so the rest follows a second attempt.
        s.render(64)
            .format(kAudioUnitScope_Input, 3)
            .format(kAudioUnitScope_Output, 1)
            .call(AuCall::Initialize);
        s.format(kAudioUnitScope_Output, 2).call(AuCall::Initialize).render(1200).set(4, std::nanf(""));
        s.set(15, 1.0f).set(1, 100.0f).set(1, -3.0f).set(13, -3.0f).render(100);
        write(root, t, "misuse", s.e);
    }
    {
        // 100 Hz was accepted: the 280 Hz crossover of 5.1 passed half the rate and ran away.
        AuSeed s;
        s.format(kAudioUnitScope_Input, 2, 100.0f)
            .format(kAudioUnitScope_Output, 6, 100.0f)
            .call(AuCall::Initialize);
        s.set(13, 9.0f).set(10, 280.0f);
        // 80 blocks of 255 frames are 20400 samples, or 204 seconds at 100 Hz, which leaves time
        // for the growth to show.
        for (int n = 0; n < 80; ++n)
            s.render(255);
        write(root, t, "crossover-above-half-the-rate", s.e, true);
    }
    {
        // The largest angle was taken, and its way to radians and back to degrees in the slot-out
        // of the next preparation overflowed to an infinity.
        AuSeed s;
        s.format(kAudioUnitScope_Input, 2).format(kAudioUnitScope_Output, 2).call(AuCall::Initialize);
        // The order matters: the angle is set on an initialized unit, and the Uninitialize and
        // Initialize after it bring about the next preparation, where the conversion happens.
        s.set(1, 1.0f).set(4, -FLT_MAX).call(AuCall::Uninitialize).call(AuCall::Initialize).render(64);
        write(root, t, "angle-overflowing-in-degrees", s.e, true);
    }

    // Saved states: the unit's own dictionary unchanged, and an XML preset file of it.
    AuFuzzUnit unit;
    // The formats are set before AudioUnitInitialize(), and the state is read only after the
    // parameters are written, so it carries their values.
    const auto in = AuFuzzUnit::canonicalFormat(48000.0, 4);
    const auto out = AuFuzzUnit::canonicalFormat(48000.0, 8);
    AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in,
                         sizeof in);
    AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &out,
                         sizeof out);
    AudioUnitInitialize(unit.unit());
    // Parameter 1 takes the source number first, and the writes to 4 and 5 follow it. The angles
    // come out as 0, 80, 160 and 240.
    for (UInt32 source = 0; source < 4; ++source) {
        AudioUnitSetParameter(unit.unit(), 1, kAudioUnitScope_Global, 0, static_cast<float>(source), 0);
        AudioUnitSetParameter(unit.unit(), 4, kAudioUnitScope_Global, 0, 80.0f * static_cast<float>(source),
                              0);
        AudioUnitSetParameter(unit.unit(), 5, kAudioUnitScope_Global, 0, 0.25f, 0);
    }
    AudioUnitSetParameter(unit.unit(), 13, kAudioUnitScope_Global, 0, 14.0f, 0);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    AudioUnitGetProperty(unit.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, state);
    {
        SeedEncoder e;
        // The third byte is 1 where XML text follows and 0 in the two dictionary seeds below.
        e.u8(3).u8(6).u8(1);
        e.bytes.insert(e.bytes.end(), CFDataGetBytePtr(xml), CFDataGetBytePtr(xml) + CFDataGetLength(xml));
        write(root, "au_state", "preset-xml", e);
    }
    {
        SeedEncoder e;
        e.u8(3).u8(6).u8(0);
        for (int k = 0; k < 8; ++k)
            e.u8(2);
        e.u8(0).u8(0);
        write(root, "au_state", "own-dictionary", e);
    }
    {
        // The own dictionary with a drawn source list of eight full entries, which the restore takes.
        SeedEncoder e;
        e.u8(3).u8(6).u8(0);
        for (int k = 0; k < 8; ++k)
            e.u8(2);
        e.u8(0).u8(1).u8(5).u8(1);
        for (int source = 0; source < 8; ++source) {
            // In FuzzInput::value() a first byte of 1 picks the plain branch, which scales the
            // next two bytes into the range. The product is cut to 16 bits: the last one, 4099 * 8
            // * 4 = 131168, becomes 96.
            for (int number = 0; number < 4; ++number)
                e.u8(1).u16(static_cast<uint16_t>(4099 * (source + 1) * (number + 1)));
            // Flag k is bit k of the source number, so source 5 gets on, off, on, and the eight
            // sources cover all eight combinations.
            for (int flag = 0; flag < 3; ++flag)
                e.u8(static_cast<uint8_t>((source >> flag) & 1));
        }
        write(root, "au_state", "drawn-source-list", e);
    }
    {
        // A preset whose source list held a gain that overflows the output and an LFO rate that
        // stalls the render thread; only finiteness was checked.
        auto dict = static_cast<CFDictionaryRef>(state);
        // Borrowed from state, as a Get function returns it, so it is not released here and state
        // must outlive its use.
        auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("orbivox-sources")));
        CFMutableArrayRef edited = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        const std::pair<const char*, float> bad[] = {{"gain", 1e30f}, {"rate", 1e12f}}; // sources 2 and 3
        for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
            auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
            CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
                nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            // Only these seven keys are carried over. The copy leaves the entry inside state
            // unchanged.
            for (const char* key : {"angle", "spread", "gain", "rate", "mute", "sync", "clockwise"})
                CFDictionarySetValue(copy, CFSTR(key), CFDictionaryGetValue(entry, CFSTR(key)));
            // Index 1 takes bad[0] and index 2 takes bad[1]. The write has to follow the copying
            // loop, since it replaces the value copied there.
            if (i == 1 || i == 2) {
                CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &bad[i - 1].second);
                CFDictionarySetValue(copy, CFSTR(bad[i - 1].first), n);
                CFRelease(n);
            }
            CFArrayAppendValue(edited, copy);
            // The array retains what is appended, so the local reference can go.
            CFRelease(copy);
        }
        CFMutableDictionaryRef preset = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
        const CFIndex n = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (size_t k = 0; k < keys.size(); ++k)
            CFDictionarySetValue(preset, keys[k], values[k]);
        // Replaces the list just copied from dict, so it must come after the loop.
        CFDictionarySetValue(preset, CFSTR("orbivox-sources"), edited);
        CFDataRef text = CFPropertyListCreateXMLData(nullptr, preset);
        SeedEncoder e;
        e.u8(3).u8(6).u8(1);
        e.bytes.insert(e.bytes.end(), CFDataGetBytePtr(text), CFDataGetBytePtr(text) + CFDataGetLength(text));
        write(root, "au_state", "source-list-values-writes-refuse", e, true);
        CFRelease(text);
        CFRelease(preset);
        CFRelease(edited);
    }
    // state is released last, after the blocks above that borrow from it.
    CFRelease(xml);
    CFRelease(state);
}
#endif

} // namespace
} // namespace orbivox::fuzz

// Writes seeds only for the targets this build has; with neither it writes nothing and still
// returns 0. A wrong argument count returns 2 before any file is touched.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_DIR\n");
        return 2;
    }
#ifdef ORBIVOX_FUZZ_HAS_VST
    orbivox::fuzz::writeVstSeeds(argv[1]);
#endif
#ifdef ORBIVOX_FUZZ_HAS_AU
    orbivox::fuzz::writeAuSeeds(argv[1]);
#endif
    return 0;
}
