/*
 * Host values arrive here as floats and become fields of the settings record, and the same record
 * is turned back into host values, names and display texts. A write first goes through
 * slotSetting, which maps both the edit controls of the selected source and the per-slot block
 * onto one slot and one setting; what it does not claim falls to a second switch over the global
 * parameters. Writes change only the record and return bits that tell the caller what to
 * recompute. Reads undo the write mappings, searching neighbouring floats where rounding could
 * make a plain inverse miss the stored number.
 */
#include "vst_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vst_format_table.h"
#include "vst_strings.h"

namespace orbivox {

namespace {

// NaN fails both comparisons and comes back unchanged, so callers have to reject it first, as
// applyParameter does.
float clampUnit(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Doubling a float is exact, so the product with pi is the only rounding; 0.25 gives a quarter
// turn and 1.0 gives kVstTwoPi itself.
float angleFromValue(float v) {
    return (v + v) * kVstPi;
}
float rateFromValue(float v) {
    return v * 3.0f;
}

// The value in 0..1 whose forward mapping gives target exactly, searched around the estimate;
// the mappings above stretch 0..1 over a wider range, so every stored value has one.
template <typename Forward> float inverseOf(float target, float estimate, Forward forward) {
    // Rounding in the caller's division can push the estimate just past an end of the range.
    estimate = clampUnit(estimate);
    float down = estimate;
    float up = estimate;
    // The first pass tests the estimate itself, and each later one tests a float one step further
    // out on both sides, up to seven steps away. The comparison is exact on purpose: a merely
    // close value would change the setting when written back.
    for (int step = 0; step < 8; ++step) {
        if (forward(up) == target) {
            return up;
        }
        if (forward(down) == target) {
            return down;
        }
        up = std::nextafter(up, 2.0f);
        down = std::nextafter(down, -1.0f);
    }
    // Without an exact match the clamped estimate is the nearest answer at hand.
    return estimate;
}

// Values above 0.5 mute, while 0.5 itself unmutes. The gain bit is raised only when the state
// really flips, so repeating a write asks for no recomputation.
void setMute(VstSettings& s, int32_t slot, float v, uint32_t& effects) {
    if (v > 0.5f) {
        if (s.sourceActive[slot]) {
            s.sourceActive[slot] = false;
            effects |= kEffectPairAndSpreadGains;
            // Muting the soloed source ends the solo; muting another slot leaves it, so that a
            // project restored in index order keeps its solo.
            if (slot == s.selectedSource) {
                s.soloFlag = false;
            }
        }
    } else if (!s.sourceActive[slot]) {
        s.sourceActive[slot] = true;
        effects |= kEffectPairAndSpreadGains;
    }
}

void setOutputMode(VstSettings& s, float v, uint32_t& effects) {
    // The count is clamped for the choice only; the host's count stays as parameter 14 shows it.
    const int32_t outputs = s.numOutputChannels < 2 ? 2 : (s.numOutputChannels > 8 ? 8 : s.numOutputChannels);
    const int32_t listSize = vstFormatListSize(outputs);
    // Fractions select by the list of the current output count (also before the first write).
    if (outputs != 2 && v > 0.0f && v <= 1.0f) {
        // With a list of 16 entries, 0.5 becomes 8.0 and selects position 8. Values above 1 are
        // taken as positions directly, so 2.0 means position 2, while exactly 1.0 still counts as
        // a fraction and lands one past the end.
        v = v * static_cast<float>(listSize);
    }
    // Far positions all select the list's last entry; the clamp keeps the truncation defined.
    v = v < -1.0e6f ? -1.0e6f : (v > 1.0e6f ? 1.0e6f : v);
    const int32_t position = static_cast<int32_t>(v);
    s.formatListIndex = position;
    s.formatListSize = listSize;
    int32_t format = vstFormatAtPosition(outputs, position);
    // A negative result means the list has no such position. With two outputs the current format
    // then stays; with more, the last entry is taken.
    if (format < 0) {
        format = outputs == 2 ? s.outputFormat : vstFormatAtPosition(outputs, listSize - 1);
    }
    s.outputFormat = format;
    // The test looks at the requested position, not at the format that came out of the lookup.
    if (position == 1) {
        effects |= kEffectSelectIrOfActive;
    }
    // Set on every write, even when the format is the same as before.
    effects |= kEffectLayout;
}

bool onOff(bool state, char* text, int32_t size) {
    vst_strncpy(text, state ? "On" : "Off", static_cast<size_t>(size));
    return true;
}

// The format must consume exactly one floating-point argument, and size must be positive because
// it is cast to an unsigned type; the public functions check that before calling.
bool printValue(const char* format, double value, char* text, int32_t size) {
    std::snprintf(text, static_cast<size_t>(size), format, value);
    return true;
}

// The slot and the setting (0..6, as for the per-slot block) that index 1..8 or 15..70 addresses.
bool slotSetting(const VstSettings& s, int32_t index, int32_t& slot, int32_t& setting) {
    // The table is indexed from parameter 1, so parameter 4 reads entry 3, the angle. The solo
    // entry only keeps the later ones aligned: solo belongs to no slot, and the function returns
    // false for it although slot and setting have been written.
    if (index >= kVstParamSrcGain && index <= kVstParamLfoDirection) {
        static constexpr int32_t kEditSlot[] = {kSlotGain,   kSlotMute,    kSlotMute,    kSlotAngle,
                                                kSlotSpread, kSlotLfoRate, kSlotLfoSync, kSlotLfoDirection};
        slot = s.selectedSource;
        setting = kEditSlot[index - kVstParamSrcGain];
        return index != kVstParamSrcSolo;
    }
    if (index >= kVstParamSourceBlock && index < kVstNumParams) {
        // Index 30 is 15 past the start of the block: 15 / 7 gives slot 2 and 15 % 7 gives setting
        // 1, its mute.
        slot = (index - kVstParamSourceBlock) / kVstSettingsPerSlot;
        setting = (index - kVstParamSourceBlock) % kVstSettingsPerSlot;
        return true;
    }
    return false;
}

} // namespace

uint32_t applyParameter(VstSettings& s, int32_t index, float v) {
    uint32_t effects = kEffectNone;
    // NaN would pass through the clamp into the settings, and converting it to an integer further
    // down would be undefined.
    if (!std::isfinite(v) || index < 0 || index >= kVstNumParams) {
        return effects;
    }
    int32_t slot = 0;
    int32_t setting = 0;
    if (slotSetting(s, index, slot, setting)) {
        const float u = clampUnit(v);
        switch (setting) {
        case kSlotGain:
            s.channelGain[slot] = u;
            break;
        case kSlotMute:
            setMute(s, slot, v, effects);
            break;
        case kSlotAngle:
            s.sourceAngle[slot] = angleFromValue(u);
            break;
        case kSlotSpread:
            s.targetSpread[slot] = u;
            break;
        case kSlotLfoRate:
            s.lfoRate[slot] = rateFromValue(u);
            break;
        case kSlotLfoSync:
            s.tempoSync[slot] = v > 0.5f;
            break;
        case kSlotLfoDirection:
            s.clockwise[slot] = v > 0.5f;
            break;
        }
        // Of the slot settings, only a mute that changes state can have set a bit by now.
        return effects;
    }
    switch (index) {
    case kVstParamCurrentSrc: {
        // Only 0 selects source 0; 0.01 already rounds up to 1, 0.5 gives 3.5 and so 4, and 1.0
        // gives 7.
        const int32_t selected =
            static_cast<int32_t>(std::ceil(static_cast<float>(kVstSourceSteps) * clampUnit(v)));
        // A write of the source already selected keeps its solo.
        if (selected != s.selectedSource) {
            s.selectedSource = selected;
            s.soloFlag = false;
        }
        break;
    }
    case kVstParamSrcSolo:
        // Unlike the other switches, solo turns on at exactly 0.5. It also unmutes the selected
        // source, since a solo on a muted source would be silent; the mute flags of the other
        // slots stay as they are, and ending the solo restores or changes none of them.
        if (v >= 0.5f) {
            s.soloFlag = true;
            setMute(s, s.selectedSource, 0.0f, effects);
        } else {
            s.soloFlag = false;
        }
        break;
    case kVstParamMasterGain:
        s.masterGain = clampUnit(v);
        break;
    case kVstParamFilterCutoff:
        s.lfeCutoff = cutoffFromValue(clampUnit(v));
        effects |= kEffectCrossover;
        break;
    case kVstParamLfeGain:
        s.lfeGain = clampUnit(v);
        break;
    case kVstParamDcBlocker:
        s.dcBlocker = v > 0.5f ? 1.0f : 0.0f;
        break;
    case kVstParamOutputMode:
        setOutputMode(s, v, effects);
        break;
    default:
        break; // parameter 14 reads back the output count and cannot be written
    }
    return effects;
}

// Each case returns a value that applyParameter maps back to the stored state, which need not be
// the number the host last wrote.
float readParameter(const VstSettings& s, int32_t index) {
    int32_t slot = 0;
    int32_t setting = 0;
    if (slotSetting(s, index, slot, setting)) {
        switch (setting) {
        case kSlotGain:
            return s.channelGain[slot];
        case kSlotMute:
            return s.sourceActive[slot] ? 0.0f : 1.0f;
        case kSlotAngle: {
            const float angle = s.sourceAngle[slot];
            // The divisor is kVstTwoPi widened to double, so the quotient is rounded to float once
            // and the search starts close to the match.
            return inverseOf(angle, static_cast<float>(angle / 6.2831854820251465), angleFromValue);
        }
        case kSlotSpread:
            return s.targetSpread[slot];
        case kSlotLfoRate:
            return inverseOf(s.lfoRate[slot], s.lfoRate[slot] / 3.0f, rateFromValue);
        case kSlotLfoSync:
            return s.tempoSync[slot] ? 1.0f : 0.0f;
        case kSlotLfoDirection:
            return s.clockwise[slot] ? 1.0f : 0.0f;
        }
        return 0.0f;
    }
    switch (index) {
    case kVstParamCurrentSrc:
        // Dividing by 8 while the write multiplies by 7 still round-trips: source 3 reads 0.375,
        // which gives 2.625 and rounds up to 3. The same holds for 0 to 7.
        return static_cast<float>(s.selectedSource) / kVstReadBackScale;
    case kVstParamSrcSolo:
        return s.soloFlag ? 1.0f : 0.0f;
    case kVstParamMasterGain:
        return s.masterGain;
    case kVstParamFilterCutoff:
        // Adding 80 swallows small differences, so several values share one cutoff: 1e-9 is stored
        // as 80 Hz and reads back as 0, which gives 80 Hz again.
        return inverseOf(s.lfeCutoff, (s.lfeCutoff - 80.0f) / 200.0f, cutoffFromValue);
    case kVstParamLfeGain:
        return s.lfeGain;
    case kVstParamDcBlocker:
        return s.dcBlocker != 0.0f ? 1.0f : 0.0f;
    case kVstParamOutputMode: {
        // With 3 or more outputs the setter scales by the list size: the middle of the position's
        // share of 0..1 maps back onto the same position. With 2 outputs it takes the value itself
        // as the position, which (position + 1) / 2 already gives back.
        const int32_t outputs = s.numOutputChannels;
        const int32_t listSize = vstFormatListSize(outputs);
        int32_t position = vstPositionOfFormat(outputs, s.outputFormat);
        if (position < 0) {
            position = listSize - 1; // not offered for this count: the next write picks from the list
        }
        // In a list of 16, position 5 reads 5.5 / 16 = 0.34375, and the write scales that to 5.5
        // and truncates to 5; the half keeps rounding away from the boundary. In a list of two,
        // the positions read 0.5 and 1.0, which truncate to 0 and 1.
        const float offset = listSize == 2 ? 1.0f : 0.5f;
        return (static_cast<float>(position) + offset) / static_cast<float>(listSize);
    }
    case kVstParamOutputCount:
        return static_cast<float>(s.numOutputChannels) / kVstReadBackScale;
    default:
        return 0.0f;
    }
}

bool parameterName(const VstSettings& s, int32_t index, char* text, int32_t size) {
    if (index < 0 || index >= kVstNumParams || text == nullptr || size <= 0) {
        return false;
    }
    // These defaults serve parameter 14, whose name has no number mark; the edit names replace
    // only the name and keep the selected source's number.
    const char* name = kVstOutputCountName;
    int32_t number = s.selectedSource + 1;
    if (index < kVstParamOutputCount) {
        name = kVstParameterNames[index];
    } else if (index >= kVstParamSourceBlock) {
        name = kVstSlotSettingNames[(index - kVstParamSourceBlock) % kVstSettingsPerSlot];
        number = (index - kVstParamSourceBlock) / kVstSettingsPerSlot + 1;
    }
    // The text is split around the mark instead of being used as a format itself: with source
    // index 2, "Src %i Gain" is printed as "Src ", 3 and " Gain". Skipping two characters steps
    // over the mark.
    const char* mark = std::strstr(name, "%i");
    if (mark == nullptr) {
        vst_strncpy(text, name, static_cast<size_t>(size));
    } else {
        std::snprintf(text, static_cast<size_t>(size), "%.*s%d%s", static_cast<int>(mark - name), name,
                      number, mark + 2);
    }
    return true;
}

bool parameterDisplay(const VstSettings& s, int32_t index, char* text, int32_t size) {
    if (index < 0 || index >= kVstNumParams || text == nullptr || size <= 0) {
        return false;
    }
    int32_t k = 0;
    int32_t setting = 0;
    if (slotSetting(s, index, k, setting)) {
        switch (setting) {
        case kSlotGain:
            return printValue("%.3f", s.channelGain[k], text, size);
        case kSlotMute:
            return onOff(!s.sourceActive[k], text, size);
        case kSlotAngle:
            // Radians become whole degrees, so a stored quarter turn shows as 90.
            return printValue("%.0f", 180.0f * s.sourceAngle[k] / kVstPi, text, size);
        case kSlotSpread:
            return printValue("%.3f", s.targetSpread[k], text, size);
        case kSlotLfoRate:
            return printValue("%.3f", s.lfoRate[k], text, size);
        case kSlotLfoSync:
            return onOff(s.tempoSync[k], text, size);
        // Direction is the only setting left here, and as the default it makes every path through
        // the switch return.
        default:
            vst_strncpy(text, s.clockwise[k] ? "CW" : "CCW", static_cast<size_t>(size));
            return true;
        }
    }
    switch (index) {
    case kVstParamCurrentSrc:
        std::snprintf(text, static_cast<size_t>(size), "Src %d", s.selectedSource + 1);
        return true;
    case kVstParamSrcSolo:
        return onOff(s.soloFlag, text, size);
    case kVstParamMasterGain:
        return printValue("%.3f", s.masterGain, text, size);
    case kVstParamFilterCutoff:
        return printValue("%.0f", s.lfeCutoff, text, size);
    case kVstParamLfeGain:
        return printValue("%.3f", s.lfeGain, text, size);
    case kVstParamDcBlocker:
        return onOff(s.dcBlocker != 0.0f, text, size);
    case kVstParamOutputMode:
        // The format in use, also before the first write has loaded its layout.
        vst_strncpy(text, vstLayoutRow(s.outputFormat).displayName, static_cast<size_t>(size));
        return true;
    // Only parameter 14 gets this far, because the range check and the cases above cover the other
    // indices.
    default:
        std::snprintf(text, static_cast<size_t>(size), "%d", s.numOutputChannels);
        return true;
    }
}

bool parameterLabel(int32_t index, char* text, int32_t size) {
    if (index < 0 || index >= kVstNumParams || text == nullptr || size <= 0) {
        return false;
    }
    // True for parameter 4 and for each slot's angle, 17, 24 and so on up to 66. Other parameters,
    // the LFO rates and the cutoff among them, get the plain label.
    const bool angle =
        index == kVstParamSrcAngle ||
        (index >= kVstParamSourceBlock && (index - kVstParamSourceBlock) % kVstSettingsPerSlot == kSlotAngle);
    vst_strncpy(text, angle ? kVstAngleLabel : kVstPlainLabel, static_cast<size_t>(size));
    return true;
}

} // namespace orbivox
