// The Audio Unit build's spatialisation engine: one record holding every setting, the motion state,
// the loaded speaker layout, the gain tables, the crossover and the binaural state, with the engine
// routines as its operations. All arrays are sized eight whatever the current counts.
#pragma once

#include <cstdint>

#include "crossover.h"
#include "delay_lanes.h"
#include "fir_bank.h"
#include "ir_angle_bounds.h"
#include "motion_lanes.h"
#include "panning_laws.h"

namespace orbivox {

class FilterClass;
class DelayClass;
struct SpatialEngine;

constexpr int kMaxSources = 8;
constexpr int kMaxChannels = 8;
constexpr int kIrEntries = 361; // whole degrees 0..360
constexpr int kIrTaps = 32;     // taps per ear in the table

// Longest stretch of frames the renderer mixes in one go; longer blocks are rendered in chunks of
// this size into the fixed scratch rows below.
constexpr uint32_t kMaxChunkFrames = 1024;

// The first step of the change detection: copies the host's parameter values into the engine
// (the Audio Unit effect implements it; tests and the command-line host supply their own).
class ParameterSource {
public:
    virtual ~ParameterSource() = default;
    virtual void acquireParams(SpatialEngine& engine) = 0;
};

struct SpatialEngine {
    SpatialEngine();
    ~SpatialEngine();
    SpatialEngine(const SpatialEngine&) = delete;
    SpatialEngine& operator=(const SpatialEngine&) = delete;

    // Counts, format and timing.
    uint32_t numSources = 0;
    uint32_t numOutputChannels = 0;
    uint32_t formatListSize = 0;
    float sampleRate = 0.0f;
    uint32_t outputFormat = 0;
    int32_t prevOutputFormat = 0;
    double tempo = 0.0;

    // Speaker layout of the current format.
    uint32_t numSpeakers = 0;
    float speakerAngle[kMaxChannels] = {};
    int32_t channelMap[kMaxChannels] = {};
    uint32_t rightOutputIndex = 0;
    bool hasLfe = false;
    bool isStereoMixdown = false;
    bool prevIsStereoMixdown = false;

    // Source settings.
    float sourceAngle[kMaxSources] = {};
    float targetSpread[kMaxSources] = {};
    float channelGain[kMaxSources] = {};
    bool sourceMute[kMaxSources] = {};
    float lfoRate[kMaxSources] = {};
    bool tempoSync[kMaxSources] = {};
    bool clockwise[kMaxSources] = {};
    bool soloFlag = false;
    int32_t selectedSource = 0;

    // Edit-slot bookkeeping.
    int32_t prevSelectedSource = 0;
    bool prevSolo = false;
    bool prevMute[kMaxSources] = {};

    // Motion state.
    float lfoOffset[kMaxSources] = {};
    float lfoIncrement[kMaxSources] = {};
    float effectiveAngle[kMaxSources] = {};
    float currentSpread[kMaxSources] = {};
    float prevLfoRate[kMaxSources] = {};
    bool prevTempoSync[kMaxSources] = {};
    bool prevClockwise[kMaxSources] = {};

    // Gains.
    float vbapGain[kMaxSources][kMaxChannels] = {};
    float spreadGain[kMaxSources][kMaxChannels] = {};
    float mixdownGain[kMaxSources][2] = {};
    float masterGain = 0.0f;
    float prevMasterGain = 0.0f;
    float lfeGain = 0.0f;

    // LFE crossover settings, coefficients and histories.
    float lfeCutoff = 0.0f;
    float prevLfeCutoff = 0.0f;
    bool dcBlocker = false;
    BiquadCoeffs lowPassCoeffs = {};
    BiquadCoeffs highPassCoeffs = {};
    BiquadState lowPassState = {};
    MultiBiquadState highPassState = {};
    DcBlockState dcBlockState = {};

    // Binaural state.
    float hrirTable[kIrEntries * 2 * kIrTaps] = {};
    int32_t itdTable[kIrEntries * 2] = {};
    int32_t currentIr[kMaxSources] = {};
    int32_t crossfadeCounter[kMaxSources] = {};
    int32_t crossfadeLength = 0;
    int32_t firLength = 0;
    FilterClass* hrirFilter[kMaxSources][2] = {};
    FilterClass* previousHrirFilter[kMaxSources][2] = {};
    DelayClass* itdDelay[kMaxSources][2] = {};
    DelayClass* previousItdDelay[kMaxSources][2] = {};

    // The trigonometry of the panning laws that stays while sources move: the cosines and sines of
    // the loudspeaker angles and of the mixdown pair, and the square root of the master gain, with
    // the angles, count and gain they were taken for; retaken whenever those differ.
    struct PanningTrig {
        uint32_t speakers = 0;
        float angles[kMaxChannels] = {};
        float cosine[kMaxChannels] = {};
        float sine[kMaxChannels] = {};
        // The angles of an ascending layout with +infinity past the count: the pair of an angle
        // starts at the last loudspeaker at or below it, one fixed-length count away.
        float bounds[kMaxChannels] = {};
        float masterGain = 0.0f;
        bool ascending = false; // strictly, as every layout's angles are
        bool valid = false;
        PairTrig mixdown = {};
    };
    PanningTrig panningTrig;
    // Binaural reads no mixdown gains: while it renders, a moving angle leaves them to be
    // recomputed (from the same angles) before the stereo mixdown renders or a layout loads.
    bool mixdownStale = false;
    // Nor does it read spread gains: they wait likewise for a family that reads them.
    bool spreadStale = false;
    // The spread law's exponents of the spreads last taken, by the spread's bits: a gliding spread
    // passes the same floats glide after glide, so each exponent is taken from std::pow once.
    struct SpreadExponent {
        uint32_t spreadBits;
        bool valid;
        double exponent;
    };
    static constexpr uint32_t kSpreadExponentSlotBits = 10;
    static constexpr uint32_t kSpreadExponentSlots = 1u << kSpreadExponentSlotBits;
    SpreadExponent spreadExponents[kSpreadExponentSlots] = {};
    SpreadExponent sourceExponent[kMaxSources] = {}; // each source's last, looked at first
    double cachedSpreadExponent(float spread);
    static uint32_t spreadExponentSlot(float spread);

    // The binaural filters side by side (render thread only): the current ones and those of the
    // previous pairs that blend.
    FirBank hrirBank;
    FirBank previousHrirBank;
    DelayLanes itdLanes; // the current delay lines, side by side
    IrAngleBounds irAngleBounds;

    // During the change detection the slewing steps leave each gain table to be computed once, at
    // its end, from the state of the last step that would have computed it: nothing reads the
    // tables in between, and each is a function of that state (angles, spreads, master gain).
    struct DeferredTable {
        bool pending;
        float angles[kMaxSources];
        float spreads[kMaxSources];
        float masterGain;
    };
    bool deferTables = false;
    DeferredTable deferredMixdown = {};
    DeferredTable deferredVbap = {};
    DeferredTable deferredSpread = {};
    void computeOrDefer(DeferredTable& table, void (SpatialEngine::*compute)()) {
        if (deferTables) {
            deferTable(table);
        } else {
            (this->*compute)();
        }
    }
    // Marks the table pending with the state it would be computed from.
    void deferTable(DeferredTable& table);
    void computeDeferred(DeferredTable& table, void (SpatialEngine::*compute)());

    // Whether the last updateAngles saw an angle or a spread move.
    bool motionMoved = false;

    // The change detection's first step; not owned.
    ParameterSource* parameterSource = nullptr;

    // Renderer scratch (render thread only): one chunk of internal-channel rows (the two stereo
    // families use rows 0 and 1, the LFE bus is row numSpeakers) and one chunk of zeros that
    // silenced sources read.
    float channelScratch[kMaxChannels][kMaxChunkFrames] = {};
    float silentInput[kMaxChunkFrames] = {};

    // Output formats and speaker layouts (from the change detection): installs the layout of the
    // format (Stereo Mixdown for values above 15) and recomputes the three gain tables.
    void loadLayout(uint32_t format);

    // Block renderer (render thread only). Null inputs read as silence; null outputs are skipped.
    void processBlock(const float* const* inputs, float* const* outputs, uint32_t frames);

    // Render families (render thread only), each over one chunk of at most kMaxChunkFrames frames:
    // sourceInputs holds the selected row of every source below activeSourceCount() (never null),
    // outputs one row per output below activeOutputCount() (a null row is skipped). Each family
    // runs the motion step once per frame and writes every output it is given.
    void renderStereoMixdown(const float* const* sourceInputs, float* const* outputs, uint32_t frames);
    void renderLoudspeakers(const float* const* sourceInputs, float* const* outputs, uint32_t frames);
    void renderBinaural(const float* const* sourceInputs, float* const* outputs, uint32_t frames);
    // renderBinaural's rows 0 and 1 through hrirBank; false when the filters cannot share it.
    bool renderBinauralInBanks(const float* const* sourceInputs, uint32_t frames);
    void renderLoudspeakersWithLfe(const float* const* sourceInputs, float* const* outputs, uint32_t frames);

    // Recomputes the gain tables that binaural left to wait (mixdownStale, spreadStale).
    void followBinauralMotion();
    // Output stage of the two stereo families: output 0 = masterGain x row 0, output
    // rightOutputIndex = masterGain x row 1, every other output silent.
    void writeStereoOutputs(float* const* outputs, uint32_t frames);
    // Writes zeros to every non-null output from index first upward.
    void silenceOutputs(float* const* outputs, uint32_t first, uint32_t frames) const;

    // The counts that bound every loop, held to the size of the arrays whatever a caller stored.
    static uint32_t capped(uint32_t count, int limit) {
        return count < static_cast<uint32_t>(limit) ? count : static_cast<uint32_t>(limit);
    }
    uint32_t activeSourceCount() const { return capped(numSources, kMaxSources); }
    uint32_t activeOutputCount() const { return capped(numOutputChannels, kMaxChannels); }
    uint32_t activeSpeakerCount() const { return capped(numSpeakers, kMaxChannels); }

    // Panning and spread gains (through updateAngles while rendering, or from the change detection;
    // the laws themselves are free functions in panning_laws.h).
    void calcVBAPGains(float theta, float speakerA, float speakerB, float* gainA, float* gainB) const;
    void doVBAP();
    void calcMixdown();
    void doSpreading();
    // panningTrig, retaken if the layout or the master gain differ from those it was taken for.
    const PanningTrig& currentPanningTrig();
    [[gnu::noinline]] void retakePanningTrig();
    float angularDistance(float a, float b) const;
    float calcSpreadGain(float distance, float spread) const;

    // Source motion: incOffsetAngles once per frame on the render thread; calcLfoInc and
    // updateAngles also from the change detection.
    void calcLfoInc();
    void zeroOffsetAngles();
    void incOffsetAngles();
    void updateAngles();
    // The end of a slewing step: the gain tables of what moved.
    void finishSlewingStep(bool angleMoved, bool spreadMoved);
    // The renderers' motion step: incOffsetAngles, true when it left lfoOffset, effectiveAngle and
    // currentSpread as they were and recomputed no gains. Such a step is a fixed point: the step is
    // a function of that state and of settings no frame changes, so every later step of the block
    // would leave it so too, and the renderers skip them.
    bool stepMotion();
    // The motion state and settings as the lanes of the motion step take them.
    MotionLanes motionLanes() {
        return {sourceAngle, lfoIncrement, clockwise, targetSpread, lfoOffset, effectiveAngle, currentSpread};
    }

    // Change detection (on the thread that owns the record, between blocks: the control side's
    // caller, prepare, or the render thread replaying the control side's changes): acquires the
    // parameters through parameterSource, then recomputes what depends on a changed setting.
    void updateParamsIfNeeded();
    // Its rows, with the slewing steps' tables deferred.
    void detectChanges();

    // Binaural tables.
    void fillIrData();
    void fillDelayData();

    // Impulse-response switching.
    int32_t round(float x) const;
    void selectIR(float angle, int32_t source);
    float crossfade(float previous, float current, int32_t n, int32_t length) const;

    // LFE crossover and DC blocker.
    void calcCoefs(float cutoff);
    float filter(float input, bool isLfe, int32_t channel);
    float dcBlock(float input);

    // Preparation (never while a block renders).
    void prepare(uint32_t sourceCount);
};

} // namespace orbivox
