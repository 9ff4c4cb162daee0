// The VST build's output-format table: the formats, angles and routing of engine/speaker_layouts.h
// in the VST encoding (per loudspeaker, the output buffer it feeds), with the VST display names,
// and the Output Mode lists that the effect offers per output channel count.
#pragma once

#include <cstdint>

#include "speaker_layouts.h"

namespace orbivox {

constexpr int32_t kVstNumFormatRows = kNumOutputFormats + 1; // the last row serves formats above 15

struct VstLayoutRow {
    const char* displayName;
    int32_t numSpeakers;
    float speakerAngle[8]; // radians, ascending; -1.0 after the last loudspeaker of an LFE layout
    int32_t channelMap[8]; // per loudspeaker its output buffer; entry numSpeakers: the LFE buffer
    bool hasLfe;
};

// VST display names by format; the row above 15 reuses format 0's layout under its own name.
inline constexpr const char* kVstFormatDisplayNames[kVstNumFormatRows] = {
    "2-ch Mixdown", "2-ch Binaural", "3-ch LCR", "4-ch ITU",   "Quadrophonic",   "5.0 ITU",
    "Pentaphonic",  "5.0 DTS",       "5.0 Film", "5.1 ITU",    "5.1 DTS",        "5.1 Film",
    "Hexaphonic",   "6.1 ITU",       "7.1 ITU",  "Octaphonic", "Stereo Mixdown",
};

// Row of a format; any value outside 0..15 takes the last row.
const VstLayoutRow& vstLayoutRow(int32_t format);

// The Output Mode list for an output channel count (clamped to 2..8): its size, and the format
// at each position. The 6-channel list stops before "Hexaphonic"; the 8-channel list offers
// "Octaphonic" before "7.1 ITU".
int32_t vstFormatListSize(int32_t outputChannels);
// The format at position; -1 for a position outside the list.
int32_t vstFormatAtPosition(int32_t outputChannels, int32_t position);
// The position of format in the list; -1 when the list does not offer it.
int32_t vstPositionOfFormat(int32_t outputChannels, int32_t format);

} // namespace orbivox
