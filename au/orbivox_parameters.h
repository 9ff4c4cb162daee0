// The fifteen Audio Unit parameters of the effect: identifiers, the parameter table, the value
// strings, and the conversions between parameter values and engine settings.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "audio_unit_types.h"

namespace orbivox {

enum AuParameterId : AudioUnitParameterID {
    kParamChannelGain = 0,
    kParamSourceSelection = 1,
    kParamMute = 2,
    kParamSolo = 3,
    kParamSourceAngle = 4,
    kParamSpreadAmount = 5,
    kParamLfoRate = 6,
    kParamTempoSync = 7,
    kParamClockwiseSpin = 8,
    kParamMasterGain = 9,
    kParamLfeCutoff = 10,
    kParamLfeGain = 11,
    kParamBlockDc = 12,
    kParamOutputFormat = 13,
    kParamNonParam = 14,
};

constexpr uint32_t kNumParameters = 15;

using ParameterValues = std::array<float, kNumParameters>;

// Where a parameter's maximum comes from.
enum class MaxRule { Fixed, SourcesMinusOne, FormatsMinusOne };

struct ParameterSpec {
    const char* name;
    UInt32 clump;
    AudioUnitParameterUnit unit;
    float minValue;
    float maxValue; // for MaxRule::Fixed
    float defaultValue;
    MaxRule maxRule;
    bool elementMetaOnly;  // the flags word holds only the is-element-meta bit
    bool nonFiniteHasRule; // the slot's conversion defines NaN and infinities
};

using U = AudioUnitParameterUnit;
inline constexpr ParameterSpec kParameterTable[kNumParameters] = {
    {"Channel Gain", 1, kAudioUnitParameterUnit_Generic, 0, 1, 1, MaxRule::Fixed, false, false},
    {"Source selection", 1, kAudioUnitParameterUnit_Indexed, 0, 0, 0, MaxRule::SourcesMinusOne, false, true},
    {"Mute", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, MaxRule::Fixed, true, true},
    {"Solo", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, MaxRule::Fixed, true, true},
    {"Source Angle", 1, kAudioUnitParameterUnit_Degrees, 0, 359, 0, MaxRule::Fixed, false, false},
    {"Spread Amount", 1, kAudioUnitParameterUnit_Generic, 0, 1, 0, MaxRule::Fixed, false, false},
    {"LFO rate", 1, kAudioUnitParameterUnit_Rate, 0, 2, 0, MaxRule::Fixed, false, false},
    {"Tempo Sync", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, MaxRule::Fixed, false, true},
    {"Clockwise Spin", 1, kAudioUnitParameterUnit_Boolean, 0, 1, 0, MaxRule::Fixed, false, true},
    {"Master Gain", 2, kAudioUnitParameterUnit_Generic, 0, 1, 1, MaxRule::Fixed, false, false},
    {"LFE Cutoff", 2, kAudioUnitParameterUnit_Hertz, 80, 280, 180, MaxRule::Fixed, false, false},
    {"LFE Gain", 2, kAudioUnitParameterUnit_Generic, 0, 1, 1, MaxRule::Fixed, false, false},
    {"Block DC", 2, kAudioUnitParameterUnit_Boolean, 0, 1, 0, MaxRule::Fixed, false, true},
    {"Output Format", 2, kAudioUnitParameterUnit_Indexed, 0, 0, 0, MaxRule::FormatsMinusOne, false, true},
    {"Non-Param", 1, kAudioUnitParameterUnit_Indexed, -1, -1, -1, MaxRule::Fixed, false, false},
};

// The order in which the constructor writes the defaults ("Output Format" and "Non-Param" keep 0.0).
inline constexpr AuParameterId kConstructorDefaultOrder[] = {
    kParamMasterGain,    kParamLfeGain,      kParamLfeCutoff,   kParamBlockDc, kParamSourceSelection,
    kParamSourceAngle,   kParamSpreadAmount, kParamChannelGain, kParamLfoRate, kParamTempoSync,
    kParamClockwiseSpin, kParamSolo,         kParamMute,
};

inline constexpr const char* inSrcStrings[8] = {"Source 1", "Source 2", "Source 3", "Source 4",
                                                "Source 5", "Source 6", "Source 7", "Source 8"};
inline constexpr const char* fakeString = " ";

// The CF name strings of the table rows (constant strings).
extern const CFStringRef sourceGainName, inSrcName, muteName, soloName, sourceAnglesName, spreadAmountName,
    rateName, syncName, ccwName, masterGainName, filterCutoffName, LFEGainName, DCBlockerName, outputModeName,
    nonParamName;
CFStringRef parameterName(AuParameterId id);

// Conversions between slot values and engine settings; each is defined for every float.
inline bool flagFromValue(float v) {
    return v != 0.0f;
} // a NaN counts as set
inline float valueFromFlag(bool b) {
    return b ? 1.0f : 0.0f;
}
inline float radiansFromDegrees(float degrees) {
    return static_cast<float>(degrees * 0.017453292519943295);
}
inline float degreesFromRadians(float radians) {
    return static_cast<float>(radians * 57.29577951308232);
}

// Number of sources the arrays can address for a source count (1..8).
inline int32_t addressableSources(uint32_t numSources) {
    return numSources == 0 ? 1 : numSources > 8 ? 8 : static_cast<int32_t>(numSources);
}

// "Source selection" truncated towards zero, clamped to 0..sources-1; a NaN selects 0.
inline int32_t sourceIndexFromValue(float v, uint32_t numSources) {
    const int32_t last = addressableSources(numSources) - 1;
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= static_cast<float>(last)) {
        return last;
    }
    return static_cast<int32_t>(v);
}

// The value "Source selection" is stored with: a NaN becomes 0 and values outside the range
// become its ends; values inside keep their fraction (the engine truncates them).
inline float clampedSelectionValue(float v, uint32_t numSources) {
    const float last = static_cast<float>(addressableSources(numSources) - 1);
    if (!(v > 0.0f)) {
        return 0.0f;
    }
    return v > last ? last : v;
}

// "Output Format": below 0 and NaN give 0, then truncation; values from 2^31 up (infinity
// included) saturate at 2^31-1, which renders like every other value beyond the table.
inline uint32_t outputFormatFromValue(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 2147483648.0f) {
        return 0x7fffffffu;
    }
    return static_cast<uint32_t>(v);
}

// Finite values the engine cannot take: a crossover at or above half the sample rate diverges
// (the published 80..280 Hz is safe at every usual rate), an LFO so fast that its per-frame
// wrap-around stalls the render thread, and gains so large that the output overflows to infinity
// (the master gain enters the loudspeaker paths squared).
struct AcceptedRange {
    AudioUnitParameterID id;
    float min, max;
};
inline constexpr AcceptedRange kAcceptedRanges[] = {
    {kParamLfeCutoff, 80.0f, 280.0f},       {kParamLfoRate, -1000.0f, 1000.0f},
    {kParamChannelGain, -1000.0f, 1000.0f}, {kParamMasterGain, -1000.0f, 1000.0f},
    {kParamLfeGain, -1000.0f, 1000.0f},
};

// Why a value may not be written to a parameter, or nullptr when it may: non-finite values only
// where the slot's conversion defines them, finite ones within the accepted ranges, and no angle
// so large that the slot's way to radians and back to degrees overflows.
inline const char* valueRefusal(AudioUnitParameterID id, float v) {
    if (id >= kNumParameters) {
        return "there is no such parameter";
    }
    if (!std::isfinite(v) && !kParameterTable[id].nonFiniteHasRule) {
        return "not a finite number";
    }
    for (const AcceptedRange& r : kAcceptedRanges) {
        if (r.id == id && !(v >= r.min && v <= r.max)) {
            return "outside the accepted range";
        }
    }
    if (id == kParamSourceAngle && !std::isfinite(degreesFromRadians(radiansFromDegrees(v)))) {
        return "too large to convert between degrees and radians";
    }
    return nullptr;
}

inline bool acceptsValue(AudioUnitParameterID id, float v) {
    return valueRefusal(id, v) == nullptr;
}

// Whether an "Output Format" value names one of the formats offered for the output count.
inline bool formatOffered(float v, uint32_t formatListSize) {
    return outputFormatFromValue(v) < formatListSize;
}

} // namespace orbivox
