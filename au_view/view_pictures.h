// The editor screen's pictures and the format-to-layer table: one list that the view builds its
// screen from and the picture generator draws.
#pragma once

#include <cstdint>

namespace orbivox {

enum class PictureKind : uint8_t { Plain, FilmStrip, Cropping, Spin, MultiSpin };

struct PictureSpec {
    const char* file;
    PictureKind kind;
    int32_t width; // pixel size of the file (of one frame for the strips)
    int32_t height;
    int32_t frames; // film strips and multi-frame spins; 1 otherwise
    // Spin pictures: start and end in turns. Cropping picture: offsets, direction and style.
    float start;
    float end;
    int32_t xOffset;
    int32_t yOffset;
    int32_t direction;
    int32_t style;
};

using PK = PictureKind;
// In the order the view registers them with the control kit.
inline constexpr PictureSpec kViewPictures[] = {
    {"background.png", PK::Plain, 672, 440, 1, 0, 0, 0, 0, 0, 0},
    {"stereo.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"ch3.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"ch4.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"quad.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"ch5.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"pent.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"ch6.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"hex.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"ch7.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"oct.png", PK::Plain, 237, 237, 1, 0, 0, 0, 0, 0, 0},
    {"subPaneBG.png", PK::Plain, 243, 194, 1, 0, 0, 0, 0, 0, 0},
    {"spreadPaneBG.png", PK::Plain, 68, 102, 1, 0, 0, 0, 0, 0, 0},
    {"mastergainLayers3.png", PK::FilmStrip, 28, 212, 102, 0, 0, 0, 0, 0, 0},
    {"gainknob.png", PK::Cropping, 26, 240, 1, 0, 0, 0, -80, 2, 1},
    {"gain_bg.png", PK::Plain, 28, 173, 1, 0, 0, 0, 0, 0, 0},
    {"muteOff.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"muteOn.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"soloOff.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"soloOn.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"syncOrClockwiseOff.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"syncOrClockwiseOn.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"dcOff.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"dcOn.png", PK::Plain, 26, 26, 1, 0, 0, 0, 0, 0, 0},
    {"angle_bg.png", PK::Plain, 168, 168, 1, 0, 0, 0, 0, 0, 0},
    {"angleSpread.png", PK::MultiSpin, 168, 168, 37, 0.0f, 1.0f, 0, 0, 0, 0},
    {"mask2.png", PK::Plain, 168, 168, 1, 0, 0, 0, 0, 0, 0},
    {"angle_dialog.png", PK::Plain, 71, 21, 1, 0, 0, 0, 0, 0, 0},
    {"knob_pointer.png", PK::Spin, 62, 61, 1, -0.375f, 0.375f, 0, 0, 0, 0},
    {"gray_knob.png", PK::Plain, 62, 61, 1, 0, 0, 0, 0, 0, 0},
    {"gray_dialog.png", PK::Plain, 71, 21, 1, 0, 0, 0, 0, 0, 0},
    {"sub_knob.png", PK::Plain, 62, 61, 1, 0, 0, 0, 0, 0, 0},
    {"blue_dialog.png", PK::Plain, 71, 21, 1, 0, 0, 0, 0, 0, 0},
    {"sourcePopup.png", PK::Plain, 325, 27, 1, 0, 0, 0, 0, 0, 0},
    {"formatPopup.png", PK::Plain, 288, 37, 1, 0, 0, 0, 0, 0, 0},
};

inline constexpr int kNumViewPictures = sizeof(kViewPictures) / sizeof(kViewPictures[0]);
static_assert(kNumViewPictures == 35);

// Index of each picture in kViewPictures.
enum ViewPicture : int {
    kPicBackground,
    kPicStereo,
    kPicCh3,
    kPicCh4,
    kPicQuad,
    kPicCh5,
    kPicPent,
    kPicCh6,
    kPicHex,
    kPicCh7,
    kPicOct,
    kPicSubPaneBg,
    kPicSpreadPaneBg,
    kPicMasterGainHandle,
    kPicGainKnob,
    kPicGainBg,
    kPicMuteOff,
    kPicMuteOn,
    kPicSoloOff,
    kPicSoloOn,
    kPicSyncOff,
    kPicSyncOn,
    kPicDcOff,
    kPicDcOn,
    kPicAngleBg,
    kPicAngleSpread,
    kPicMask,
    kPicAngleDialog,
    kPicKnobPointer,
    kPicGrayKnob,
    kPicGrayDialog,
    kPicSubKnob,
    kPicBlueDialog,
    kPicSourcePopup,
    kPicFormatPopup,
};
static_assert(kPicFormatPopup + 1 == kNumViewPictures);

// speakerPane layer n shows picture kPicStereo + n.
inline constexpr int kNumSpeakerLayers = 10;

// Per Output Format value: the layers of speakerPane, lfePane and spreadPane.
inline constexpr uint32_t formatLayerTable[16][3] = {
    {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {4, 0, 0},
    {4, 0, 0}, {4, 1, 0}, {4, 1, 0}, {4, 1, 0}, {7, 0, 0}, {6, 1, 0}, {8, 1, 0}, {9, 0, 0},
};

} // namespace orbivox
