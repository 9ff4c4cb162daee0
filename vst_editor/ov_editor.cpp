/*
 * Builds the plug-in window from a table of places and pictures and keeps its controls in step
 * with the effect's parameters. Opening first settles the output format in the effect, then
 * creates the controls from parameter values and hands them to the frame. From then on a user
 * change travels through valueChanged to the effect, and refresh reads the result back. A format
 * change also goes through formatSwitch, which shows or hides the spread and LFE groups. The two
 * shown flags are shared by these steps and must match what is on screen, because both refresh and
 * the show methods decide by them.
 */
#include "ov_editor.h"

#include "editor_layout.h"
#include "editor_pictures.h"
#include "format_menu.h"
#include "format_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orbivox {

namespace {

CRect placeOf(EditorControlSlot slot) {
    const EditorControlPlace& p = kEditorControls[slot];
    return CRect(p.left, p.top, p.right, p.bottom);
}
long tagOf(EditorControlSlot slot) {
    return kEditorControls[slot].tag;
}

// (int) of a product the effect hands back, kept inside a range where the conversion is defined.
int32_t truncated(double v) {
    // NaN needs its own test because clamp would pass it through, and converting it to an integer
    // is undefined. The cast drops the fraction towards zero, so 2.9 gives 2.
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -1.0e6, 1.0e6));
}

// The rate display shows twice the rate value.
constexpr float kRateDisplayScale = 2.0f;

// The position here is also the entry's index in the source menu. Opening never asks for more than
// these eight.
const char* const kSourceEntries[8] = {"Channel 1 (L/Mono)", "Channel 2 (R)", "Channel 3", "Channel 4",
                                       "Channel 5",          "Channel 6",     "Channel 7", "Channel 8"};

} // namespace

void angleToText(float value, char* text) {
    // The value is a fraction of a full turn, so 0.25 prints a quarter turn, rounded to whole
    // degrees.
    const float degrees = kVstFullTurnDegrees * value;
    std::snprintf(text, kParamDisplayTextSize, "%.0f deg", static_cast<double>(degrees));
}

// The background is loaded here and not in open, because its size fills rect, which a host may ask
// for before it opens the window. The bitmap then serves every later opening.
OVEditor::OVEditor(OrbivoxVST* effect_) : AEffGUIEditor(effect_) {
    const EditorPicture& bg = kEditorPictures[kPicBackground];
    backgroundBitmap = new CBitmap(bg.resourceId, bg.fileName);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(backgroundBitmap->getHeight());
    rect.right = static_cast<VstInt16>(backgroundBitmap->getWidth());
    outputChannelCount.store(truncated(static_cast<double>(v(kVstParamOutputCount)) * kVstReadBackScale));
    spreadShown = true;
    lfeShown = false;
    currentFormat = vst()->getOutputFormat();
}

OVEditor::~OVEditor() {
    close(); // a host that destroys the effect with the window open
    if (backgroundBitmap) {
        // Gives up the editor's own reference only after close has released the frame, since the
        // sliders' backdrop pointers hold no reference of their own.
        backgroundBitmap->forget();
        backgroundBitmap = nullptr;
    }
}

bool OVEditor::open(void* ptr) {
    if (frame)
        close(); // a second open without a close builds the screen anew
    AEffGUIEditor::open(ptr);
    OrbivoxVST* fx = vst();
    const int32_t outputs = getOutputChannelCount();
    const int32_t listSize = formatMenuSizeFor(outputs);

    // Re-apply the current format as a menu choice of it would, so opening keeps a format the list offers.
    const int32_t f = fx->getOutputFormat();
    // A negative position means that the list for this output count does not offer the format; the
    // format number itself is then sent.
    const int32_t position = menuPositionOfFormat(outputs, f);
    if (position >= 0) {
        // The menu position goes out first as it is and then scaled to 0..1, the same pair
        // valueChanged sends. In a list of five, position 2 is sent as 2.0 and then as 0.5.
        fx->setParameter(kVstParamOutputMode, static_cast<float>(position));
        fx->setParameter(kVstParamOutputMode,
                         static_cast<float>(position) / static_cast<float>(listSize - 1));
    } else {
        fx->setParameter(kVstParamOutputMode, static_cast<float>(f));
    }

    // The background's slot stays null because the constructor has already loaded that picture;
    // the loops here and at the end start after it.
    CBitmap* pic[kNumEditorPictures] = {};
    for (size_t i = kPicBackground + 1; i < kNumEditorPictures; ++i)
        pic[i] = new CBitmap(kEditorPictures[i].resourceId, kEditorPictures[i].fileName);
    auto frames = [](EditorPictureSlot s) { return static_cast<long>(kEditorPictures[s].frameCount); };
    auto frameHeight = [](EditorPictureSlot s) {
        return static_cast<CCoord>(kEditorPictures[s].frameHeight());
    };

    const CCoord width = backgroundBitmap->getWidth(), height = backgroundBitmap->getHeight();
    frame = new CFrame(CRect(0, 0, width, height), ptr, this);
    frame->setBackground(backgroundBitmap);

    gainSlider = new ZQVerticalSlider(placeOf(kCtlGainSlider), this, tagOf(kCtlGainSlider),
                                      pic[kPicGainSlider], pic[kPicSliderFillGain]);
    gainSlider->setOffsetHandle(CPoint(1, -1));
    // Must be set before the first draw, as the constructor does not receive it.
    gainSlider->backdrop = backgroundBitmap;
    gainSlider->setValue(v(kVstParamSrcGain));
    frame->addView(gainSlider);

    layoutPicture =
        new CMovieBitmap(placeOf(kCtlLayoutPicture), this, tagOf(kCtlLayoutPicture), frames(kPicFormats),
                         frameHeight(kPicFormats), pic[kPicFormats], CPoint(0, 0));
    // Read only after the parameter writes above, so the screen is built for the format the effect
    // really took.
    currentFormat = fx->getOutputFormat();
    // Guards the table index; a format outside the table leaves the picture at its initial value.
    if (currentFormat >= 0 && currentFormat < static_cast<int32_t>(kNumOutputFormats))
        layoutPicture->setValue(kFormatScreens[currentFormat].pictureValue);
    frame->addView(layoutPicture);
    const bool binaural = currentFormat == kOutputFormatBinaural;
    // At opening the LFE group follows the effect's own flag; later format changes take it from
    // kFormatScreens.
    const bool lfe = fx->hasLfe.load();

    masterGainSlider = new ZQVerticalSlider(placeOf(kCtlMasterGainSlider), this, tagOf(kCtlMasterGainSlider),
                                            pic[kPicGainSlider], pic[kPicSliderFill]);
    masterGainSlider->setOffsetHandle(CPoint(1, -1));
    masterGainSlider->backdrop = backgroundBitmap;
    masterGainSlider->setValue(v(kVstParamMasterGain));
    frame->addView(masterGainSlider);

    // Adding a view passes it to the frame, so the returned pointer is for access only and must
    // not be deleted.
    auto button = [&](EditorControlSlot slot, EditorPictureSlot picture, float value) {
        auto* b = new COnOffButton(placeOf(slot), this, tagOf(slot), pic[picture], 0);
        b->setValue(value);
        frame->addView(b);
        return b;
    };
    muteButton = button(kCtlMuteButton, kPicMuteButton, v(kVstParamSrcMute));
    soloButton = button(kCtlSoloButton, kPicSoloButton, v(kVstParamSrcSolo));
    syncButton = button(kCtlSyncButton, kPicSyncButton, v(kVstParamLfoSync));
    directionButton = button(kCtlDirectionButton, kPicDirectionButton, v(kVstParamLfoDirection));
    dcButton = button(kCtlDcButton, kPicDcButton, lfe ? v(kVstParamDcBlocker) : kHiddenControlValue);

    angleKnob =
        new CKnob2(placeOf(kCtlAngleKnob), this, tagOf(kCtlAngleKnob), pic[kPicKnobPointer],
                   pic[kPicSpreadDot], CPoint(0, 0), frames(kPicKnobPointer), frameHeight(kPicKnobPointer));
    // The knob covers a full turn, 2 pi, and starts a quarter turn, pi / 2, from the zero angle.
    angleKnob->setRangeAngle(6.2831855f);
    angleKnob->setStartAngle(1.5707964f);
    angleKnob->spreadValue = binaural ? 0.f : v(kVstParamSrcSpread);
    angleKnob->setValue(v(kVstParamSrcAngle));
    frame->addView(angleKnob);

    auto knob = [&](EditorControlSlot slot, EditorPictureSlot strip, float value) {
        auto* k = new CAnimKnob(placeOf(slot), this, tagOf(slot), frames(strip), frameHeight(strip),
                                pic[strip], CPoint(0, 0));
        k->setValue(value);
        frame->addView(k);
        return k;
    };
    auto display = [&](EditorControlSlot slot, EditorPictureSlot picture, float value) {
        // Displays get neither listener nor tag, so they never report a change and are only
        // written to.
        auto* d = new CParamDisplay(placeOf(slot), pic[picture], 0);
        d->setFont(kNormalFontSmall);
        d->setFontColor(kBlackCColor);
        d->setValue(value);
        frame->addView(d);
        return d;
    };
    const float hidden = kHiddenControlValue;
    lfeGainKnob = knob(kCtlLfeGainKnob, kPicSubKnob, lfe ? v(kVstParamLfeGain) : hidden);
    lfeGainDisplay = display(kCtlLfeGainDisplay, kPicBlueDialog, lfe ? v(kVstParamLfeGain) : hidden);
    cutoffKnob = knob(kCtlCutoffKnob, kPicSubKnob, lfe ? v(kVstParamFilterCutoff) : hidden);
    // The knob works on the raw parameter value, while the display needs the converted cutoff;
    // both must be updated together.
    cutoffDisplay =
        display(kCtlCutoffDisplay, kPicBlueDialog, lfe ? cutoffFromValue(v(kVstParamFilterCutoff)) : hidden);
    rateKnob = knob(kCtlRateKnob, kPicGrayKnob, v(kVstParamLfoRate));
    // A rate value of 0.5 is displayed as 1.
    rateDisplay = display(kCtlRateDisplay, kPicGrayDialog, kRateDisplayScale * v(kVstParamLfoRate));
    spreadKnob = knob(kCtlSpreadKnob, kPicGrayKnob, binaural ? hidden : v(kVstParamSrcSpread));
    spreadDisplay = display(kCtlSpreadDisplay, kPicGrayDialog,
                            binaural ? hidden : kVstFullTurnDegrees * v(kVstParamSrcSpread));

    sourceMenu = new COptionMenu(placeOf(kCtlSourceMenu), this, tagOf(kCtlSourceMenu), pic[kPicSourcePopup],
                                 pic[kPicSourcePopup], 0);
    int32_t inputs = fx->getInputChannelCount();
    // An unusable count falls back to the full list: 0 or 12 gives eight entries, 3 gives three.
    if (inputs < 1 || inputs > 8)
        inputs = 8;
    for (int32_t i = 0; i < inputs; ++i)
        sourceMenu->addEntry(kSourceEntries[i], i);
    // The menu's value is an entry index, so the parameter is scaled back up and truncated, the
    // reverse of the division in valueChanged.
    sourceMenu->setValue(
        static_cast<float>(truncated(static_cast<double>(v(kVstParamCurrentSrc)) * kVstReadBackScale)));
    frame->addView(sourceMenu);

    formatMenu = new COptionMenu(placeOf(kCtlFormatMenu), this, tagOf(kCtlFormatMenu), pic[kPicFormatPopup],
                                 pic[kPicFormatPopup], 0);
    rebuildFormatMenu();
    // Uses the count the menu was just filled for, not the one read at the top, because another
    // thread may have stored a new count in between. This is why the menu is rebuilt first.
    const int32_t shown = menuPositionOfFormat(formatMenuOutputs, currentFormat);
    formatMenu->setValue(static_cast<float>(shown >= 0 ? shown : currentFormat));
    frame->addView(formatMenu);

    angleDisplay = new CParamDisplay(placeOf(kCtlAngleDisplay), pic[kPicAngleDialog], k3DIn);
    angleDisplay->setFontColor(kBlackCColor);
    angleDisplay->setStringConvert(angleToText);
    angleDisplay->setValue(v(kVstParamSrcAngle));
    frame->addView(angleDisplay);

    // Records what was just built. With a wrong flag, showSpread or showLfe would return early and
    // leave the group in the wrong state.
    spreadShown = !binaural;
    lfeShown = lfe;

    // The controls hold their own references; each picture lives as long as the controls that show it.
    for (size_t i = kPicBackground + 1; i < kNumEditorPictures; ++i)
        pic[i]->forget();
    frame->redrawAll();
    return true;
}

// Releasing the frame also releases its views, so every control pointer is cleared with it.
// Without an open window this only clears pointers and calls the base class.
void OVEditor::close() {
    if (frame) {
        frame->forget();
        frame = nullptr;
    }
    gainSlider = masterGainSlider = nullptr;
    layoutPicture = nullptr;
    muteButton = soloButton = syncButton = directionButton = dcButton = nullptr;
    angleKnob = nullptr;
    lfeGainKnob = cutoffKnob = rateKnob = spreadKnob = nullptr;
    lfeGainDisplay = cutoffDisplay = rateDisplay = spreadDisplay = angleDisplay = nullptr;
    sourceMenu = formatMenu = nullptr;
    AEffGUIEditor::close();
}

void OVEditor::setOutputChannelCount(VstInt32 count) {
    // Relaxed order is enough because the number stands alone and publishes no other data. The
    // menu is not touched here, as this may run outside the UI thread.
    outputChannelCount.store(count, std::memory_order_relaxed);
}

// Does nothing while no menu exists. The count is read once and kept, so that size, entries and
// later position lookups all refer to the same list.
void OVEditor::rebuildFormatMenu() {
    if (!formatMenu)
        return;
    formatMenu->removeAllEntry();
    formatMenuOutputs = getOutputChannelCount();
    formatMenuSize = formatMenuSizeFor(formatMenuOutputs);
    for (int32_t i = 0; i < formatMenuSize; ++i)
        formatMenu->addEntry(formatMenuEntry(formatMenuOutputs, i), i);
}

void OVEditor::valueChanged(CDrawContext*, CControl* control) {
    if (!control || !frame)
        return;
    OrbivoxVST* fx = vst();
    const long tag = control->getTag();
    const float value = control->getValue();
    // Handled before the general range because the menu delivers an entry index, which must be
    // divided down to a parameter value.
    if (tag == kVstParamCurrentSrc) {
        fx->setParameter(kVstParamCurrentSrc,
                         static_cast<float>(value / static_cast<double>(kVstSourceSteps)));
        refresh();
    } else if (tag >= 0 && tag <= kVstParamOutputMode) {
        // Relies on control tags being parameter indexes.
        fx->setParameter(static_cast<VstInt32>(tag), value);
        refresh();
        // With a single entry the divisor below would be zero, so a list shorter than two skips
        // the scaled write and the format switch.
        if (tag == kVstParamOutputMode && formatMenuSize >= 2) {
            fx->setParameter(kVstParamOutputMode, value / static_cast<float>(formatMenuSize - 1));
            // The format is read back because the effect decides which one applies, and
            // formatSwitch works from this field.
            currentFormat = fx->getOutputFormat();
            formatSwitch();
            // A menu left from before an arrangement change can name a format the effect did not take; it
            // then shows the format the effect is on.
            const int32_t actual = menuPositionOfFormat(formatMenuOutputs, currentFormat);
            if (control == formatMenu && actual >= 0 && actual != formatMenu->getCurrent())
                formatMenu->setValue(static_cast<float>(actual));
        }
    }
    control->setDirty(true);
}

// Needs an open screen, since it uses the controls without null checks. Master gain, both menus
// and the layout picture are not re-read here.
void OVEditor::refresh() {
    gainSlider->setValue(v(kVstParamSrcGain));
    muteButton->setValue(v(kVstParamSrcMute));
    soloButton->setValue(v(kVstParamSrcSolo));
    syncButton->setValue(v(kVstParamLfoSync));
    directionButton->setValue(v(kVstParamLfoDirection));
    angleKnob->setValue(v(kVstParamSrcAngle));
    angleDisplay->setValue(v(kVstParamSrcAngle));
    rateKnob->setValue(v(kVstParamLfoRate));
    rateDisplay->setValue(kRateDisplayScale * v(kVstParamLfoRate));
    // A hidden group is skipped, otherwise its hidden marker would be overwritten and the controls
    // would reappear.
    if (spreadShown) {
        const float spread = v(kVstParamSrcSpread);
        spreadKnob->setValue(spread);
        spreadDisplay->setValue(kVstFullTurnDegrees * spread);
        angleKnob->spreadValue = spread;
        // spreadValue is a plain field, so writing it does not request a redraw; the knob must be
        // marked by hand.
        angleKnob->setDirty(true);
    }
    if (lfeShown) {
        lfeGainKnob->setValue(v(kVstParamLfeGain));
        lfeGainDisplay->setValue(v(kVstParamLfeGain));
        dcButton->setValue(v(kVstParamDcBlocker));
        cutoffDisplay->setValue(cutoffFromValue(v(kVstParamFilterCutoff)));
        cutoffKnob->setValue(v(kVstParamFilterCutoff));
    }
}

// Acts only on a change of state. Hiding also sets the angle knob's spread to zero, so that no arc
// remains.
void OVEditor::showSpread(bool show) {
    if (show == spreadShown)
        return;
    spreadShown = show;
    const float spread = show ? v(kVstParamSrcSpread) : 0.f;
    spreadKnob->setValue(show ? spread : kHiddenControlValue);
    angleKnob->spreadValue = spread;
    angleKnob->setDirty(true);
    spreadDisplay->setValue(show ? kVstFullTurnDegrees * spread : kHiddenControlValue);
}

// On showing, values are read afresh from the effect, because refresh left these controls alone
// while they were hidden.
void OVEditor::showLfe(bool show) {
    if (show == lfeShown)
        return;
    lfeShown = show;
    if (!show) {
        for (CControl* c : {static_cast<CControl*>(lfeGainDisplay), static_cast<CControl*>(lfeGainKnob),
                            static_cast<CControl*>(cutoffDisplay), static_cast<CControl*>(cutoffKnob),
                            static_cast<CControl*>(dcButton)})
            c->setValue(kHiddenControlValue);
        return;
    }
    lfeGainDisplay->setValue(v(kVstParamLfeGain));
    lfeGainKnob->setValue(v(kVstParamLfeGain));
    cutoffDisplay->setValue(cutoffFromValue(v(kVstParamFilterCutoff)));
    cutoffKnob->setValue(v(kVstParamFilterCutoff));
    dcButton->setValue(v(kVstParamDcBlocker));
}

// Expects currentFormat to be up to date. An unknown format leaves the screen as it was.
void OVEditor::formatSwitch() {
    if (currentFormat < 0 || currentFormat >= static_cast<int32_t>(kNumOutputFormats))
        return;
    const FormatScreen& screen = kFormatScreens[currentFormat];
    // The stereo mixdown is fixed here to spread without LFE, whatever its table row says; only
    // the picture value still comes from the row.
    if (currentFormat == kOutputFormatStereoMixdown) {
        showLfe(false);
        showSpread(true);
    } else {
        showSpread(screen.spread);
        showLfe(screen.lfe);
    }
    // A value of 0.9 gives 0.9 x 10 + 0.5 = 9.5 and so frame 9; formats with equal values share a
    // picture.
    layoutPicture->setValue(screen.pictureValue);
}

// The effect's constructor creates its editor through this hook when the editor is linked in.
OutputChannelCountListener* createOrbivoxEditor(OrbivoxVST* effect) {
    // The caller receives only the listener interface, through which it reports new output channel
    // counts.
    return new OVEditor(effect);
}

} // namespace orbivox
