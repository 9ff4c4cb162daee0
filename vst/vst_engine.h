// The VST build's revision of the engine: the state the renderer owns (settings as the renderer
// sees them, layout, motion, gains, crossover and binaural objects) with the routines that move
// it and the four render loops. Everything here runs on the render thread, except construction
// and what the effect does before any block renders.
#pragma once

#include <cstdint>
#include <memory>

#include "binaural_tables.h"
#include "crossover.h"
#include "delay_class.h"
#include "filter_class.h"
#include "vst_parameters.h"

namespace orbivox {

constexpr int32_t kVstFilterLength = 32;
constexpr int32_t kVstDelayLength = 32;
constexpr int32_t kVstSlewFrames = 100; // a slewing step after every 101st frame
// The render loops mix runs of frames between two slewing steps (at most 101) at once.
constexpr int32_t kVstChunkFrames = 128;

// A change that the control side hands to the render side.
struct VstEvent {
    enum Type : int32_t { kParameter, kArrangement, kArrangementRefused, kSampleRate, kResume };
    Type type;
    int32_t index;   // kParameter: the index; kArrangement: the input channel count
    float value;     // kParameter: the value; kSampleRate: the rate
    int32_t outputs; // kArrangement: the output channel count
};

// A filter's or delay line's history held as a line, oldest first, while a binaural block renders:
// the runs extend it, and the object takes it back when the block ends and before a switch.
struct VstHistoryLine {
    alignas(64) float line[32 + kVstChunkFrames];
    int32_t pointer;  // the object's pointer when the line was taken
    int32_t advanced; // calls run on the line since
    bool live;
};

class VstEngine {
public:
    VstEngine();
    ~VstEngine();
    VstEngine(const VstEngine&) = delete;
    VstEngine& operator=(const VstEngine&) = delete;

    // The same code path for every change, whichever side made it.
    void apply(const VstEvent& event);
    void carryOut(uint32_t effects);

    // One block: steps 1 and 3 to 8 of the renderer; hostTempo comes from the caller (beats per
    // minute). Output pointers that are null are skipped, null inputs read silence.
    void render(const float* const* inputs, float* const* outputs, int32_t frames, float hostTempo);
    bool anySyncedActiveSlot() const;

    // The engine revision.
    void doVBAP();
    float calcSpreadGain(float distance, float spread) const;
    void doSpreading();
    void calcMixdown();
    void calcLfoInc(float tempo);
    void incOffsetAngles();
    void zeroOffsetAngles();
    void updateAngles();
    void calcCoefs(float cutoff);
    void applyOutputFormat();
    void selectIR(float angle, int32_t slot);

    VstSettings settings;
    float sampleRate = 44100.0f;

    // Layout of the current format.
    int32_t numSpeakers = 0;
    float speakerAngle[8] = {};
    int32_t channelMap[8] = {};
    bool hasLfe = false;
    const char* formatDisplayName = "";

    int32_t angleUpdateCounter = 0;

    // Motion state.
    float effectiveAngle[kVstNumSlots] = {};
    float currentSpread[kVstNumSlots] = {};
    float lfoOffset[kVstNumSlots] = {};
    float lfoIncrement[kVstNumSlots] = {};

    // Gains.
    float vbapGain[kVstNumSlots][8] = {};
    float spreadGain[kVstNumSlots][8] = {};
    float mixdownGain[kVstNumSlots][2] = {};

    // Crossover and DC blocker.
    BiquadCoeffs lowPassCoeffs = {};
    BiquadCoeffs highPassCoeffs = {};
    BiquadState lowPassState = {};
    MultiBiquadState highPassState = {};
    DcBlockState dcBlockState = {};

    // Binaural state.
    std::unique_ptr<float[]> hrirTable;
    std::unique_ptr<int32_t[]> itdTable;
    int32_t crossfadeLength = 16;
    int32_t currentIr[kVstNumSlots] = {};
    int32_t crossfadeCounter[kVstNumSlots] = {};
    FilterClass* hrirFilter[kVstNumSlots][2] = {};
    FilterClass* previousHrirFilter[kVstNumSlots][2] = {};
    DelayClass* itdDelay[kVstNumSlots][2] = {};
    DelayClass* previousItdDelay[kVstNumSlots][2] = {};

private:
    void renderMixdown(const float* const* in, float* const* out, int32_t frames);
    void renderBinaural(const float* const* in, float* const* out, int32_t frames);
    void renderLoudspeakers(const float* const* in, float* const* out, int32_t frames, bool withLfe);
    void mixLoudspeakerChunk(const float* const* in, float* const* out, int32_t first, int32_t count,
                             bool withLfe);
    void mixMixdownChunk(const float* const* in, float* const* out, int32_t first, int32_t count);
    void motionStep();
    // Runs the motion steps of the frames up to the next slewing step (at most remaining, at most
    // kVstChunkFrames) and returns their count: the gains stay fixed over these frames.
    int32_t motionChunk(int32_t remaining);
    int32_t activeSlots(int32_t* slots) const;
    void updateSpeakerTrig();

    // Binaural: one run of frames through every active slot's filters and delay lines at once.
    void mixBinauralChunk(const float* const* in, float* const* out, int32_t first, int32_t count);
    // Per slot: current filter left, right, delay left, right; then the previous pair likewise.
    VstHistoryLine historyLines[kVstNumSlots][8] = {};
    void returnHistories(int32_t slot);
    void earRun(int32_t slot, int32_t ear, bool previousPair, const float* in, float* out, int32_t count);

    // cos and sin of the loudspeaker angles, for the angles they were taken of.
    float trigAngle[8] = {};
    float speakerCos[8] = {};
    float speakerSin[8] = {};
    int32_t trigCount = -1;

    // Render-side scratch rows of one chunk: the staged input terms of each source and the LFE bus.
    alignas(64) float stagedDirect[kVstNumSlots][kVstChunkFrames] = {};
    alignas(64) float stagedSpread[kVstNumSlots][kVstChunkFrames] = {};
    alignas(64) float lfeBus[kVstChunkFrames] = {};
    alignas(64) float earRows[2 * kVstNumSlots][kVstChunkFrames] = {};
    alignas(64) float previousEarRow[kVstChunkFrames] = {};

    std::unique_ptr<FilterClass> filters[kVstNumSlots][4];
    std::unique_ptr<DelayClass> delays[kVstNumSlots][4];
};

} // namespace orbivox
