// What the editor shows per output format: the spread and LFE groups and the frame of the loudspeaker-layout
// picture.
#pragma once

#include "speaker_layouts.h"

#include <cstdint>

namespace orbivox {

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
