// OVEditor: the VST effect's editor. It builds the screen from the editor's pictures, writes every control
// change to the effect's parameters and then sets every control again from the effect, fills the format
// menu for the host's output channel count, and hides the spread and LFE groups where the format has no use
// for them (their controls then hold kHiddenControlValue).
#pragma once

#include "aeffguieditor.h"
#include "c_knob2.h"
#include "orbivox_vst.h"
#include "vstcontrols.h"
#include "zq_vertical_slider.h"

#include <atomic>
#include <cstdint>

namespace orbivox {

class OVEditor : public AEffGUIEditor, public CControlListener, public OutputChannelCountListener {
public:
    // Called once, by the effect's constructor, as its last step; attaches itself to the effect.
    explicit OVEditor(OrbivoxVST* effect);
    ~OVEditor() override;

    // UI thread: the host opens and closes the window (effEditOpen, effEditClose).
    bool open(void* ptr) override;
    void close() override;

    // UI thread: a control was changed by the user.
    void valueChanged(CDrawContext* context, CControl* control) override;
    virtual void rebuildFormatMenu();
    // Any thread: the output channel count the host's arrangement set; read at the next opening.
    void setOutputChannelCount(VstInt32 count) override;

    int32_t getOutputChannelCount() const { return outputChannelCount.load(std::memory_order_relaxed); }
    int32_t getFormatMenuSize() const { return formatMenuSize; }
    int32_t getCurrentFormat() const { return currentFormat; }
    bool isSpreadShown() const { return spreadShown; }
    bool isLfeShown() const { return lfeShown; }
    CBitmap* getBackgroundBitmap() const { return backgroundBitmap; }

    // The screen's controls; the frame owns them. Valid between open and close, null otherwise.
    ZQVerticalSlider* gainSlider = nullptr;
    CMovieBitmap* layoutPicture = nullptr;
    ZQVerticalSlider* masterGainSlider = nullptr;
    COnOffButton* muteButton = nullptr;
    COnOffButton* soloButton = nullptr;
    COnOffButton* syncButton = nullptr;
    COnOffButton* directionButton = nullptr;
    COnOffButton* dcButton = nullptr;
    CKnob2* angleKnob = nullptr;
    CAnimKnob* lfeGainKnob = nullptr;
    CParamDisplay* lfeGainDisplay = nullptr;
    CAnimKnob* cutoffKnob = nullptr;
    CParamDisplay* cutoffDisplay = nullptr;
    CAnimKnob* rateKnob = nullptr;
    CParamDisplay* rateDisplay = nullptr;
    CAnimKnob* spreadKnob = nullptr;
    CParamDisplay* spreadDisplay = nullptr;
    COptionMenu* sourceMenu = nullptr;
    COptionMenu* formatMenu = nullptr;
    CParamDisplay* angleDisplay = nullptr;

private:
    OrbivoxVST* vst() const { return static_cast<OrbivoxVST*>(effect); }
    float v(VstInt32 index) const { return vst()->getParameter(index); }
    void refresh();
    void formatSwitch();
    void showSpread(bool show);
    void showLfe(bool show);

    CBitmap* backgroundBitmap = nullptr;
    std::atomic<int32_t> outputChannelCount{0};
    int32_t formatMenuSize = 0;
    int32_t formatMenuOutputs = 0; // the output count whose list the menu holds
    int32_t currentFormat = 0;
    bool spreadShown = true;
    bool lfeShown = false;
};

// The angle display's text: "%.0f deg" of a full turn times value.
void angleToText(float value, char* text);

} // namespace orbivox
