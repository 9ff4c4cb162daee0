// The render scenes through the VST build (OrbivoxVST's processReplacing, parameters set as a host
// sets them).
#include <memory>
#include <vector>

#include "bench_scenes.h"

#include "orbivox_vst.h"
#include "vst_format_table.h"

namespace {

using namespace bench_scenes;
using orbivox::OrbivoxVST;

// Answers the plug-in's version query with 2400, the number for VST 2.4. Every other request gets
// 0.
VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Each source owns seven consecutive parameters, so slotParam(2, j) is kVstParamSourceBlock + 14 +
// j. A j above 6 would land in the next source's block.
int32_t slotParam(int32_t k, int32_t j) {
    return orbivox::kVstParamSourceBlock + 7 * k + j;
}

void renderScene(benchmark::State& state, const Scene& scene) {
    const int32_t format = static_cast<int32_t>(scene.format);
    const std::vector<SceneSource>& sources = scene.sources;
    const int32_t sourceCount = static_cast<int32_t>(sources.size());
    const int32_t outputs = static_cast<int32_t>(orbivox::kSpeakerLayouts[format].channels);
    auto effect = std::make_unique<OrbivoxVST>(&benchHost);
    effect->dispatcher(effSetSampleRate, 0, 0, nullptr, kSampleRate);
    effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    // The byte vectors start zeroed and only numChannels is set, so every other field of both
    // arrangements reaches the plug-in as 0.
    std::vector<unsigned char> in(sizeof(VstSpeakerArrangement)), out(sizeof(VstSpeakerArrangement));
    reinterpret_cast<VstSpeakerArrangement*>(in.data())->numChannels = sourceCount;
    reinterpret_cast<VstSpeakerArrangement*>(out.data())->numChannels = outputs;
    effect->setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(in.data()),
                                  reinterpret_cast<VstSpeakerArrangement*>(out.data()));
    const int32_t position = orbivox::vstPositionOfFormat(outputs, format);
    // Position 3 is sent as 3.5, midway between whole numbers, so truncation gives 3 back;
    // position 0 is sent as plain 0.
    effect->setParameter(orbivox::kVstParamOutputMode,
                         position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
    for (int32_t i = 0; i < sourceCount; ++i) {
        const SceneSource& s = sources[static_cast<size_t>(i)];
        effect->setParameter(slotParam(i, orbivox::kSlotMute), 0.0f);
        // Angles travel as a fraction of a full turn: 90 degrees becomes 0.25.
        effect->setParameter(slotParam(i, orbivox::kSlotAngle), static_cast<float>(s.angleDegrees) / 360.0f);
        effect->setParameter(slotParam(i, orbivox::kSlotSpread), s.spread);
        // A rate of 1.5 becomes 0.5; rates above 3 would leave the 0..1 range.
        effect->setParameter(slotParam(i, orbivox::kSlotLfoRate), s.lfoRate / 3.0f);
        effect->setParameter(slotParam(i, orbivox::kSlotLfoDirection), s.clockwise ? 1.0f : 0.0f);
    }
    effect->setParameter(orbivox::kVstParamLfeGain, 1.0f);
    effect->resume();

    // Eight rows are built whatever the scene's channel count, and filled outside the timed loop.
    // Every block is fed these same samples.
    std::vector<std::vector<float>> input(8, std::vector<float>(kBlock));
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t f = 0; f < kBlock; ++f) {
            input[static_cast<size_t>(i)][static_cast<size_t>(f)] = sceneInput(i, f);
        }
    }
    std::vector<std::vector<float>> output(8, std::vector<float>(kBlock));
    std::vector<float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& row : input) {
        inPtrs.push_back(row.data());
    }
    for (auto& row : output) {
        outPtrs.push_back(row.data());
    }

    const int32_t totalFrames = kTotalFrames;
    bool flip = false;
    for (auto _ : state) {
        for (int32_t done = 0; done < totalFrames; done += kBlock) {
            const orbivox::VstEngine& engine = effect->renderState();
            // Source 0 stands for all sources, since they are retargeted together. The exact
            // comparison relies on the glide landing on its target value. The first turn sends 1,
            // the next 0, and these parameter changes count towards the measured time.
            if (scene.slewSpreads && engine.currentSpread[0] == engine.settings.targetSpread[0]) {
                // Keep the spreads gliding: send every source to the other end of the range.
                flip = !flip;
                for (int32_t i = 0; i < sourceCount; ++i) {
                    effect->setParameter(slotParam(i, orbivox::kSlotSpread), flip ? 1.0f : 0.0f);
                }
            }
            // The last block is shorter when the total is not a multiple of kBlock: 1000 frames in
            // blocks of 512 would give 512 and 488.
            effect->processReplacing(inPtrs.data(), outPtrs.data(), std::min(kBlock, totalFrames - done));
        }
        benchmark::DoNotOptimize(output[0][0]);
        benchmark::ClobberMemory();
    }
    setRealTimeFactor(state);
}

// The comma expression runs registerScenes during static initialisation; the bool only gives that
// call a place.
const bool registered = (registerScenes("Vst", renderScene), true);

} // namespace
