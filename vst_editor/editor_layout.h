// The editor screen's controls: their tags (VST parameter indices) and rectangles, in the order the editor
// creates them (later ones draw over earlier ones).
#pragma once

#include "vst_parameters.h"

#include <cstddef>

namespace orbivox {

enum EditorControlSlot : size_t {
    kCtlGainSlider,
    kCtlLayoutPicture,
    kCtlMasterGainSlider,
    kCtlMuteButton,
    kCtlSoloButton,
    kCtlSyncButton,
    kCtlDirectionButton,
    kCtlDcButton,
    kCtlAngleKnob,
    kCtlLfeGainKnob,
    kCtlLfeGainDisplay,
    kCtlCutoffKnob,
    kCtlCutoffDisplay,
    kCtlRateKnob,
    kCtlRateDisplay,
    kCtlSpreadKnob,
    kCtlSpreadDisplay,
    kCtlSourceMenu,
    kCtlFormatMenu,
    kCtlAngleDisplay,
    kNumEditorControls,
};

inline constexpr long kNoTag = -1; // the text displays carry no tag and no listener

struct EditorControlPlace {
    long tag;
    int left, top, right, bottom;
};

inline constexpr EditorControlPlace kEditorControls[kNumEditorControls] = {
    {kVstParamSrcGain, 285, 38, 313, 193},
    {kVstParamOutputMode, 24, 38, 261, 275},
    {kVstParamMasterGain, 618, 174, 649, 385},
    {kVstParamSrcMute, 268, 218, 294, 244},
    {kVstParamSrcSolo, 268, 247, 294, 273},
    {kVstParamLfoSync, 233, 341, 259, 367},
    {kVstParamLfoDirection, 233, 376, 259, 402},
    {kVstParamDcBlocker, 448, 356, 472, 382},
    {kVstParamSrcAngle, 57, 72, 225, 240},
    {kVstParamLfeGain, 504, 272, 566, 333},
    {kNoTag, 500, 249, 571, 270},
    {kVstParamFilterCutoff, 405, 272, 467, 333},
    {kNoTag, 402, 249, 473, 270},
    {kVstParamLfoRate, 167, 340, 229, 401},
    {kNoTag, 164, 319, 235, 340},
    {kVstParamSrcSpread, 55, 340, 117, 401},
    {kNoTag, 50, 319, 121, 340},
    {kVstParamCurrentSrc, 15, 286, 340, 313},
    {kVstParamOutputMode, 366, 120, 654, 157},
    {kNoTag, 180, 16, 251, 37},
};

} // namespace orbivox
