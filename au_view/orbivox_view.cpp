/*
 * Builds the effect's editor and exports the component entry that creates it. Opening the
 * component constructs the view and stores it with the instance; other requests go to the base
 * class dispatcher together with that stored pointer. CreateUI registers the resource folder,
 * loads the pictures, and then places controls bound to the effect's parameters in a main pane and
 * three layered panes. A follower, created last, ties the layers of those panes to the format
 * popup, and the destructor releases it before the manager.
 */
#include "orbivox_view.h"

#include "caugui_knob_angle.h"
#include "caugui_knob_int.h"
#include "format_popup.h"
#include "orbivox_parameters.h"
#include "view_pictures.h"

#include <cmath>
#include <cstdlib>
#include <new>

using namespace orbivox;

namespace {

// Where the bundle's resources are: the folder the build draws the pictures into, unless the host
// names another one.
void registerBundleResources() {
    const char* folder = std::getenv("ORBIVOX_AU_RESOURCES");
    RegisterBundleResourceFolder(kOrbivoxBundleIdentifier,
                                 folder != nullptr ? folder : ORBIVOX_AU_RESOURCE_DIR);
    CAUGuiGraphic::setBundleIdentifier(kOrbivoxBundleIdentifier);
}

// Chooses the picture class from the table row's kind. The plain kind leaves the switch and shares
// the return at the end, which also catches a kind without a case. The caller receives a new
// object and hands it to the manager.
CAUGuiGraphic* makePicture(const PictureSpec& spec) {
    switch (spec.kind) {
    case PictureKind::FilmStrip:
        return new CAUGuiGraphic(spec.file, spec.frames, 0);
    case PictureKind::Cropping:
        return new CAUGuiCroppingImage(spec.file, spec.xOffset, spec.yOffset, spec.direction, spec.style);
    case PictureKind::Spin:
        return new CAUGuiSpinImage(spec.file, spec.start, spec.end, spec.xOffset, spec.yOffset, false);
    case PictureKind::MultiSpin:
        return new CAUGuiMultiSpin(spec.file, spec.start, spec.end, spec.xOffset, spec.yOffset, spec.frames,
                                   0);
    case PictureKind::Plain:
        break;
    }
    return new CAUGuiGraphic(spec.file);
}

} // namespace

OrbivoxView::OrbivoxView(ComponentInstance instance) : AUCarbonViewBase(instance, 0.1f) {}

OrbivoxView::~OrbivoxView() {
    // The follower has a handler on the popup's control and pointers to the panes, so it has to go
    // while the manager they were built with still exists.
    formatFollower.reset();
    delete guiMan;
    guiMan = nullptr;
}

// The order of the steps matters: resources before pictures, pictures before the controls that
// show them, and the panes and popup before the follower that links them. The offsets lose their
// fraction here and are used for the manager's origin and again for the final size.
OSStatus OrbivoxView::CreateUI(Float32 xOffset, Float32 yOffset) {
    const SInt32 x = static_cast<SInt32>(xOffset);
    const SInt32 y = static_cast<SInt32>(yOffset);
    AudioUnit unit = GetEditAudioUnit();
    // The effect's parameters are addressed in global scope, element 0, so controls made from the
    // same identifier edit the same value.
    auto param = [unit](AudioUnitParameterID id) {
        return CAAUParameter(unit, id, kAudioUnitScope_Global, 0);
    };
    CAAUParameter channelGain = param(kParamChannelGain), sourceSelection = param(kParamSourceSelection),
                  mute = param(kParamMute), solo = param(kParamSolo), sourceAngle = param(kParamSourceAngle),
                  spreadAmount = param(kParamSpreadAmount), lfoRate = param(kParamLfoRate),
                  tempoSync = param(kParamTempoSync), clockwise = param(kParamClockwiseSpin),
                  masterGain = param(kParamMasterGain), lfeCutoff = param(kParamLfeCutoff),
                  lfeGain = param(kParamLfeGain), blockDc = param(kParamBlockDc),
                  outputFormat = param(kParamOutputFormat), nonParam = param(kParamNonParam);

    // The pictures below are created from bare file names, so the folder and bundle identifier
    // have to be in place first.
    registerBundleResources();
    guiMan = new CAUGuiMan(this, x, y);
    guiMan->initialize();

    // Indexed by position in kViewPictures, so the kPic constants must follow the order of that
    // table.
    CAUGuiGraphic* pic[kNumViewPictures];
    for (int i = 0; i < kNumViewPictures; ++i) {
        pic[i] = makePicture(kViewPictures[i]);
        guiMan->addImage(pic[i]);
    }

    // The background picture sets the size of the main pane and, at the end, of the whole view, so
    // it must have loaded by now.
    const SInt32 width = static_cast<SInt32>(CGImageGetWidth(pic[kPicBackground]->getImage()));
    const SInt32 height = static_cast<SInt32>(CGImageGetHeight(pic[kPicBackground]->getImage()));
    eRect where(0, 0, width, height);
    auto* mainPane = new CAUGuiPane(guiMan, &where, pic[kPicBackground]);
    guiMan->addCtrl(mainPane);

    // A value display or popup with its inner rectangle moved in by `inset` on every side.
    auto display = [&](CAAUParameter& parameter, eRect r, CAUGuiResolution resolution, int picture,
                       SInt32 inset) {
        auto* made = new CAUGuiDisplay(guiMan, parameter, &r, resolution, nullptr, nullptr, pic[picture]);
        // With an inset of 5, a 71 by 21 display keeps an inner rectangle of 61 by 11.
        made->shrinkForeBounds(inset, inset, inset, inset);
        return made;
    };

    // 1, 2: the channel-gain and master-gain sliders.
    where.set(285, 27, 28, 173);
    auto* gainSlider =
        new CAUGuiSlider(guiMan, channelGain, &where, 0, 100, pic[kPicGainKnob], pic[kPicGainBg]);
    gainSlider->shrinkForeBounds(1, 9, 1, 10);
    mainPane->addCtrl(gainSlider);
    where.set(619, 174, 28, 212);
    // The slider gets no background picture of its own, unlike the channel gain.
    mainPane->addCtrl(
        new CAUGuiSlider(guiMan, masterGain, &where, 0, 100, pic[kPicMasterGainHandle], nullptr));

    // 3 to 6: the source's toggles.
    where.set(268, 214, 26, 26);
    mainPane->addCtrl(
        new CAUGuiButton(guiMan, mute, &where, pic[kPicMuteOff], pic[kPicMuteOn], kOnOffButton));
    where.set(268, 243, 26, 26);
    mainPane->addCtrl(
        new CAUGuiButton(guiMan, solo, &where, pic[kPicSoloOff], pic[kPicSoloOn], kOnOffButton));
    where.set(233, 342, 26, 26);
    mainPane->addCtrl(
        new CAUGuiButton(guiMan, tempoSync, &where, pic[kPicSyncOff], pic[kPicSyncOn], kOnOffButton));
    where.set(233, 377, 26, 26);
    // Shares its two pictures with the tempo button above; only the parameter differs.
    mainPane->addCtrl(
        new CAUGuiButton(guiMan, clockwise, &where, pic[kPicSyncOff], pic[kPicSyncOn], kOnOffButton));

    // 7, 8: LFO rate knob and display.
    where.set(167, 340, 62, 61);
    // The knob and the display after it are bound to the same parameter, one to turn it and one to
    // show it. The pointer picture is reused by the other knobs of the editor.
    mainPane->addCtrl(new CAUGuiKnob(guiMan, lfoRate, &where, 100, pic[kPicKnobPointer], pic[kPicGrayKnob]));
    mainPane->addCtrl(display(lfoRate, eRect(164, 319, 71, 21), 100, kPicGrayDialog, 5));

    // 9: the source popup.
    mainPane->addCtrl(display(sourceSelection, eRect(15, 284, 325, 27), 1, kPicSourcePopup, 8));

    // 10 to 20: the LFE pane, live controls on layer 1 and their look-alikes on layer 0.
    where.set(363, 201, 243, 194);
    auto* lfePane = new CAUGuiLayeredPane(guiMan, &where, pic[kPicSubPaneBg]);
    mainPane->addCtrl(lfePane);
    // The constructor's picture serves layer 0; layer 1 gets the same one, so only the controls
    // change when the pane switches.
    lfePane->addBackground(pic[kPicSubPaneBg], 1);
    where.set(87, 151, 26, 26);
    lfePane->addCtrl(new CAUGuiButton(guiMan, blockDc, &where, pic[kPicDcOff], pic[kPicDcOn], kOnOffButton),
                     1);
    where.set(87, 151, 26, 26);
    // Both states use the off picture, so the look-alike cannot appear switched on. It is bound to
    // the Non-Param parameter, whose minimum and maximum are both -1, and so stands in the place
    // of the live button without touching the DC setting.
    lfePane->addCtrl(new CAUGuiButton(guiMan, nonParam, &where, pic[kPicDcOff], pic[kPicDcOff], kOnOffButton),
                     0);
    where.set(41, 67, 62, 61);
    lfePane->addCtrl(new CAUGuiKnobInt(guiMan, lfeCutoff, &where, 1, pic[kPicKnobPointer], pic[kPicSubKnob]),
                     1);
    where.set(41, 67, 62, 61);
    // Same rectangle and pictures as the live knob, but on a parameter without range, for which
    // the knob draws no pointer.
    lfePane->addCtrl(new CAUGuiKnobInt(guiMan, nonParam, &where, 1, pic[kPicKnobPointer], pic[kPicSubKnob]),
                     0);
    // A value display at resolution 100 with the inner rectangle 5, 5, 5, 5, on one layer of a pane.
    auto addDisplay = [&](CAUGuiLayeredPane* pane, CAAUParameter& parameter, eRect r, int picture,
                          int layer) { pane->addCtrl(display(parameter, r, 100, picture, 5), layer); };
    // The LFE displays share one row and size, so only the left edge and the layer vary.
    auto addLfeDisplay = [&](CAAUParameter& parameter, SInt32 left, int layer) {
        addDisplay(lfePane, parameter, eRect(left, 44, 71, 21), kPicBlueDialog, layer);
    };
    addLfeDisplay(lfeCutoff, 38, 1);
    addLfeDisplay(nonParam, 38, 0);
    where.set(142, 67, 62, 61);
    lfePane->addCtrl(new CAUGuiKnob(guiMan, lfeGain, &where, 100, pic[kPicKnobPointer], pic[kPicSubKnob]), 1);
    where.set(142, 67, 62, 61);
    lfePane->addCtrl(new CAUGuiKnob(guiMan, nonParam, &where, 100, pic[kPicKnobPointer], pic[kPicSubKnob]),
                     0);
    addLfeDisplay(lfeGain, 136, 1);
    addLfeDisplay(nonParam, 136, 0);

    // 21, 22: the speaker and spread panes.
    where.set(22, 38, 237, 237);
    auto* speakerPane = new CAUGuiLayeredPane(guiMan, &where, pic[kPicStereo]);
    mainPane->addCtrl(speakerPane);
    // Layer 0 came with the constructor. The rest are found by adding the layer number to
    // kPicStereo, so the speaker pictures must stay consecutive and in layer order.
    for (int layer = 1; layer < kNumSpeakerLayers; ++layer)
        speakerPane->addBackground(pic[kPicStereo + layer], layer);
    where.set(51, 317, 68, 102);
    auto* spreadPane = new CAUGuiLayeredPane(guiMan, &where, pic[kPicSpreadPaneBg]);
    mainPane->addCtrl(spreadPane);
    spreadPane->addBackground(pic[kPicSpreadPaneBg], 1);

    // 23: the dial, on every layer of the speaker pane.
    where.set(34, 36, 168, 168);
    // The dial writes only the angle; spread and format are passed so that it can show the spread.
    // Its rectangle is given in full, so no size is taken from the picture and the centre lies at
    // 84, 84 within the dial.
    speakerPane->addCtrl(new CAUGuiKnobAngle(guiMan, sourceAngle, spreadAmount, sourceSelection, outputFormat,
                                             &where, pic[kPicAngleSpread], pic[kPicAngleBg], pic[kPicMask]));

    // 24: the angle display.
    mainPane->addCtrl(display(sourceAngle, eRect(180, 18, 71, 21), 1, kPicAngleDialog, 5));

    // 25 to 28: the spread knob and display, live on layer 0, look-alikes on layer 1.
    where.set(3, 26, 62, 61);
    // The layers are the other way round from the LFE pane: 0 is live here and 1 holds the
    // look-alikes. The third column of the format table relies on this.
    spreadPane->addCtrl(
        new CAUGuiKnob(guiMan, spreadAmount, &where, 100, pic[kPicKnobPointer], pic[kPicGrayKnob]), 0);
    where.set(3, 26, 62, 61);
    spreadPane->addCtrl(
        new CAUGuiKnob(guiMan, nonParam, &where, 100, pic[kPicKnobPointer], pic[kPicGrayKnob]), 1);
    addDisplay(spreadPane, spreadAmount, eRect(0, 4, 68, 21), kPicGrayDialog, 0);
    addDisplay(spreadPane, nonParam, eRect(0, 4, 68, 21), kPicGrayDialog, 1);

    // 29: the format popup, which also switches the three panes.
    where.set(360, 123, 288, 37);
    auto* formatPopup =
        new CAUGuiDisplay(guiMan, outputFormat, &where, 1, nullptr, nullptr, pic[kPicFormatPopup]);
    // The pairs follow the columns of the format table: speaker layer, LFE layer, spread layer.
    // The follower below takes its panes in the same order, and both must change together.
    formatPopup->setUserProcedure(switchLayer2, speakerPane, switchOff, lfePane, switchOff, spreadPane);
    formatPopup->shrinkForeBounds(13, 13, 13, 13);
    mainPane->addCtrl(formatPopup);

    // The panes show the current format's layers now and follow every later change of it.
    formatFollower = std::make_unique<FormatLayerFollower>(formatPopup, speakerPane, lfePane, spreadPane);
    // Needed once by hand, because the follower reacts only to changes and the format may already
    // differ from the layers the panes start with.
    formatFollower->follow();

    // The offsets are added so that the shifted background still fits: an offset of 10 makes a 700
    // wide background a 710 wide pane. The sizes are passed as 16-bit values.
    SizeControl(GetCarbonPane(), static_cast<SInt16>(static_cast<UInt16>(width + x)),
                static_cast<SInt16>(static_cast<UInt16>(height + y)));
    return noErr;
}

// Exceptions must not leave this function, since its caller is the host's component code; each one
// ends as a status.
extern "C" ComponentResult OrbivoxViewEntry(ComponentParameters* params, Handle storage) {
    try {
        if (params == nullptr)
            return paramErr;
        if (params->what == kComponentOpenSelect) {
            auto instance = ComponentArgument<ComponentInstance>(params, 0);
            auto* view = new OrbivoxView(instance);
            // Runs once the object is complete, so that virtual calls made from it reach
            // OrbivoxView, and before the view is stored where later requests find it.
            view->PostConstructor();
            SetComponentInstanceStorage(instance, view);
            return noErr;
        }
        return AUCarbonViewBase::ComponentEntryDispatch(params, static_cast<OrbivoxView*>(storage));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr status) {
        // Exception matching does not convert between integer types, so a 16-bit status needs its
        // own handler; without it the value would be lost to the general -1. The return widens it
        // with its sign.
        return status;
    } catch (...) {
        return -1;
    }
}
