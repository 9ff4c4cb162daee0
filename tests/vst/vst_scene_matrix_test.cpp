// The render loops against the frame-by-frame reference: every format, static and moving scenes,
// automated spreads, mute and solo changes, block sizes from 1 to 4096, in place and with separate
// buffers, on every instruction set the lanes dispatch to. Every output sample must be the same
// bit for bit (any NaN matches any NaN: the inputs include NaN and infinite samples).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simd_targets.h"
#include "vst_format_table.h"
#include "vst_reference_engine.h"
#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

enum class Motion { Static, RotatingSpread, AutomatedSpreads, MuteSolo, HostileInput };

const char* motionName(Motion m) {
    switch (m) {
    case Motion::Static:
        return "Static";
    case Motion::RotatingSpread:
        return "RotatingSpread";
    case Motion::AutomatedSpreads:
        return "AutomatedSpreads";
    case Motion::MuteSolo:
        return "MuteSolo";
    case Motion::HostileInput:
        return "HostileInput";
    }
    return "";
}

struct BlockPlan {
    const char* name;
    std::vector<int32_t> sizes;  // repeated until the scene's frames are rendered
    bool inPlace;                // output buffer k is input buffer k (for the render under test)
    bool missingBuffers = false; // the host hands in no input 2 and no outputs 1 and 4
};

const std::vector<BlockPlan>& blockPlans() {
    static const std::vector<BlockPlan> plans = {
        {"single frames", {1}, false},
        {"odd sizes", {37, 3, 101, 100, 102, 7}, false},
        {"chunk sizes", {127, 128, 129, 255, 256}, false},
        {"host sizes", {512}, true},
        {"largest", {4096}, false},
        {"mixed in place", {1, 4096, 64, 2, 333}, true},
        {"missing buffers", {100, 1, 250}, false, true},
    };
    return plans;
}

constexpr int32_t kSceneFrames = 5200;

// The engine and its reference, fed the same changes.
struct EnginePair {
    std::unique_ptr<VstEngine> fast = std::make_unique<VstEngine>();
    std::unique_ptr<ReferenceVstEngine> reference = std::make_unique<ReferenceVstEngine>();

    void apply(const VstEvent& event) {
        fast->apply(event);
        reference->apply(event);
    }
    void parameter(int32_t index, float value) { apply(VstEvent{VstEvent::kParameter, index, value, 0}); }
};

float signal(int32_t slot, int64_t frame, Motion motion) {
    if (motion == Motion::HostileInput && slot == 3 && frame % 997 == 500) {
        return frame % 2 == 0 ? std::numeric_limits<float>::infinity() : std::nanf("");
    }
    if (motion == Motion::HostileInput && slot == 5) {
        return frame % 3 == 0 ? 1.0e-40f : -0.0f; // denormal and negative zero inputs
    }
    return 0.5f * std::sin(0.011f * static_cast<float>(frame) * static_cast<float>(slot + 1)) +
           0.05f * static_cast<float>(slot);
}

void setUp(EnginePair& p, int32_t format, Motion motion) {
    p.apply(VstEvent{VstEvent::kArrangement, 8, 0.0f, 8});
    const int32_t position = vstPositionOfFormat(8, format);
    p.parameter(kVstParamOutputMode, position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
    const bool moving = motion != Motion::Static;
    for (int32_t k = 0; k < 8; ++k) {
        p.parameter(slotParam(k, kSlotMute), 0.0f);
        p.parameter(slotParam(k, kSlotAngle), static_cast<float>(45 * k + 10) / 360.0f);
        p.parameter(slotParam(k, kSlotGain), 1.0f - 0.07f * static_cast<float>(k));
        if (moving) {
            p.parameter(slotParam(k, kSlotSpread), 0.1f + 0.11f * static_cast<float>(k));
            p.parameter(slotParam(k, kSlotLfoRate), 0.03f * static_cast<float>(k + 1));
            p.parameter(slotParam(k, kSlotLfoDirection), k % 2 == 1 ? 1.0f : 0.0f);
        }
    }
    p.parameter(kVstParamMasterGain, moving ? 0.8f : 1.0f);
    p.parameter(kVstParamLfeGain, 0.6f);
    p.parameter(kVstParamFilterCutoff, 0.3f);
}

// The changes that a scene makes before the block that starts at frame: one round every 300 frames,
// whatever the block size (lastStep: the round made last).
void automate(EnginePair& p, Motion motion, int32_t frame, int32_t& lastStep) {
    const int32_t step = frame / 300;
    if (step == lastStep) {
        return;
    }
    lastStep = step;
    if (motion == Motion::AutomatedSpreads) {
        for (int32_t k = 0; k < 8; ++k) {
            p.parameter(slotParam(k, kSlotSpread), static_cast<float>((step * 7 + k * 3) % 11) / 10.0f);
        }
        p.parameter(slotParam(step % 8, kSlotAngle), static_cast<float>((step * 53) % 360) / 360.0f);
    } else if (motion == Motion::MuteSolo) {
        switch (step % 8) {
        case 1:
            p.parameter(slotParam(2, kSlotMute), 1.0f);
            break;
        case 2:
            p.parameter(kVstParamCurrentSrc, 3.0f / 7.0f);
            p.parameter(kVstParamSrcSolo, 1.0f);
            break;
        case 3:
            p.parameter(kVstParamCurrentSrc, 5.0f / 7.0f);
            p.parameter(kVstParamSrcSolo, 1.0f);
            p.parameter(kVstParamDcBlocker, 1.0f);
            break;
        case 4:
            p.parameter(kVstParamSrcSolo, 0.0f);
            p.parameter(slotParam(2, kSlotMute), 0.0f);
            p.parameter(slotParam(0, kSlotMute), 1.0f);
            p.parameter(kVstParamMasterGain, 0.35f);
            break;
        case 5:
            p.parameter(slotParam(0, kSlotMute), 0.0f);
            p.parameter(slotParam(6, kSlotMute), 1.0f);
            p.parameter(slotParam(7, kSlotMute), 1.0f);
            p.parameter(kVstParamFilterCutoff, 0.9f);
            break;
        case 6:
            p.parameter(slotParam(6, kSlotMute), 0.0f);
            p.parameter(kVstParamDcBlocker, 0.0f);
            p.parameter(kVstParamLfeGain, 1.0f);
            break;
        default:
            break;
        }
    }
}

bool sameSample(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Renders one scene through both and reports the first sample or gain that differs.
::testing::AssertionResult rendersAlike(int32_t format, Motion motion, const BlockPlan& plan) {
    EnginePair p;
    setUp(p, format, motion);
    int32_t frame = 0;
    int32_t lastStep = -1;
    size_t next = 0;
    while (frame < kSceneFrames) {
        automate(p, motion, frame, lastStep);
        const int32_t n = std::min(plan.sizes[next++ % plan.sizes.size()], kSceneFrames - frame);
        Buffers inFast(n);
        Buffers inRef(n);
        Buffers outFast(n, garbage());
        Buffers outRef(n, garbage());
        for (int32_t c = 0; c < 8; ++c) {
            for (int32_t f = 0; f < n; ++f) {
                const float v = signal(c, frame + f, motion);
                inFast.data[c][static_cast<size_t>(f)] = v;
                inRef.data[c][static_cast<size_t>(f)] = v;
            }
        }
        float** fastOut = plan.inPlace ? inFast.ptrs() : outFast.ptrs();
        // The reference reads every input as the host handed it in, so it renders from buffers of
        // its own: in place, each input sample must still be read before its buffer is written.
        float** refOut = outRef.ptrs();
        if (plan.missingBuffers) {
            inFast.pointers[2] = inRef.pointers[2] = nullptr;
            fastOut[1] = refOut[1] = nullptr;
            fastOut[4] = refOut[4] = nullptr;
        }
        p.fast->render(inFast.ptrs(), fastOut, n, 60.0f);
        p.reference->render(inRef.ptrs(), refOut, n, 60.0f);
        for (int32_t c = 0; c < 8; ++c) {
            if (fastOut[c] == nullptr) {
                continue;
            }
            for (int32_t f = 0; f < n; ++f) {
                const float a = fastOut[c][f];
                const float r = refOut[c][f];
                if (!sameSample(a, r)) {
                    return ::testing::AssertionFailure()
                           << "output " << c << " frame " << frame + f << ": " << a << " against " << r;
                }
            }
        }
        const VstEngine& fe = *p.fast;
        const VstEngine& re = p.reference->e;
        if (std::memcmp(fe.vbapGain, re.vbapGain, sizeof fe.vbapGain) != 0 ||
            std::memcmp(fe.spreadGain, re.spreadGain, sizeof fe.spreadGain) != 0 ||
            std::memcmp(fe.effectiveAngle, re.effectiveAngle, sizeof fe.effectiveAngle) != 0 ||
            std::memcmp(fe.currentIr, re.currentIr, sizeof fe.currentIr) != 0) {
            return ::testing::AssertionFailure() << "gains or angles differ after frame " << frame + n;
        }
        frame += n;
    }
    return ::testing::AssertionSuccess();
}

class VstSceneMatrix : public ::testing::TestWithParam<std::tuple<int32_t, Motion>> {};

TEST_P(VstSceneMatrix, RendersAsTheFrameByFrameReference) {
    const auto [format, motion] = GetParam();
    for (const BlockPlan& plan : blockPlans()) {
        EXPECT_TRUE(rendersAlike(format, motion, plan)) << plan.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, VstSceneMatrix,
                         ::testing::Combine(::testing::Range(0, static_cast<int32_t>(kNumOutputFormats)),
                                            ::testing::Values(Motion::Static, Motion::RotatingSpread,
                                                              Motion::AutomatedSpreads, Motion::MuteSolo,
                                                              Motion::HostileInput)),
                         [](const auto& info) {
                             return "Format" + std::to_string(std::get<0>(info.param)) +
                                    motionName(std::get<1>(info.param));
                         });

// Each instruction set that the lanes were built for and this processor runs gives the same
// render as the reference.
TEST(VstSceneMatrixTargets, EveryDispatchedInstructionSetRendersAlike) {
    const std::vector<int64_t> targets = availableSimdTargets();
    ASSERT_GE(targets.size(), 2u) << "the lanes dispatch to at least one vector set and the baseline";
    for (const int64_t target : targets) {
        restrictSimdTargets(target);
        ASSERT_EQ(dispatchedSimdTarget(), target) << simdTargetName(target);
        for (const int32_t format : {kOutputFormatStereoMixdown, kOutputFormatBinaural, kOutputFormat4chQuad,
                                     kOutputFormat71Itu, kOutputFormat8chOct}) {
            for (const Motion motion : {Motion::RotatingSpread, Motion::HostileInput}) {
                EXPECT_TRUE(rendersAlike(format, motion, blockPlans()[1]))
                    << simdTargetName(target) << " format " << format << " " << motionName(motion);
            }
        }
    }
    restrictSimdTargets(0);
}

} // namespace
