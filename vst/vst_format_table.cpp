#include "vst_format_table.h"

#include <cmath>

namespace orbivox {

namespace {

constexpr int32_t kFormats = static_cast<int32_t>(kNumOutputFormats);

// Degrees to radians with the single-precision pi, in double, rounded to float once.
float vstSpeakerAngle(int degrees) {
    return static_cast<float>(degrees * static_cast<double>(3.1415927f) / 180.0);
}

VstLayoutRow makeRow(int32_t row) {
    const SpeakerLayout& layout = kSpeakerLayouts[row < kFormats ? row : 0];
    VstLayoutRow r{
        kVstFormatDisplayNames[row], static_cast<int32_t>(layout.numSpeakers), {}, {}, layout.hasLfe};
    for (int32_t k = 0; k < r.numSpeakers; ++k) {
        r.speakerAngle[k] = vstSpeakerAngle(layout.angleDegrees[k]);
    }
    // The engine keeps, per output buffer, its internal channel; the VST build the inverse.
    for (uint32_t buffer = 0; buffer < layout.channels; ++buffer) {
        r.channelMap[layout.channelMap[buffer]] = static_cast<int32_t>(buffer);
    }
    if (r.hasLfe) {
        r.speakerAngle[r.numSpeakers] = -1.0f;
    }
    // The VST build stores 35 degrees of "3-ch LCR" one unit in the last place higher.
    if (row == kOutputFormat3chItu) {
        r.speakerAngle[1] = std::nextafter(r.speakerAngle[1], 1.0f);
    }
    return r;
}

struct VstLayoutTable {
    VstLayoutRow rows[kVstNumFormatRows];
    VstLayoutTable() {
        for (int32_t i = 0; i < kVstNumFormatRows; ++i) {
            rows[i] = makeRow(i);
        }
    }
};

const VstLayoutTable& layoutTable() {
    static const VstLayoutTable table;
    return table;
}

int32_t clampOutputs(int32_t outputChannels) {
    return outputChannels < 2 ? 2 : (outputChannels > 8 ? 8 : outputChannels);
}

} // namespace

const VstLayoutRow& vstLayoutRow(int32_t format) {
    return layoutTable().rows[format >= 0 && format < kFormats ? format : kFormats];
}

int32_t vstFormatListSize(int32_t outputChannels) {
    const int32_t count = clampOutputs(outputChannels);
    // The engine's list, except that 6 outputs stop before "Hexaphonic".
    return count == 6 ? 12 : static_cast<int32_t>(formatListSizeFor(count));
}

int32_t vstFormatAtPosition(int32_t outputChannels, int32_t position) {
    const int32_t size = vstFormatListSize(outputChannels);
    if (position < 0 || position >= size) {
        return -1;
    }
    if (size == 16 && position >= 14) {
        return static_cast<int32_t>(position == 14 ? kOutputFormat8chOct : kOutputFormat71Itu);
    }
    return position;
}

int32_t vstPositionOfFormat(int32_t outputChannels, int32_t format) {
    const int32_t size = vstFormatListSize(outputChannels);
    for (int32_t p = 0; p < size; ++p) {
        if (vstFormatAtPosition(outputChannels, p) == format) {
            return p;
        }
    }
    return -1;
}

} // namespace orbivox
