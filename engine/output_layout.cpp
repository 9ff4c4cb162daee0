#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox {

// Any thread that may change settings (never while a block renders on another thread without the
// effect's hand-over).
void SpatialEngine::loadLayout(uint32_t format) {
    isStereoMixdown = false;
    hasLfe = false;
    // A value beyond the table loads the Stereo Mixdown layout; outputFormat keeps the value.
    const uint32_t source = format < kNumOutputFormats ? format : kOutputFormatStereoMixdown;
    const SpeakerLayout& layout = kSpeakerLayouts[source];
    numSpeakers = layout.numSpeakers;
    for (uint32_t c = 0; c < layout.numSpeakers; ++c) {
        speakerAngle[c] = speakerAngleRadians(layout.angleDegrees[c]);
    }
    const uint32_t routed = layout.numSpeakers + (layout.hasLfe ? 1u : 0u);
    for (uint32_t k = 0; k < routed; ++k) {
        channelMap[k] = layout.channelMap[k];
    }
    hasLfe = layout.hasLfe;
    if (source == kOutputFormatStereoMixdown || source == kOutputFormatBinaural) {
        rightOutputIndex = 1;
    }
    isStereoMixdown = source == kOutputFormatStereoMixdown;
    prevOutputFormat = static_cast<int32_t>(format);
    doVBAP();
    calcMixdown();
    doSpreading();
}

} // namespace orbivox
