// The 71 parameters of the VST effect: their indices, names and labels, and the parameter logic
// over the settings record (shared by the control side, which answers the host, and the render
// side, which replays the same changes).
#pragma once

#include <cstdint>

namespace orbivox {

enum VstParameterIndex : int32_t {
    kVstParamCurrentSrc = 0,
    kVstParamSrcGain = 1,
    kVstParamSrcMute = 2,
    kVstParamSrcSolo = 3,
    kVstParamSrcAngle = 4,
    kVstParamSrcSpread = 5,
    kVstParamLfoRate = 6,
    kVstParamLfoSync = 7,
    kVstParamLfoDirection = 8,
    kVstParamMasterGain = 9,
    kVstParamFilterCutoff = 10,
    kVstParamLfeGain = 11,
    kVstParamDcBlocker = 12,
    kVstParamOutputMode = 13,
    kVstParamOutputCount = 14,
    kVstParamSourceBlock = 15,
};

constexpr int32_t kVstNumSlots = 8;
constexpr int32_t kVstSettingsPerSlot = 7;
constexpr int32_t kVstNumParams = kVstParamSourceBlock + kVstNumSlots * kVstSettingsPerSlot; // 71
// The input and output channels the effect declares to the host.
constexpr int32_t kVstDeclaredChannels = 8;

// Settings j of a per-slot parameter 15 + 7k + j.
enum VstSlotSetting : int32_t {
    kSlotGain = 0,
    kSlotMute = 1,
    kSlotAngle = 2,
    kSlotSpread = 3,
    kSlotLfoRate = 4,
    kSlotLfoSync = 5,
    kSlotLfoDirection = 6,
};

// Names of parameters 0..13 ("%i" is the selected source, counted from 1) and the unit labels.
inline constexpr const char* kVstParameterNames[kVstParamOutputCount] = {
    "Current Src",   "Src %i Gain", "Src %i Mute", "Src %i Solo",      "Src %i Angle",
    "Src %i Spread", "LFO %i Rate", "LFO %i Sync", "LFO %i Direction", "Master Gain",
    "Filter Cutoff", "LFE Gain",    "DC Blocker",  "OutputMode",
};
// Parameter 14 and the per-slot settings j = 0..6 ("%i" is the slot, counted from 1): names a host can
// tell apart from the edit slot's, which carry the selected source.
inline constexpr const char* kVstOutputCountName = "Output Count";
inline constexpr const char* kVstSlotSettingNames[kVstSettingsPerSlot] = {
    "Slot %i Gain",     "Slot %i Mute",     "Slot %i Angle",         "Slot %i Spread",
    "Slot %i LFO Rate", "Slot %i LFO Sync", "Slot %i LFO Direction",
};
inline constexpr const char* kVstAngleLabel = "degrees";
inline constexpr const char* kVstPlainLabel = " ";

constexpr float kVstPi = 3.1415927f;
constexpr float kVstTwoPi = 6.2831855f;

// Value scales that the parameter logic and the editor share.
constexpr int32_t kVstSourceSteps = 7;        // parameter 0 selects source ceil(7 x value)
constexpr float kVstReadBackScale = 8.0f;     // parameters 0 and 14 read back as index / 8 and count / 8
constexpr float kVstFullTurnDegrees = 360.0f; // angle and spread values: 1.0 is a full turn

// The crossover frequency in Hz of a parameter 10 value in 0..1: 80 to 280.
inline float cutoffFromValue(float v) {
    return v * 200.0f + 80.0f;
}

// The settings that parameters and speaker arrangements write: the parameter store.
struct VstSettings {
    bool sourceActive[kVstNumSlots] = {true, false, false, false, false, false, false, false};
    float channelGain[kVstNumSlots] = {1, 1, 1, 1, 1, 1, 1, 1};
    float sourceAngle[kVstNumSlots] = {};
    float targetSpread[kVstNumSlots] = {};
    float lfoRate[kVstNumSlots] = {};
    bool tempoSync[kVstNumSlots] = {};
    bool clockwise[kVstNumSlots] = {};
    bool soloFlag = false;
    int32_t selectedSource = 0;
    float masterGain = 1.0f;
    float lfeGain = 0.0f;
    float lfeCutoff = 80.0f;
    float dcBlocker = 0.0f;
    bool arrangementSet = false;
    int32_t numInputChannels = 0;
    int32_t numSources = 0;
    // Until the host's arrangement is accepted, the effect works with the outputs it declared (many
    // hosts never negotiate one).
    int32_t numOutputChannels = kVstDeclaredChannels;
    int32_t outputFormat = 0;
    int32_t formatListIndex = 0;
    int32_t formatListSize = 0;
};

// What a parameter write asks of the engine after the settings have changed.
enum VstParameterEffect : uint32_t {
    kEffectNone = 0,
    kEffectPairAndSpreadGains = 1 << 0, // doVBAP, then doSpreading
    kEffectCrossover = 1 << 1,          // calcCoefs(lfeCutoff)
    kEffectSelectIrOfActive = 1 << 2,   // selectIR of every active slot at its current angle
    kEffectLayout = 1 << 3,             // applyOutputFormat, then doVBAP and doSpreading
};

// Applies one write; an index outside 0..70 or a value that is not finite changes nothing.
// Returns the VstParameterEffect bits to carry out, in the order of their declaration.
uint32_t applyParameter(VstSettings& settings, int32_t index, float value);

// The value that, written back, leaves the settings as they are (0 outside 0..70).
float readParameter(const VstSettings& settings, int32_t index);

// Texts of at most size - 1 characters and a terminator; false (text untouched) where the
// parameter has none (an index outside 0..70).
bool parameterName(const VstSettings& settings, int32_t index, char* text, int32_t size);
bool parameterDisplay(const VstSettings& settings, int32_t index, char* text, int32_t size);
bool parameterLabel(int32_t index, char* text, int32_t size);

} // namespace orbivox
