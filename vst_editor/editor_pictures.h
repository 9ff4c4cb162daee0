// The editor's pictures: resource number, file name and size, in the order the editor loads them.
// The picture generator draws exactly these; the editor reads the names, numbers and frame layouts.
#pragma once

#include <cstddef>

namespace orbivox {

struct EditorPicture {
    long resourceId;
    const char* fileName;
    int width;
    int height;     // of the whole file
    int frameCount; // frames stacked vertically (2 for buttons: off above on; 1 for single pictures)
    int frameHeight() const { return height / frameCount; }
};

enum EditorPictureSlot : size_t {
    kPicBackground,
    kPicAngleDialog,
    kPicBlueDialog,
    kPicDcButton,
    kPicFormatPopup,
    kPicSliderFillGain,
    kPicGainSlider,
    kPicSliderFill,
    kPicGrayDialog,
    kPicGrayKnob,
    kPicMuteButton,
    kPicSoloButton,
    kPicSourcePopup,
    kPicSubKnob,
    kPicSyncButton,
    kPicDirectionButton, // a second, separate load of the sync picture
    kPicKnobPointer,
    kPicFormats,
    kPicSpreadDot,
    kNumEditorPictures,
};

inline constexpr EditorPicture kEditorPictures[kNumEditorPictures] = {
    {128, "background.png", 672, 420, 1},
    {129, "angle_dialog.bmp", 71, 21, 1},
    {130, "blue_dialog.bmp", 71, 21, 1},
    {140, "dcButton.bmp", 24, 52, 2},
    {131, "formatPopup.bmp", 288, 37, 1},
    {146, "slider_fill_gain.bmp", 28, 155, 1},
    {132, "gain_slider.png", 26, 14, 1},
    {144, "slider_fill.bmp", 31, 211, 1},
    {133, "gray_dialog.bmp", 71, 21, 1},
    {134, "gray_knob_bg_45_315.bmp", 61, 136 * 61, 136},
    {137, "muteButton.bmp", 26, 52, 2},
    {138, "soloButton.bmp", 26, 52, 2},
    {135, "sourcePopup.bmp", 325, 27, 1},
    {136, "sub_knob_45_315.bmp", 61, 136 * 61, 136},
    {139, "syncOrClockwiseButton.bmp", 26, 52, 2},
    {139, "syncOrClockwiseButton.bmp", 26, 52, 2},
    {141, "knob_pointer_large.png", 168, 72 * 168, 72},
    {143, "formats2.png", 237, 11 * 237, 11},
    {142, "spread_dot2.png", 10, 10, 1},
};

} // namespace orbivox
