// The sixteen output formats: display names, channel counts and speaker layouts.
// This table is the single source of truth for every part of the system that lists formats.
#pragma once

#include <cstdint>

namespace orbivox {

enum OutputFormat : uint32_t {
    kOutputFormatStereoMixdown = 0,
    kOutputFormatBinaural = 1,
    kOutputFormat3chItu = 2,
    kOutputFormat4chItu = 3,
    kOutputFormat4chQuad = 4,
    kOutputFormat5chItu = 5,
    kOutputFormat5chPent = 6,
    kOutputFormat5chDts = 7,
    kOutputFormat5chFilm = 8,
    kOutputFormat51Itu = 9,
    kOutputFormat51Dts = 10,
    kOutputFormat51Film = 11,
    kOutputFormat6chHex = 12,
    kOutputFormat61Itu = 13,
    kOutputFormat71Itu = 14,
    kOutputFormat8chOct = 15,
};

constexpr uint32_t kNumOutputFormats = 16;

enum class RenderFamily { StereoMixdown, Binaural, Loudspeakers, LoudspeakersWithLfe };

struct SpeakerLayout {
    uint32_t numSpeakers;  // loudspeakers, LFE excluded
    int angleDegrees[8];   // loudspeaker angles, ascending, counter-clockwise from the front
    bool hasLfe;           // internal channel numSpeakers is an LFE bus with an output
    int32_t channelMap[8]; // per output buffer, the internal channel that feeds it
    uint32_t channels;     // output channels the format uses
    RenderFamily family;
};

// Audio Unit display names, in value order ("6.1-ch AES/ITU " keeps its trailing blank).
inline constexpr const char* outputModeStrings[kNumOutputFormats] = {
    "Stereo Mixdown", "Binaural",        "3-ch AES/ITU",   "4-ch AES/ITU",   "4-ch Quad",  "5-ch AES/ITU",
    "5-ch Pent",      "5-ch DTS",        "5-ch Film",      "5.1-ch AES/ITU", "5.1-ch DTS", "5.1-ch Film",
    "6-ch Hex",       "6.1-ch AES/ITU ", "7.1-ch AES/ITU", "8-ch Oct",
};

using RF = RenderFamily;
inline constexpr SpeakerLayout kSpeakerLayouts[kNumOutputFormats] = {
    {2, {35, 325}, false, {0, 1}, 2, RF::StereoMixdown},
    {2, {35, 325}, false, {0, 1}, 2, RF::Binaural},
    {3, {0, 35, 325}, false, {1, 2, 0}, 3, RF::Loudspeakers},
    {4, {0, 35, 180, 325}, false, {1, 3, 0, 2}, 4, RF::Loudspeakers},
    {4, {45, 135, 225, 315}, false, {0, 3, 1, 2}, 4, RF::Loudspeakers},
    {5, {0, 30, 110, 250, 330}, false, {1, 4, 0, 2, 3}, 5, RF::Loudspeakers},
    {5, {0, 72, 144, 216, 288}, false, {1, 4, 2, 3, 0}, 5, RF::Loudspeakers},
    {5, {0, 30, 110, 250, 330}, false, {1, 4, 2, 3, 0}, 5, RF::Loudspeakers},
    {5, {0, 30, 110, 250, 330}, false, {1, 0, 4, 2, 3}, 5, RF::Loudspeakers},
    {5, {0, 30, 110, 250, 330}, true, {1, 4, 0, 5, 2, 3}, 6, RF::LoudspeakersWithLfe},
    {5, {0, 30, 110, 250, 330}, true, {1, 4, 2, 3, 0, 5}, 6, RF::LoudspeakersWithLfe},
    {5, {0, 30, 110, 250, 330}, true, {1, 0, 4, 2, 3, 5}, 6, RF::LoudspeakersWithLfe},
    {6, {0, 60, 120, 180, 240, 300}, false, {1, 5, 2, 4, 0, 3}, 6, RF::Loudspeakers},
    {6, {0, 30, 110, 180, 250, 330}, true, {1, 5, 0, 6, 2, 4, 3}, 7, RF::LoudspeakersWithLfe},
    {7, {0, 30, 100, 140, 220, 260, 330}, true, {1, 6, 0, 7, 2, 5, 3, 4}, 8, RF::LoudspeakersWithLfe},
    {8, {0, 45, 90, 135, 180, 225, 270, 315}, false, {1, 7, 3, 5, 0, 4, 2, 6}, 8, RF::Loudspeakers},
};

// The float nearest to degrees x pi / 180, the product taken in double precision.
inline float speakerAngleRadians(int degrees) {
    return static_cast<float>(degrees * 3.141592653589793 / 180.0);
}

// Number of formats offered for an output channel count: the first N formats are those whose
// channel count does not exceed it (2 for any count outside 3..8).
inline constexpr uint32_t formatListSizeFor(int32_t outputChannels) {
    switch (outputChannels) {
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 9;
    case 6:
        return 13;
    case 7:
        return 14;
    case 8:
        return 16;
    default:
        return 2;
    }
}

} // namespace orbivox
