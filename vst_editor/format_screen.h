// What the editor shows per output format: the format menu's entries for each output channel count, the
// spread and LFE groups, and the frame of the loudspeaker-layout picture.
#pragma once

#include "speaker_layouts.h"

#include <cstdint>

namespace orbivox {

// Menu texts by position with eight outputs; position 2 reads "3-ch LCR" with three outputs.
inline constexpr const char* kFormatMenuEntries[kNumOutputFormats] = {
    "2-ch Mixdown", "2-ch Binaural", "3-ch ITU",   "4-ch ITU",   "Quadraphonic",  "5-ch ITU",
    "Pentaphonic",  "5-ch MPEG-B",   "5-ch film",  "5.1-ch ITU", "5.1-ch MPEG-B", "5.1-ch film",
    "Hexaphonic",   "6.1-ch ITU",    "Octaphonic", "7.1-ch ITU",
};
inline constexpr const char* kFormatMenuEntryLcr = "3-ch LCR";

// Entries offered for an output channel count (2 for any count outside 3..8).
inline constexpr int32_t formatMenuSizeFor(int32_t outputs) {
    switch (outputs) {
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 9;
    case 6:
        return 12;
    case 7:
        return 14;
    case 8:
        return 16;
    default:
        return 2;
    }
}

inline const char* formatMenuEntry(int32_t outputs, int32_t position) {
    if (position < 0 || position >= formatMenuSizeFor(outputs))
        return nullptr;
    return (position == 2 && outputs == 3) ? kFormatMenuEntryLcr : kFormatMenuEntries[position];
}

// The format of a menu position: the position itself, except that with eight outputs position 14 is
// Octaphonic (15) and position 15 is 7.1 ITU (14).
inline constexpr int32_t formatOfMenuPosition(int32_t outputs, int32_t position) {
    if (outputs == 8 && (position == 14 || position == 15))
        return 29 - position;
    return position;
}

// The menu position of a format, or -1 when the list for that output count does not hold it.
inline constexpr int32_t menuPositionOfFormat(int32_t outputs, int32_t format) {
    const int32_t size = formatMenuSizeFor(outputs);
    for (int32_t p = 0; p < size; ++p)
        if (formatOfMenuPosition(outputs, p) == format)
            return p;
    return -1;
}

struct FormatScreen {
    bool spread;        // spread knob, display and arc shown
    bool lfe;           // LFE gain, cutoff and DC blocker shown
    float pictureValue; // value of the layout picture; its frame is (int)(value x 10 + 0.5)
};

inline constexpr FormatScreen kFormatScreens[kNumOutputFormats] = {
    {true, false, 1.0f}, {false, false, 1.0f}, {true, false, 0.0f}, {true, false, 0.1f},
    {true, false, 0.9f}, {true, false, 0.2f},  {true, false, 0.8f}, {true, false, 0.2f},
    {true, false, 0.2f}, {true, true, 0.2f},   {true, true, 0.2f},  {true, true, 0.2f},
    {true, false, 0.6f}, {true, true, 0.3f},   {true, true, 0.4f},  {true, false, 0.7f},
};

inline constexpr int kLayoutPictureFrames = 11;
inline int layoutPictureFrame(float pictureValue) {
    return static_cast<int>(pictureValue * (kLayoutPictureFrames - 1) + 0.5f);
}

} // namespace orbivox
