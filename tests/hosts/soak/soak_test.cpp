// The soak run of both builds: a few seconds of audio by default (ORBIVOX_SOAK_SECONDS=600 for
// the ten-minute run), and the lockstep replay of seeded automation.
#include <gtest/gtest.h>

#include <cstring>

#include "soak_run.h"

namespace orbivox::validation {
namespace {

// Runs each test once per build name; the parameter is the name passed to openEffect.
class SoakTest : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<EffectUnderTest> open() {
        std::string error;
        auto effect = openEffect(GetParam(), EffectConfig{}, error);
        // A non-fatal check reports the error text, but the null pointer is still returned, so
        // each test must assert on it before use.
        EXPECT_NE(effect, nullptr) << error;
        return effect;
    }
};

TEST_P(SoakTest, EveryFormatUnderRandomAutomationStaysFiniteAndBounded) {
    auto effect = open();
    ASSERT_NE(effect, nullptr);
    SoakOptions options;
    options.seconds = soakSecondsFromEnvironment(8.0);
    options.seed = 20261218;
    // Failures are gathered in the report and raised at the end, so the summary below is printed
    // for failing runs too.
    const SoakReport report = runSoak(*effect, options);
    RecordProperty("seconds_rendered", std::to_string(report.secondsRendered));
    RecordProperty("automation_events", std::to_string(report.automationEvents));
    std::printf("[ soak %s ] %.1f s of audio in %llu blocks, %u formats, %llu automation events, %llu "
                "restores, peak %.3f\n",
                GetParam().c_str(), report.secondsRendered, static_cast<unsigned long long>(report.blocks),
                report.formatsVisited, static_cast<unsigned long long>(report.automationEvents),
                static_cast<unsigned long long>(report.restores), static_cast<double>(report.peakOutput));
    EXPECT_EQ(report.formatsVisited, effect->formatCount());
    // Dividing the frames among the formats drops a remainder, so slightly less than the requested
    // time may be rendered; one percent is allowed for that.
    EXPECT_GE(report.secondsRendered, options.seconds * 0.99);
    // Without events or audible output the other checks would pass while proving nothing.
    EXPECT_GT(report.automationEvents, 0u);
    EXPECT_GT(report.peakOutput, 0.01f) << "the soak rendered silence";
    for (const auto& f : report.failures)
        ADD_FAILURE() << f;
}

TEST_P(SoakTest, SeededAutomationReplaysBitForBitFromEitherThread) {
    const double seconds = 2.0;
    std::vector<std::string> failures;
    // Two separate instances, so state left by the first replay cannot influence the second.
    auto a = open();
    auto b = open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<float> threaded = renderLockstep(*a, 77, seconds, true, failures);
    const std::vector<float> inline_ = renderLockstep(*b, 77, seconds, false, failures);
    for (const auto& f : failures)
        ADD_FAILURE() << f;
    // Must be fatal, because the loop below indexes both vectors by the length of the first.
    ASSERT_EQ(threaded.size(), inline_.size());
    // The length stands for "no difference" and also keeps the loop running; the first mismatch
    // replaces it and ends the search.
    size_t firstDifference = threaded.size();
    for (size_t n = 0; n < threaded.size() && firstDifference == threaded.size(); ++n)
        if (std::memcmp(&threaded[n], &inline_[n], sizeof(float)) != 0)
            firstDifference = n;
    EXPECT_EQ(firstDifference, threaded.size()) << "outputs differ from sample " << firstDifference;
}

INSTANTIATE_TEST_SUITE_P(Builds, SoakTest, ::testing::ValuesIn(availableBuilds()),
                         [](const auto& info) { return info.param; });
// When the list of builds is empty, googletest would otherwise fail the suite for having no
// instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SoakTest);

} // namespace
} // namespace orbivox::validation
