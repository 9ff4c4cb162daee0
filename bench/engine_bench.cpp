// The render scenes through the engine directly, in host-sized blocks.
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "spatial_engine.h"

namespace {

using namespace bench_scenes;
using orbivox::SpatialEngine;

// Settings as an effect would hand them over: every source's settings and the format.
class SceneParameters : public orbivox::ParameterSource {
public:
    // Each shared scene becomes one benchmark while static variables are initialised, and its run
    // calls renderScene. That function copies the scene into a SceneParameters, gives the engine
    // its address and times repeated processBlock calls. Settings enter the engine through
    // acquireParams, so the parameter object must stay alive for as long as blocks are processed.
    std::vector<SceneSource> sources;
    uint32_t format = orbivox::kOutputFormatStereoMixdown;

    void acquireParams(SpatialEngine& e) override {
        for (size_t i = 0; i < sources.size(); ++i) {
            e.sourceAngle[i] = orbivox::speakerAngleRadians(sources[i].angleDegrees);
            e.targetSpread[i] = sources[i].spread;
            e.lfoRate[i] = sources[i].lfoRate;
            e.clockwise[i] = sources[i].clockwise;
            e.channelGain[i] = 1.0f;
        }
        e.masterGain = 1.0f;
        e.lfeGain = 1.0f;
        e.lfeCutoff = 120.0f;
        e.outputFormat = format;
        // A format equal to prevOutputFormat skips the layout load. Widening to int64_t keeps
        // every uint32_t value unchanged in the comparison.
        if (static_cast<int64_t>(format) != e.prevOutputFormat) {
            e.loadLayout(format);
        }
    }
};

void renderScene(benchmark::State& state, const Scene& scene) {
    const uint32_t sourceCount = static_cast<uint32_t>(scene.sources.size());
    const uint32_t outputs = orbivox::kSpeakerLayouts[scene.format].channels;
    auto engine = std::make_unique<SpatialEngine>();
    SceneParameters params;
    params.sources = scene.sources;
    params.format = scene.format;
    engine->sampleRate = kSampleRate;
    engine->numSources = sourceCount;
    engine->numOutputChannels = outputs;
    engine->parameterSource = &params;
    engine->prepare(sourceCount);
    engine->tempo = 1.0;
    engine->calcLfoInc();

    std::vector<std::vector<float>> in(sourceCount, std::vector<float>(kBlock));
    for (uint32_t i = 0; i < sourceCount; ++i) {
        for (uint32_t f = 0; f < kBlock; ++f) {
            in[i][f] = sceneInput(static_cast<int>(i), static_cast<int>(f));
        }
    }
    std::vector<std::vector<float>> out(outputs, std::vector<float>(kBlock));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& row : in) {
        // The rows already have their final size; resizing one later would leave its stored
        // pointer dangling.
        inPtrs.push_back(row.data());
    }
    for (auto& row : out) {
        outPtrs.push_back(row.data());
    }

    const uint32_t totalFrames = kTotalFrames;
    uint32_t flip = 0;
    // The engine is built outside this loop, so its state carries over from one timed iteration to
    // the next.
    for (auto _ : state) {
        for (uint32_t done = 0; done < totalFrames; done += kBlock) {
            if (scene.slewSpreads && engine->currentSpread[0] == engine->targetSpread[0]) {
                // Keep the spreads gliding: send every source to the other end of the range.
                flip ^= 1u;
                for (uint32_t i = 0; i < sourceCount; ++i) {
                    engine->targetSpread[i] = flip != 0 ? 1.0f : 0.0f;
                }
            }
            // 480000 frames are not a multiple of 512: after 937 full blocks 256 frames remain, so
            // the 938th call is shortened to those.
            engine->processBlock(inPtrs.data(), outPtrs.data(),
                                 std::min<uint32_t>(kBlock, totalFrames - done));
        }
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    setRealTimeFactor(state);
}

// registerScenes returns void, so the comma operator supplies the true that initialises this
// constant; the registration itself runs before main.
const bool registered = (registerScenes("", renderScene), true);

} // namespace
