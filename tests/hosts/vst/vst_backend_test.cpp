// The vst backend of `orbivox render`: every format the VST build offers for the output count
// renders through the plug-in, and the formats it does not offer are refused by name.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backend_registry.h"
#include "vst_format_table.h"

using namespace orbivox;
using namespace orbivox::host;

// Walks every pair of output count and format with a fresh backend, so no setting of one pair
// reaches the next. The table lookup decides which of the two outcomes, sound or refusal, a pair
// must have.
TEST(VstBackend, RendersEveryOfferedFormat) {
    for (uint32_t outputs = 2; outputs <= 8; ++outputs) {
        for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
            auto backend = createBackend("vst");
            ASSERT_TRUE(backend);
            RenderConfig config;
            config.sampleRate = 48000.0;
            config.sourceCount = 2;
            config.outputCount = outputs;
            config.maxBlockFrames = 256;
            // The output count has to be known before applySettings, because it decides which
            // formats can be accepted.
            ASSERT_TRUE(backend->configure(config).isOk());
            GlobalSettings globals;
            globals.outputFormat = format;
            std::vector<SourceSettings> sources(2);
            sources[0].angleDegrees = 90.0f;
            sources[1].angleDegrees = -45.0f;
            sources[1].spread = 0.5f;
            const BackendStatus status = backend->applySettings(globals, sources);
            // A negative position means that the list for this output count lacks the format.
            const bool offered =
                vstPositionOfFormat(static_cast<int32_t>(outputs), static_cast<int32_t>(format)) >= 0;
            if (!offered) {
                // applySettings must report the refusal itself; nothing is rendered for such a
                // pair.
                EXPECT_EQ(status.code, BackendStatus::Code::Unsupported)
                    << outputs << " outputs, format " << format;
                continue;
            }
            ASSERT_TRUE(status.isOk()) << status.message;
            std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.25f));
            std::vector<std::vector<float>> out(outputs, std::vector<float>(256));
            const float* inPtr[2] = {in[0].data(), in[1].data()};
            std::vector<float*> outPtr;
            for (auto& channel : out) {
                outPtr.push_back(channel.data());
            }
            double energy = 0.0;
            // 20 blocks of 256 frames make 5120 frames, about 107 ms at 48 kHz.
            for (int block = 0; block < 20; ++block) {
                ASSERT_TRUE(backend->render(inPtr, outPtr.data(), 256).isOk());
                for (const auto& channel : out) {
                    for (float v : channel) {
                        ASSERT_TRUE(std::isfinite(v));
                        // Summed over all channels and blocks, so the check below finds a silent
                        // render but does not tell which output carried the signal.
                        energy += v * v;
                    }
                }
            }
            EXPECT_GT(energy, 0.0) << outputs << " outputs, format " << format;
        }
    }
}
