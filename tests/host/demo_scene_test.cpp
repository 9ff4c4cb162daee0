/*
 * Checks the built-in demo material and the text form of source arguments. The demo sources must
 * differ in name and in sound, have the full demo length and include rotating and spread ones.
 * Each source specification is then printed by sourceArgument, parsed again as part of a render
 * command and compared with what went in.
 */
#include "demo_scene.h"

#include <gtest/gtest.h>

#include <set>

namespace orbivox::host {
namespace {

// Numbers are compared as optionals, so unset and 0 differ. Flags are compared by value, so unset
// and false count as equal.
bool sameSettings(const SourceSettings& a, const SourceSettings& b) {
    return a.angleDegrees == b.angleDegrees && a.spread == b.spread && a.gain == b.gain &&
           a.lfoRate == b.lfoRate && a.tempoSync.value_or(false) == b.tempoSync.value_or(false) &&
           a.clockwise.value_or(false) == b.clockwise.value_or(false) &&
           a.mute.value_or(false) == b.mute.value_or(false) &&
           a.solo.value_or(false) == b.solo.value_or(false);
}

TEST(DemoScene, HoldsThreeToEightDistinctSourcesSomeRotatingOneSpread) {
    const auto sources = demoSources();
    EXPECT_GE(sources.size(), 3u);
    EXPECT_LE(sources.size(), 8u);
    std::set<std::string> names;
    // A set keeps equal sample vectors only once, so two sources with identical sound make it
    // smaller than the source list.
    std::set<std::vector<float>> signals;
    int rotating = 0;
    int spread = 0;
    for (const DemoSource& source : sources) {
        names.insert(source.name);
        std::vector<float> signal;
        source.synthesise(signal, kDemoSampleRate);
        EXPECT_EQ(signal.size(), static_cast<size_t>(kDemoSeconds * kDemoSampleRate)) << source.name;
        signals.insert(signal);
        rotating += source.settings.lfoRate.value_or(0.0f) > 0.0f ? 1 : 0;
        spread += source.settings.spread.value_or(0.0f) > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(names.size(), sources.size());
    EXPECT_EQ(signals.size(), sources.size());
    // A source counts as rotating when its LFO rate is above 0; an unset rate counts as 0.
    EXPECT_GE(rotating, 2);
    EXPECT_GE(spread, 1);
}

TEST(DemoScene, PrintedSourceArgumentsParseBackToTheSameSettings) {
    std::vector<SourceSpec> specs;
    for (const DemoSource& source : demoSources()) {
        specs.push_back({std::string("sources/") + source.name + ".wav", source.settings});
    }
    // Sets every option except mute, because the parser refuses a source that is both muted and
    // soloed.
    SourceSettings everything;
    everything.angleDegrees = 359.9f;
    // Values like 0.1 have no exact binary form, so the printed text needs enough digits to parse
    // back to the same float.
    everything.spread = 0.1f;
    everything.gain = 0.3f;
    everything.lfoRate = 1.7f;
    everything.tempoSync = true;
    everything.clockwise = true;
    everything.solo = true;
    specs.push_back({"dir:with:colons/x.wav", everything});
    // Mute is tested alone, with all numbers left unset.
    SourceSettings muted;
    muted.mute = true;
    specs.push_back({"m.wav", muted});

    for (const SourceSpec& spec : specs) {
        const ParseResult parsed = parseCommandLine(std::vector<std::string>{
            "render", "--format", "0", "--source", sourceArgument(spec), "-o", "o.wav"});
        ASSERT_TRUE(parsed.command) << sourceArgument(spec) << ": " << parsed.error;
        const SourceSpec& back = std::get<RenderOptions>(*parsed.command).sources.front();
        EXPECT_EQ(back.path, spec.path);
        EXPECT_TRUE(sameSettings(back.settings, spec.settings)) << sourceArgument(spec);
    }
}

} // namespace
} // namespace orbivox::host
