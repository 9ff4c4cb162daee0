// The editor screen: construction, opening, the control table, the format and source menus, the refresh
// and the format switch, through the editor's own operations and the effect's parameters.
#include "editor_test_support.h"

#include "editor_pictures.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace orbivox::test {
namespace {

// One row of the expected screen. Rows stand in creation order, so the row number is also the
// index the frame's getView takes, and a control inserted in the editor shifts the rows after it.
struct ExpectedControl {
    // Labels a failure through SCOPED_TRACE and is not compared with anything.
    const char* member;
    // The class name put to isTypeOf. The angle knob's row says CControl because that control does
    // not answer to CKnob.
    const char* kind;
    // A tag of -1 marks a text display: its tag is not checked, and its listener must be null. Tag
    // 13 stands twice, for the layout picture and the format menu, so a tag alone does not
    // identify a control.
    long tag;
    // Left, top, right and bottom in frame coordinates, compared exactly with getViewSize.
    CRect rect;
};

// The screen as it must be, in creation order.
const ExpectedControl kScreen[] = {
    {"gainSlider", "CVerticalSlider", 1, {285, 38, 313, 193}},
    {"layoutPicture", "CMovieBitmap", 13, {24, 38, 261, 275}},
    {"masterGainSlider", "CVerticalSlider", 9, {618, 174, 649, 385}},
    {"muteButton", "COnOffButton", 2, {268, 218, 294, 244}},
    {"soloButton", "COnOffButton", 3, {268, 247, 294, 273}},
    {"syncButton", "COnOffButton", 7, {233, 341, 259, 367}},
    {"directionButton", "COnOffButton", 8, {233, 376, 259, 402}},
    {"dcButton", "COnOffButton", 12, {448, 356, 472, 382}},
    {"angleKnob", "CControl", 4, {57, 72, 225, 240}},
    {"lfeGainKnob", "CAnimKnob", 11, {504, 272, 566, 333}},
    {"lfeGainDisplay", "CParamDisplay", -1, {500, 249, 571, 270}},
    {"cutoffKnob", "CAnimKnob", 10, {405, 272, 467, 333}},
    {"cutoffDisplay", "CParamDisplay", -1, {402, 249, 473, 270}},
    {"rateKnob", "CAnimKnob", 6, {167, 340, 229, 401}},
    {"rateDisplay", "CParamDisplay", -1, {164, 319, 235, 340}},
    {"spreadKnob", "CAnimKnob", 5, {55, 340, 117, 401}},
    {"spreadDisplay", "CParamDisplay", -1, {50, 319, 121, 340}},
    {"sourceMenu", "COptionMenu", 0, {15, 286, 340, 313}},
    {"formatMenu", "COptionMenu", 13, {366, 120, 654, 157}},
    {"angleDisplay", "CParamDisplay", -1, {180, 16, 251, 37}},
};

// SetUp has constructed the effect and fetched its editor but opened nothing, so the flag and the
// rectangle must be in place before there is a window.
TEST_F(EditorTest, ConstructionSizesTheEditorByTheBackgroundAndRaisesTheEditorFlag) {
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->right, editor->getBackgroundBitmap()->getWidth());
    EXPECT_EQ(r->bottom, editor->getBackgroundBitmap()->getHeight());
    // 654 is the right edge of the format menu and 402 the bottom edge of the direction button,
    // the furthest edges in kScreen. The background must reach beyond both.
    EXPECT_GT(r->right, 654);
    EXPECT_GT(r->bottom, 402);
    // These are the group states before a window exists: spread counts as shown and LFE as hidden
    // until an opening applies a format.
    EXPECT_TRUE(editor->isSpreadShown());
    EXPECT_FALSE(editor->isLfeShown());
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(EditorTest, OutputCountComesFromParameter14AndFromTheArrangement) {
    EXPECT_EQ(editor->getOutputChannelCount(), 8); // the declared outputs, before any arrangement
    // The editor is closed here, yet the new count must reach it at once. The effect reports the
    // same count as a fraction of eight, 5 / 8 = 0.625.
    arrange(2, 5);
    EXPECT_EQ(editor->getOutputChannelCount(), 5);
    // A second effect constructed after... the count is read from parameter 14 at construction only.
    EXPECT_FLOAT_EQ(effect->getParameter(kVstParamOutputCount), 0.625f);
}

TEST_F(EditorTest, OpenBuildsTheTwentyControlsWithTheirTagsRectanglesAndClasses) {
    // This format uses both the spread and the LFE group, so no control holds the hidden value
    // while the table is compared.
    openWith(6, kOutputFormat51Itu);
    // Fatal on a mismatch, because the loop below uses the same 20 to index both the frame and
    // kScreen.
    ASSERT_EQ(frame()->getNbViews(), 20);
    for (long i = 0; i < 20; ++i) {
        SCOPED_TRACE(kScreen[i].member);
        auto* c = dynamic_cast<CControl*>(frame()->getView(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getViewSize(), kScreen[i].rect);
        EXPECT_TRUE(c->isTypeOf(kScreen[i].kind));
        if (kScreen[i].tag >= 0) {
            EXPECT_EQ(c->getTag(), kScreen[i].tag);
            // The cast turns the editor into its listener base, so that both sides of the
            // comparison have the same pointer type.
            EXPECT_EQ(c->getListener(), static_cast<CControlListener*>(editor));
        } else {
            EXPECT_EQ(c->getListener(), nullptr);
        }
    }
    EXPECT_FALSE(editor->angleKnob->isTypeOf("CKnob")); // answers as a plain control
    // Rows 8 and 18 of kScreen: the editor's own pointers must name the controls that the frame
    // holds, not copies of them.
    EXPECT_EQ(editor->angleKnob, frame()->getView(8));
    EXPECT_EQ(editor->formatMenu, frame()->getView(18));
    EXPECT_EQ(frame()->getBackground(), editor->getBackgroundBitmap());
}

TEST_F(EditorTest, ThePicturesHaveTheirNamesNumbersAndFrameLayouts) {
    openWith(2, kOutputFormatStereoMixdown);
    EXPECT_EQ(editor->getBackgroundBitmap()->getResourceID(), 128);
    EXPECT_EQ(editor->layoutPicture->getBackground()->getResourceID(), 143);
    // Eleven frames stacked vertically. One frame is 237 high, the height of the control's
    // rectangle (275 - 38).
    EXPECT_EQ(editor->layoutPicture->getBackground()->getHeight(), 11 * 237);
    EXPECT_EQ(editor->angleKnob->getBackground()->getResourceID(), 141);
    // The same stacking with 72 frames of 168, again the height of the control's rectangle (240 -
    // 72).
    EXPECT_EQ(editor->angleKnob->getBackground()->getHeight(), 72 * 168);
    EXPECT_EQ(editor->angleKnob->getFrameCount(), 72);
    EXPECT_EQ(editor->angleKnob->getFrameHeight(), 168);
    // The four small knobs share one geometry: 136 frames of 61, the height of their rectangles
    // (401 - 340 and 333 - 272).
    for (CAnimKnob* k : {editor->rateKnob, editor->spreadKnob, editor->lfeGainKnob, editor->cutoffKnob}) {
        EXPECT_EQ(k->getSubPixmaps(), 136);
        EXPECT_EQ(k->getHeightOfOneImage(), 61);
        EXPECT_EQ(k->getBackground()->getHeight(), 136 * 61);
    }
    EXPECT_EQ(editor->rateKnob->getBackground()->getResourceID(), 134);
    EXPECT_EQ(editor->lfeGainKnob->getBackground()->getResourceID(), 136);
    EXPECT_EQ(editor->muteButton->getBackground()->getResourceID(), 137);
    EXPECT_EQ(editor->soloButton->getBackground()->getResourceID(), 138);
    EXPECT_EQ(editor->dcButton->getBackground()->getResourceID(), 140);
    // The two LFO buttons show separate loads of picture 139.
    EXPECT_EQ(editor->syncButton->getBackground()->getResourceID(), 139);
    EXPECT_EQ(editor->directionButton->getBackground()->getResourceID(), 139);
    // The resource numbers are equal but the objects must differ, so this compares pointers.
    EXPECT_NE(editor->syncButton->getBackground(), editor->directionButton->getBackground());
    EXPECT_EQ(editor->sourceMenu->getBackground()->getResourceID(), 135);
    EXPECT_EQ(editor->formatMenu->getBackground()->getResourceID(), 131);
    EXPECT_EQ(editor->angleDisplay->getBackground()->getResourceID(), 129);
    EXPECT_EQ(editor->cutoffDisplay->getBackground()->getResourceID(), 130);
    EXPECT_EQ(editor->rateDisplay->getBackground()->getResourceID(), 133);
    EXPECT_EQ(editor->gainSlider->getBackground()->getResourceID(), 146);
    EXPECT_EQ(editor->masterGainSlider->getBackground()->getResourceID(), 144);
    EXPECT_EQ(editor->gainSlider->getHandle()->getResourceID(), 132);
    // Both sliders use one handle object, unlike the two buttons above, which have a bitmap each.
    EXPECT_EQ(editor->gainSlider->getHandle(), editor->masterGainSlider->getHandle());
    EXPECT_EQ(editor->gainSlider->backdrop, editor->getBackgroundBitmap());
    EXPECT_EQ(editor->gainSlider->getOffsetHandle(), CPoint(1, -1));
    // Each picture is held by the controls that show it and by nobody else.
    EXPECT_EQ(editor->layoutPicture->getBackground()->getNbReference(), 1);
    EXPECT_EQ(editor->sourceMenu->getBackground()->getNbReference(), 2); // both menu pictures
    EXPECT_EQ(editor->rateKnob->getBackground()->getNbReference(), 2);   // rate and spread knobs
    // Goes through the picture table itself, so an entry whose file is absent from the resource
    // directory fails here under its file name, even if no control above shows it.
    for (size_t i = 0; i < kNumEditorPictures; ++i) {
        const CBitmap b(kEditorPictures[i].resourceId, kEditorPictures[i].fileName);
        EXPECT_TRUE(b.isLoaded()) << kEditorPictures[i].fileName;
    }
}

// The values are written while the editor is closed, so what the controls show afterwards must
// have been read from the effect during open.
TEST_F(EditorTest, StartValuesFollowTheEffect) {
    arrange(4, 6);
    // The source is selected before the values below are written, because the gain, mute, angle,
    // spread and LFO parameters refer to the selected source. The fraction 2/7 selects index 2,
    // which the source menu must show.
    effect->setParameter(kVstParamCurrentSrc, 2.0f / 7.0f);
    effect->setParameter(kVstParamSrcGain, 0.7f);
    effect->setParameter(kVstParamSrcMute, 1.0f);
    effect->setParameter(kVstParamSrcAngle, 0.25f);
    effect->setParameter(kVstParamSrcSpread, 0.4f);
    effect->setParameter(kVstParamLfoRate, 0.5f);
    effect->setParameter(kVstParamLfoSync, 1.0f);
    effect->setParameter(kVstParamMasterGain, 0.3f);
    effect->setParameter(kVstParamFilterCutoff, 0.0f);
    effect->setParameter(kVstParamLfeGain, 0.6f);
    effect->setParameter(kVstParamDcBlocker, 1.0f);
    // This needs the six-output arrangement made above, since the fraction depends on the list's
    // length: position 9 of 12 is sent as (9 + 0.5) / 12, about 0.79.
    chooseFormatThroughHost(6, kOutputFormat51Itu);
    ASSERT_TRUE(editor->open(nullptr));

    EXPECT_FLOAT_EQ(editor->gainSlider->getValue(), 0.7f);
    EXPECT_FLOAT_EQ(editor->masterGainSlider->getValue(), 0.3f);
    EXPECT_EQ(editor->muteButton->getValue(), 1.0f);
    EXPECT_EQ(editor->soloButton->getValue(), 0.0f);
    EXPECT_EQ(editor->syncButton->getValue(), 1.0f);
    EXPECT_EQ(editor->directionButton->getValue(), 0.0f);
    // Compared with the effect's read-back and not with the 0.25 written, so the test does not
    // rely on an exact round trip of the angle.
    EXPECT_EQ(editor->angleKnob->getValue(), effect->getParameter(kVstParamSrcAngle));
    EXPECT_EQ(editor->angleDisplay->getText(), "90 deg");
    // The angle knob keeps its own copy of the spread besides the value on the spread knob, and
    // the two must agree.
    EXPECT_FLOAT_EQ(editor->angleKnob->spreadValue, 0.4f);
    EXPECT_FLOAT_EQ(editor->spreadKnob->getValue(), 0.4f);
    // Spread is shown in degrees: 0.4 x 360 = 144.
    EXPECT_EQ(editor->spreadDisplay->getText(), "144.00");
    EXPECT_FLOAT_EQ(editor->rateKnob->getValue(), 0.5f);
    // The text is twice the parameter: 0.5 gives 1.00 here, and 0.9 gives 1.80 in the source menu
    // test.
    EXPECT_EQ(editor->rateDisplay->getText(), "1.00");
    EXPECT_FLOAT_EQ(editor->lfeGainKnob->getValue(), 0.6f);
    EXPECT_EQ(editor->lfeGainDisplay->getText(), "0.60");
    EXPECT_EQ(editor->cutoffKnob->getValue(), 0.0f);
    // The parameter's lower end is shown as 80.00, not as zero.
    EXPECT_EQ(editor->cutoffDisplay->getText(), "80.00");
    EXPECT_EQ(editor->dcButton->getValue(), 1.0f);
    EXPECT_EQ(editor->sourceMenu->getCurrent(), 2);
    EXPECT_EQ(editor->formatMenu->getCurrent(), 9);
    EXPECT_STREQ(editor->formatMenu->getEntry(9), "5.1-ch ITU");
    EXPECT_EQ(editor->layoutPicture->currentFrame(), 2);
    EXPECT_TRUE(editor->isSpreadShown());
    EXPECT_TRUE(editor->isLfeShown());
    EXPECT_EQ(editor->getCurrentFormat(), kOutputFormat51Itu);
}

// The format decides which groups are shown, not the number of outputs: with six outputs the
// 5-channel film format hides the LFE group, and 5.1 ITU shows it.
TEST_F(EditorTest, GroupsThatTheFormatDoesNotUseAreHiddenAtOpening) {
    struct Case {
        VstInt32 outputs;
        int32_t format;
        bool spread;
        bool lfe;
    };
    for (const Case& c :
         {Case{2, kOutputFormatBinaural, false, false}, Case{2, kOutputFormatStereoMixdown, true, false},
          Case{6, kOutputFormat5chFilm, true, false}, Case{6, kOutputFormat51Itu, true, true},
          Case{8, kOutputFormat71Itu, true, true}, Case{8, kOutputFormat8chOct, true, false}}) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // A spread other than zero is needed to tell a suppressed spread (0.0 on the angle knob)
        // from the effect's own value.
        effect->setParameter(kVstParamSrcSpread, 0.5f);
        openWith(c.outputs, c.format);
        EXPECT_EQ(editor->isSpreadShown(), c.spread);
        EXPECT_EQ(editor->isLfeShown(), c.lfe);
        // Compares two truth values, so the knob must hold the hidden value exactly when the
        // format has no spread; a visible knob left at that value fails as well.
        EXPECT_EQ(editor->spreadKnob->getValue() == kHiddenControlValue, !c.spread);
        EXPECT_EQ(editor->spreadDisplay->getValue() == kHiddenControlValue, !c.spread);
        // The angle knob stays visible in each format, so it gets a spread of zero where the
        // spread controls get the hidden value.
        EXPECT_EQ(editor->angleKnob->spreadValue, c.spread ? 0.5f : 0.0f);
        for (CControl* l :
             {static_cast<CControl*>(editor->lfeGainKnob), static_cast<CControl*>(editor->lfeGainDisplay),
              static_cast<CControl*>(editor->cutoffKnob), static_cast<CControl*>(editor->cutoffDisplay),
              static_cast<CControl*>(editor->dcButton)})
            EXPECT_EQ(l->getValue() == kHiddenControlValue, !c.lfe);
        // The next case must start from a closed editor, because this test is about the groups as
        // they are set at opening.
        editor->close();
    }
}

TEST_F(EditorTest, FormatMenuListsFollowTheOutputCount) {
    const std::vector<std::string> eight = {"2-ch Mixdown", "2-ch Binaural", "3-ch ITU",      "4-ch ITU",
                                            "Quadraphonic", "5-ch ITU",      "Pentaphonic",   "5-ch MPEG-B",
                                            "5-ch film",    "5.1-ch ITU",    "5.1-ch MPEG-B", "5.1-ch film",
                                            "Hexaphonic",   "6.1-ch ITU",    "Octaphonic",    "7.1-ch ITU"};
    struct Case {
        VstInt32 outputs;
        long size;
    };
    // Counts outside 3 to 8, such as 0, 1, 9 and -3, fall back to the two-entry list.
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{4, 5}, Case{5, 9}, Case{6, 12},
                          Case{7, 14}, Case{8, 16}, Case{9, 2}, Case{-3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs");
        // Sets the count on the editor directly and leaves the effect's arrangement alone, which
        // lets the cases include zero and negative counts.
        editor->setOutputChannelCount(c.outputs);
        ASSERT_TRUE(editor->open(nullptr));
        EXPECT_EQ(editor->getFormatMenuSize(), c.size);
        ASSERT_EQ(editor->formatMenu->getNbEntries(), c.size);
        // Shorter lists are the beginning of the eight-output list: five outputs offer its first
        // nine entries, up to "5-ch film". The one exception is entry 2 with three outputs, which
        // reads "3-ch LCR".
        for (long i = 0; i < c.size; ++i)
            EXPECT_EQ(editor->formatMenu->getEntry(i), (c.outputs == 3 && i == 2) ? "3-ch LCR" : eight[i]);
        editor->close();
    }
}

// A host that never negotiates an arrangement: the menu offers the list of the 8 declared outputs,
// and a choice from it reaches the effect.
TEST_F(EditorTest, WithoutAnArrangementTheMenuOffersTheEightOutputList) {
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(editor->getOutputChannelCount(), 8);
    ASSERT_EQ(editor->formatMenu->getNbEntries(), 16);
    EXPECT_STREQ(editor->formatMenu->getEntry(9), "5.1-ch ITU");
    // No arrangement has been made, so the effect must take this position from the same 16-entry
    // list that the menu shows.
    choose(editor->formatMenu, 9);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat51Itu);
    EXPECT_TRUE(editor->isLfeShown());
    choose(editor->formatMenu, 14);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat8chOct);
    editor->close();
    ASSERT_TRUE(editor->open(nullptr)); // opening again keeps the format
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat8chOct);
    EXPECT_EQ(editor->formatMenu->getCurrent(), 14);
}

TEST_F(EditorTest, EveryMenuEntryLeavesTheEffectOnItsFormat) {
    for (VstInt32 outputs = 2; outputs <= 8; ++outputs) {
        arrange(2, outputs);
        editor->setOutputChannelCount(outputs);
        ASSERT_TRUE(editor->open(nullptr));
        // With two outputs the list has two entries and with eight it has sixteen, so the number
        // of choices grows with the outer loop.
        for (long entry = 0; entry < editor->getFormatMenuSize(); ++entry) {
            SCOPED_TRACE(testing::Message() << outputs << " outputs, entry " << entry);
            choose(editor->formatMenu, entry);
            // Entry and format number agree except for the last two entries of the eight-output
            // list, which are swapped: entry 14 gives 29 - 14 = 15 (Octaphonic) and entry 15 gives
            // 14 (7.1-ch ITU).
            const int32_t expected = (outputs == 8 && entry >= 14) ? 29 - static_cast<int32_t>(entry)
                                                                   : static_cast<int32_t>(entry);
            EXPECT_EQ(effect->getOutputFormat(), expected);
            EXPECT_EQ(editor->getCurrentFormat(), expected);
            // The menu holds the entry, not the format number, which matters for the swapped pair:
            // after choosing entry 14 it must show 14 although the format is 15.
            EXPECT_EQ(editor->formatMenu->getCurrent(), entry);
        }
        editor->close();
    }
}

TEST_F(EditorTest, OpeningKeepsTheFormatTheEffectRenders) {
    // Binaural is neither the first nor the last entry, so an opening that reset the format to
    // either end of the list would be caught.
    openWith(8, kOutputFormatBinaural);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormatBinaural);
    EXPECT_STREQ(editor->formatMenu->getEntry(editor->formatMenu->getCurrent()), "2-ch Binaural");
    editor->close();

    // Format 14 stands at position 15, so a menu set from the format number without conversion
    // would show "Octaphonic" here.
    openWith(8, kOutputFormat71Itu);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat71Itu);
    EXPECT_EQ(editor->formatMenu->getCurrent(), 15);
    EXPECT_STREQ(editor->formatMenu->getEntry(15), "7.1-ch ITU");
    EXPECT_EQ(editor->layoutPicture->currentFrame(), 4);
}

TEST_F(EditorTest, LayoutPictureFrameFollowsEveryFormat) {
    // Indexed by format number, not by menu position. Several formats share a picture: 5, 7, 8, 9,
    // 10 and 11 all show frame 2, while format 6 has frame 8.
    const int frames[16] = {10, 10, 0, 1, 9, 2, 8, 2, 2, 2, 2, 2, 6, 3, 4, 7};
    arrange(2, 8);
    editor->setOutputChannelCount(8);
    ASSERT_TRUE(editor->open(nullptr));
    for (int32_t format = 0; format < 16; ++format) {
        // Converts the format number to its entry first; formats 14 and 15 sit at entries 15 and
        // 14.
        choose(editor->formatMenu, menuPositionOfFormat(8, format));
        EXPECT_EQ(editor->layoutPicture->currentFrame(), frames[format]) << "format " << format;
    }
}

TEST_F(EditorTest, SourceMenuHasOneEntryPerInputChannel) {
    struct Case {
        VstInt32 inputs;
        long entries;
    };
    // Input counts of 0 and 9 lie outside 1 to 8 and give the full eight entries.
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{8, 8}, Case{0, 8}, Case{9, 8}}) {
        SCOPED_TRACE(testing::Message() << c.inputs << " inputs");
        arrange(c.inputs, 2);
        // The menu is filled at opening, so each case arranges first and opens afterwards.
        ASSERT_TRUE(editor->open(nullptr));
        ASSERT_EQ(editor->sourceMenu->getNbEntries(), c.entries);
        EXPECT_STREQ(editor->sourceMenu->getEntry(0), "Channel 1 (L/Mono)");
        // Entries are read only where the case has them. The first two names carry a suffix, and
        // the later ones checked here are plain numbers.
        if (c.entries > 1) {
            EXPECT_STREQ(editor->sourceMenu->getEntry(1), "Channel 2 (R)");
        }
        if (c.entries > 2) {
            EXPECT_STREQ(editor->sourceMenu->getEntry(2), "Channel 3");
        }
        if (c.entries == 8) {
            EXPECT_STREQ(editor->sourceMenu->getEntry(7), "Channel 8");
        }
        editor->close();
    }
}

TEST_F(EditorTest, ChoosingASourceShowsThatSourcesSettings) {
    arrange(4, 6);
    // Source 3 (slot 2) set through its own parameters, 15 + 7 x 2 + j.
    const VstInt32 base = kVstParamSourceBlock + 7 * 2;
    // Written through the slot's own parameters while another source is selected, so these values
    // must not show until source 3 is chosen in the menu.
    effect->setParameter(base + kSlotGain, 0.25f);
    effect->setParameter(base + kSlotAngle, 0.5f);
    effect->setParameter(base + kSlotSpread, 0.2f);
    effect->setParameter(base + kSlotLfoRate, 0.9f);
    effect->setParameter(base + kSlotLfoSync, 1.0f);
    effect->setParameter(base + kSlotLfoDirection, 1.0f);
    chooseFormatThroughHost(6, kOutputFormat5chItu);
    ASSERT_TRUE(editor->open(nullptr));
    // One choice must refresh the whole group of source controls, the angle knob's copy of the
    // spread and the three texts included.
    choose(editor->sourceMenu, 2);
    EXPECT_EQ(effect->getParameter(kVstParamCurrentSrc), 0.25f); // source index 2 of 8
    EXPECT_FLOAT_EQ(editor->gainSlider->getValue(), 0.25f);
    EXPECT_EQ(editor->angleKnob->getValue(), effect->getParameter(kVstParamSrcAngle));
    EXPECT_EQ(editor->angleDisplay->getText(), "180 deg");
    EXPECT_FLOAT_EQ(editor->spreadKnob->getValue(), 0.2f);
    EXPECT_FLOAT_EQ(editor->angleKnob->spreadValue, 0.2f);
    // 0.2 x 360 = 72 degrees.
    EXPECT_EQ(editor->spreadDisplay->getText(), "72.00");
    EXPECT_FLOAT_EQ(editor->rateKnob->getValue(), 0.9f);
    EXPECT_EQ(editor->rateDisplay->getText(), "1.80");
    EXPECT_EQ(editor->syncButton->getValue(), 1.0f);
    EXPECT_EQ(editor->directionButton->getValue(), 1.0f);
    EXPECT_EQ(editor->muteButton->getValue(), 1.0f); // slot 2 has never been switched on
    EXPECT_EQ(editor->sourceMenu->getCurrent(), 2);
}

TEST_F(EditorTest, FormatChoicesSwitchThePictureAndTheGroups) {
    // Stays in the effect throughout the test. The format switches below hide and show this value
    // but must not change it.
    effect->setParameter(kVstParamSrcSpread, 0.3f);
    openWith(8, kOutputFormatStereoMixdown);
    choose(editor->formatMenu, 15);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat71Itu);
    EXPECT_EQ(editor->layoutPicture->currentFrame(), 4);
    EXPECT_TRUE(editor->isLfeShown());
    // The LFE group was hidden at opening, so its text has to be written when the group appears.
    // The cutoff has not been set in this test.
    EXPECT_EQ(editor->cutoffDisplay->getText(), "80.00");

    choose(editor->formatMenu, 14);
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat8chOct);
    EXPECT_FALSE(editor->isLfeShown());
    EXPECT_EQ(editor->dcButton->getValue(), kHiddenControlValue);
    EXPECT_EQ(editor->layoutPicture->currentFrame(), 7);

    // Entry 1 is binaural, which uses neither group. The spread controls take the hidden value,
    // and the effect's parameter is left as it was.
    choose(editor->formatMenu, 1);
    EXPECT_FALSE(editor->isSpreadShown());
    EXPECT_EQ(editor->spreadKnob->getValue(), kHiddenControlValue);
    EXPECT_EQ(editor->spreadDisplay->getValue(), kHiddenControlValue);
    EXPECT_EQ(editor->angleKnob->spreadValue, 0.0f);

    choose(editor->formatMenu, 0);
    EXPECT_TRUE(editor->isSpreadShown());
    // The value comes back from the effect, since the knob itself held the hidden value: 0.3
    // again, shown as 0.3 x 360 = 108.
    EXPECT_FLOAT_EQ(editor->spreadKnob->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(editor->angleKnob->spreadValue, 0.3f);
    EXPECT_EQ(editor->spreadDisplay->getText(), "108.00");
    EXPECT_EQ(editor->layoutPicture->currentFrame(), 10);

    // From one LFE format to another the group stays shown with the effect's values.
    effect->setParameter(kVstParamLfeGain, 0.8f);
    // The gain was changed while the group was hidden, so this choice must read it anew, and the
    // next one must keep it with the group already shown.
    choose(editor->formatMenu, 9);
    choose(editor->formatMenu, 15);
    EXPECT_TRUE(editor->isLfeShown());
    EXPECT_FLOAT_EQ(editor->lfeGainKnob->getValue(), 0.8f);
}

TEST_F(EditorTest, AnArrangementChangeReachesTheMenuAtTheNextOpening) {
    openWith(8, kOutputFormatStereoMixdown);
    // The arrangement changes under an open window: the editor's count follows at once, but the
    // menu keeps the 16 entries it was built with until it is opened again.
    arrange(2, 6);
    EXPECT_EQ(editor->getOutputChannelCount(), 6);
    EXPECT_EQ(editor->formatMenu->getNbEntries(), 16);
    editor->close();
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(editor->formatMenu->getNbEntries(), 12);
}

TEST_F(EditorTest, AStaleMenuShowsTheFormatTheEffectTook) {
    openWith(8, kOutputFormatStereoMixdown);
    arrange(2, 6);
    // The effect now has a 12-entry list, so position 15 ends on its last entry, 11. The editor
    // must read the format back from the effect and not assume that its request was met.
    choose(editor->formatMenu, 15); // "7.1-ch ITU" is no longer offered with 6 outputs
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat51Film);
    // Index 11 is right in the old 16-entry menu as well, because the six-output list is the
    // beginning of the eight-output one.
    EXPECT_EQ(editor->formatMenu->getCurrent(), 11);
    EXPECT_STREQ(editor->formatMenu->getEntry(11), "5.1-ch film");
    EXPECT_TRUE(editor->isLfeShown());
}

TEST_F(EditorTest, OpeningWithAFormatTheListLacksWritesItOnce) {
    // Hexaphonic is rendered with 7 outputs; with 6 the list lacks it.
    openWith(7, kOutputFormat6chHex);
    // Closed before the arrangement changes, so the shorter list is met by a new opening and not
    // by a menu that is already built, as in the test above.
    editor->close();
    arrange(2, 6);
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(effect->getOutputFormat(), kOutputFormat51Film); // position 12 is past the list: its last entry
}

TEST_F(EditorTest, OpenAndCloseAnyNumberOfTimes) {
    editor->close(); // closing a closed editor does nothing
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(editor->open(nullptr));
        ASSERT_TRUE(editor->open(nullptr)); // a second open rebuilds the screen
        // Still 20 after the second open: the old controls must be gone, not joined by another
        // set.
        EXPECT_EQ(frame()->getNbViews(), 20);
        editor->idle();
        editor->close();
        // The control pointers are cleared on closing, so code that runs without a window can tell
        // that the controls no longer exist.
        EXPECT_EQ(editor->gainSlider, nullptr);
        EXPECT_FALSE(editor->isOpen());
    }
    editor->idle(); // idle without a window
    ASSERT_TRUE(editor->open(nullptr));
    // The effect is destroyed with the window open (TearDown): nothing leaks.
}

// The host may set its arrangement and parameters on its own threads while the editor works on the
// user-interface thread.
TEST_F(EditorTest, ArrangementsAndHostParametersFromOtherThreadsMeetTheEditorSafely) {
    // Read by the host thread and written by this one, hence atomic.
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Goes through 2 to 8 outputs, so the format list may change its length at any point
            // of the editor's work below.
            arrange(2, 2 + i % 7);
            effect->setParameter(kVstParamSrcGain, static_cast<float>(i % 10) / 10.0f);
            effect->setParameter(kVstParamLfeGain, static_cast<float>(i % 5) / 5.0f);
        }
    });
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(editor->open(nullptr));
        click(centre(editor->muteButton));
        // The menu's length differs from round to round with the host's latest arrangement, and
        // the remainder keeps the entry inside it. No resulting format is checked, because it
        // depends on how the threads interleave.
        choose(editor->formatMenu, round % editor->getFormatMenuSize());
        editor->idle();
        editor->close();
    }
    // The thread uses the effect, so it has to be stopped and joined before TearDown destroys it.
    stop = true;
    host.join();
}

TEST_F(EditorTest, AngleToTextWritesWholeDegrees) {
    struct Case {
        float value;
        const char* text;
    };
    // Degrees are rounded, not cut off: 0.997 x 360 = 358.92 gives 359. Nothing is wrapped, so 1.0
    // reads 360 and not 0, and a negative value keeps its sign.
    for (const Case& c : {Case{0.25f, "90 deg"}, Case{0.5f, "180 deg"}, Case{0.0f, "0 deg"},
                          Case{1.0f, "360 deg"}, Case{0.997f, "359 deg"}, Case{-0.25f, "-90 deg"}}) {
        char text[kParamDisplayTextSize];
        angleToText(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

} // namespace
} // namespace orbivox::test
