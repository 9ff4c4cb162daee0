// Runs every seed (corpus/<target>/) and every regression input (regressions/<target>/) through its target,
// in the ordinary and sanitizer builds, so that a fixed fuzz finding stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#ifdef ORBIVOX_FUZZ_HAS_AU
#include "au_fuzz_unit.h"
#include "au_state_generator.h"
#include "fuzz_input.h"
#endif

namespace orbivox::fuzz {
namespace {

namespace fs = std::filesystem;
using Target = int (*)(const uint8_t*, size_t);

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void runFile(Target target, const fs::path& path) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(fs::exists(path));
    const std::vector<uint8_t> data = readFile(path);
    EXPECT_EQ(target(data.data(), data.size()), 0);
}

size_t replayCorpus(Target target, const std::string& name) {
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {fs::path(ORBIVOX_FUZZ_CORPUS_DIR) / name, fs::path(ORBIVOX_FUZZ_REGRESSION_DIR) / name})
        if (fs::exists(dir))
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        runFile(target, f);
    // Also the degenerate inputs every target must take.
    const uint8_t none = 0;
    EXPECT_EQ(target(&none, 0), 0);
    const std::vector<uint8_t> ones(300, 0xFF);
    EXPECT_EQ(target(ones.data(), ones.size()), 0);
    return files.size();
}

void runRegression(Target target, const std::string& name, const std::string& file) {
    runFile(target, fs::path(ORBIVOX_FUZZ_REGRESSION_DIR) / name / file);
}

#ifdef ORBIVOX_FUZZ_HAS_VST
TEST(VstFuzzCorpus, EverySeedAndRegressionRunsClean) {
    EXPECT_GT(replayCorpus(vst_effect, "vst_effect"), 0u);
}

// effSetSampleRate took 3 MHz, where the float coefficients of the 80 Hz crossover are unstable.
TEST(VstFuzzRegression, SampleRateWhereTheCrossoverRunsAway) {
    runRegression(vst_effect, "vst_effect", "unstable-crossover-rate");
}

// A program name whose first byte was 0x01 came back as no text at all, leaving the host's buffer
// unterminated.
TEST(VstFuzzRegression, ProgramNameStartingWithByteOne) {
    runRegression(vst_effect, "vst_effect", "program-name-starting-with-01");
}
#endif

#ifdef ORBIVOX_FUZZ_HAS_AU
TEST(AuComponentFuzzCorpus, EverySeedAndRegressionRunsClean) {
    EXPECT_GT(replayCorpus(au_component, "au_component"), 0u);
}

// A 100 Hz stream format was taken, below twice the highest crossover frequency.
TEST(AuComponentFuzzRegression, SampleRateBelowTwiceTheCrossover) {
    runRegression(au_component, "au_component", "crossover-above-half-the-rate");
}

// The largest angle was taken, and the slot-out of the next preparation turned it into an
// infinity in degrees, which every state saved afterwards carried.
TEST(AuComponentFuzzRegression, AngleOverflowingOnItsWayToDegrees) {
    runRegression(au_component, "au_component", "angle-overflowing-in-degrees");
}

// The state target's source lists reach the restore of accepted values, not only its refusals.
TEST(AuStateFuzzGenerator, MostDrawnSourceListsAreTaken) {
    AuFuzzUnit unit;
    const auto format = AuFuzzUnit::canonicalFormat(48000.0, 4);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    ASSERT_EQ(AudioUnitInitialize(unit.unit()), noErr);
    CFPropertyListRef own = nullptr;
    UInt32 size = sizeof own;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &own,
                                   &size),
              noErr);
    std::vector<uint8_t> bytes(4096);
    uint32_t random = 12345;
    int taken = 0;
    constexpr int kLists = 100;
    for (int n = 0; n < kLists; ++n) {
        for (uint8_t& b : bytes) {
            random = random * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(random >> 24);
        }
        FuzzInput in(bytes.data(), bytes.size());
        CFTypeRef list = drawSourceList(in);
        auto dict = static_cast<CFDictionaryRef>(own);
        CFMutableDictionaryRef state = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks);
        std::vector<const void*> keys(static_cast<size_t>(CFDictionaryGetCount(dict)));
        std::vector<const void*> values(keys.size());
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (size_t k = 0; k < keys.size(); ++k)
            CFDictionarySetValue(state, keys[k], values[k]);
        CFDictionarySetValue(state, CFSTR("orbivox-sources"), list);
        CFPropertyListRef plist = state;
        taken += AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                      &plist, sizeof plist) == noErr;
        CFRelease(state);
        CFRelease(list);
    }
    CFRelease(own);
    EXPECT_GT(taken, kLists / 3);
}

TEST(AuStateFuzzCorpus, EverySeedAndRegressionRunsClean) {
    EXPECT_GT(replayCorpus(au_state, "au_state"), 0u);
}

// A state whose parameter data broke off after a value the engine refuses left that value in the
// store, and every state saved afterwards was refused on reopening; one that broke off after a
// source selection far outside the sources left that selection in the store.
TEST(AuStateFuzzRegression, PartlyRestoredStateLeavesNoRefusedValue) {
    runRegression(au_state, "au_state", "partly-restored-refused-value");
    runRegression(au_state, "au_state", "partly-restored-selection");
}

// A source list with a gain that overflows the output and an LFO rate that stalls the render
// thread was taken, since only finiteness was checked.
TEST(AuStateFuzzRegression, SourceListValuesThatWritesRefuseAreRefused) {
    runRegression(au_state, "au_state", "source-list-values-writes-refuse");
}

// A saved store with "Solo" and "Mute" both on restores, into a fresh instance, with solo winning:
// the round trip is checked against that rule, not against the raw values.
TEST(AuStateFuzzRegression, SoloAndMuteBothOnRestoreWithSoloWinning) {
    runRegression(au_state, "au_state", "solo-and-mute-both-on");
}
#endif

} // namespace
} // namespace orbivox::fuzz
