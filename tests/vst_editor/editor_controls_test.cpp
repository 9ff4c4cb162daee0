// The editor's own controls, ZQVerticalSlider and CKnob2, on a bare frame; then every screen control
// writing its parameter, the hidden groups and the refresh through the editor.
#include "control_test_support.h"
#include "editor_test_support.h"

#include <cmath>

namespace orbivox::test {
namespace {

// Drives controls with scripted mouse, wheel and key input and compares the outcome with values
// worked out from their geometry. The first two fixtures put a single control on a ControlFrame
// and use plain colours to tell handle, fill, strip and backdrop apart. The EditorTest cases open
// the whole editor and check that control, effect parameter and the host's edit log agree.
// Parameter changes made on the effect while the editor is open do not show until an edit
// refreshes the screen, so the order of setParameter, openWith and clicks matters in those tests.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A slider of 120 pixels with a 20-pixel handle: R = 100; the handle's centre at the top sits at 29.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CBitmap* handle = solidBitmap(30, 20, kGreen);
        CBitmap* fill = solidBitmap(30, 120, kRed);
        backdrop = solidBitmap(400, 400, kBlue);
        slider = f.add(new ZQVerticalSlider(CRect(10, 20, 40, 140), &listener, 7, handle, fill));
        slider->backdrop = backdrop;
        // The slider goes on drawing both pictures after this, so it holds references of its own
        // and the fixture can drop its two at once. The backdrop's reference is kept until
        // TearDown.
        handle->forget();
        fill->forget();
        // At 0.5 the handle's top is at 20 + (1 - 0.5) * 100 = 70, so it covers rows 70 to 89.
        slider->setValue(0.5f);
    }
    void TearDown() override { backdrop->forget(); }

    ControlFrame f;
    RecordingListener listener;
    CBitmap* backdrop = nullptr;
    ZQVerticalSlider* slider = nullptr;
};

TEST_F(SliderTest, TheKitGeometryComesFromTheSliderAndHandle) {
    EXPECT_EQ(slider->getRangeHandle(), 100);
    EXPECT_EQ(slider->getMinPos(), 0);
    EXPECT_EQ(slider->getMaxPos(), 120);
    EXPECT_TRUE(slider->getStyle() & kBottom);
    EXPECT_TRUE(slider->getStyle() & kVertical);
    EXPECT_TRUE(slider->getTransparency());
    EXPECT_EQ(sliderZeroPoint, CPoint(0, 0));
}

// Grabbing keeps the distance between pointer and handle. The press at 75 and the first step at 75
// change nothing; the step to 65 is ten pixels up, which gives 0.5 + 10 / 100 = 0.6.
TEST_F(SliderTest, AClickNearTheHandleGrabsItWithoutMovingIt) {
    // Handle centre at 80; five pixels above it.
    f.drag(CPoint(25, 75), {CPoint(25, 75), CPoint(25, 65)});
    EXPECT_FLOAT_EQ(slider->getValue(), 0.6f); // followed the ten-pixel move one to one
    ASSERT_FALSE(listener.values.empty());
    EXPECT_FLOAT_EQ(listener.values.front(), 0.6f); // nothing moved before the mouse did
    EXPECT_EQ(f.editor.edits, (std::vector<std::pair<char, long>>{{'b', 7}, {'e', 7}}));
}

TEST_F(SliderTest, AClickAwayFromTheHandleJumpsThere) {
    f.drag(CPoint(25, 110), {CPoint(25, 110)});
    // A jump centres the handle on the pointer. The centre runs from 29 at value 1 to 129 at value
    // 0, so row 110 gives (129 - 110) / 100 = 0.19.
    EXPECT_FLOAT_EQ(slider->getValue(), 0.19f);
}

TEST_F(SliderTest, ShiftDragsOneTenthAsFarAndReleasingShiftReturnsToThePointer) {
    // Grab the handle with shift and move fifty pixels up: a twentieth of the travel.
    f.drag(CPoint(25, 80), {CPoint(25, 30)}, kLButton | kShift);
    // Fifty pixels count as five with shift held: 0.5 + 5 / 100 = 0.55.
    EXPECT_NEAR(slider->getValue(), 0.55f, 1e-6f);
    // The same with shift let go during the drag: the value goes back to the pointer.
    slider->setValue(0.5f);
    // Scripted by hand because drag() gives all its steps the same buttons. The second step keeps
    // the pointer still and only lets go of shift, so the full fifty pixels count again: 0.5 + 50
    // / 100 = 1.0.
    f.frame->scriptPointer(
        {{CPoint(25, 30), kLButton | kShift}, {CPoint(25, 30), kLButton}, {CPoint(25, 30), 0}});
    f.frame->mouseDown(CPoint(25, 80), kLButton | kShift);
    EXPECT_NEAR(slider->getValue(), 1.0f, 1e-6f);
}

TEST_F(SliderTest, DraggingPastTheEndsHoldsTheValueAtZeroOrOne) {
    f.drag(CPoint(25, 80), {CPoint(25, 300)});
    EXPECT_EQ(slider->getValue(), 0.0f);
    // The first drag left the value at 0, where the handle covers rows 120 to 139, so this press
    // grabs it again.
    f.drag(CPoint(25, 130), {CPoint(25, -200)});
    EXPECT_EQ(slider->getValue(), 1.0f);
}

TEST_F(SliderTest, CommandClickResetsToTheDefaultWithoutAnEdit) {
    slider->setValue(0.9f);
    f.click(CPoint(25, 110), kLButton | kControl);
    EXPECT_EQ(slider->getValue(), 0.5f);
    // Only the click is counted: setValue changes the control without telling the listener.
    EXPECT_EQ(listener.values.size(), 1u);
    f.click(CPoint(25, 110), kLButton | kControl); // already there: nobody is told
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_TRUE(f.editor.edits.empty());
}

TEST_F(SliderTest, OtherButtonsAndADisabledMouseDoNothing) {
    // The modifiers have to match a gesture exactly; shift together with control is neither the
    // fine drag nor the reset. The press is on the spot where a plain left drag jumps to 0.19, so
    // a value still at 0.5 shows that the button was ignored.
    for (long b : {long{kRButton}, long{kMButton}, kLButton | kAlt, kLButton | kShift | kControl}) {
        f.click(CPoint(25, 110), b);
        EXPECT_EQ(slider->getValue(), 0.5f) << b;
    }
    slider->setMouseEnabled(false);
    f.click(CPoint(25, 110));
    EXPECT_EQ(slider->getValue(), 0.5f);
    EXPECT_TRUE(listener.values.empty());
}

TEST_F(SliderTest, TheFillShowsFromTheHandleDown) {
    struct Case {
        float value;
        int handleTop; // in the slider
    };
    // The handle's top is (1 - value) * 100 inside the slider. At 0.5 it is 50, so the probes are
    // row 80 for the handle, 69 for the backdrop and 91 for the fill. At 1.0 there is no room
    // above the handle and at 0.0 none below, and those probes are left out.
    for (const Case& c : {Case{1.0f, 0}, Case{0.0f, 100}, Case{0.5f, 50}}) {
        slider->setValue(c.value);
        EXPECT_EQ(f.pixel(25, 20 + c.handleTop + 10), kGreen) << c.value;
        if (c.handleTop > 0) {
            EXPECT_EQ(f.pixel(25, 20 + c.handleTop - 1), kBlue) << c.value; // backdrop above the handle
        }
        if (c.handleTop + 20 < 120) {
            EXPECT_EQ(f.pixel(25, 20 + c.handleTop + 21), kRed) << c.value; // fill below it
        }
    }
    // Relies on 0.5 being the last case of the loop; row 139 is the slider's bottom row.
    EXPECT_EQ(f.pixel(25, 139), kRed); // the strip under the handle at value 0.5
}

// The editor's angle knob: 168 x 168 with a 10-pixel dot, a full turn from the top, counter-clockwise.
class AngleKnobTest : public ::testing::Test {
protected:
    void SetUp() override {
        dot = solidBitmap(10, 10, kGreen);
        strip = solidBitmap(168, 72 * 168, kBlue);
        knob = f.add(new CKnob2(CRect(50, 60, 218, 228), &listener, 4, strip, dot, CPoint(0, 0), 72, 168));
        // The angle is start + value * range, measured counter-clockwise. Starting at a quarter
        // turn puts value 0 at the top, and the positive full turn puts 0.25 at the left.
        knob->setRangeAngle(6.2831855f);
        knob->setStartAngle(1.5707964f);
    }
    void TearDown() override {
        dot->forget();
        strip->forget();
    }
    // valueToPoint works from the knob's own corner, while mouse and wheel calls take frame
    // coordinates, so the knob's position (50, 60) is added.
    CPoint absolute(float value) const {
        CPoint p;
        knob->valueToPoint(p, value);
        return p.offset(50, 60);
    }

    ControlFrame f{300, 300};
    RecordingListener listener;
    CBitmap* dot = nullptr;
    CBitmap* strip = nullptr;
    CKnob2* knob = nullptr;
};

TEST_F(AngleKnobTest, GeometryOfTheEditorsKnob) {
    EXPECT_EQ(knob->getRadius(), 84.0f);
    // Half the 10-pixel dot plus 2.
    EXPECT_EQ(knob->getInsetValue(), 7);
    // The two coefficients turn an angle back into a value, angle * A + B. With A = 1 / range and
    // B = -start / range = -0.25, the start angle of a quarter turn gives 0.25 - 0.25 = 0.
    EXPECT_EQ(knob->getACoef(), 1.0f / 6.2831855f);
    EXPECT_EQ(knob->getBCoef(), -0.25f);
    EXPECT_EQ(knob->getHalfAngle(), 0.0f);
    EXPECT_TRUE(knob->getWantsFocus());
    EXPECT_EQ(knob->getZoomFactor(), 1.5f);
    EXPECT_TRUE(knob->isTypeOf("CControl"));
    EXPECT_FALSE(knob->isTypeOf("CKnob"));
    // Before the editor's angles the kit's: from 5 pi / 4 over -3 pi / 2.
    CKnob2 plain(CRect(0, 0, 100, 60), nullptr, 0, nullptr, nullptr, CPoint(), 1, 1);
    EXPECT_EQ(plain.getStartAngle(), 3.9269907f);
    EXPECT_EQ(plain.getRangeAngle(), -4.712389f);
    EXPECT_EQ(plain.getRadius(), 40.0f); // (width + height) / 4
    EXPECT_EQ(plain.getInsetValue(), 3);
}

TEST_F(AngleKnobTest, TheDotSitsOnItsCircleAtTheValue) {
    struct Case {
        float value;
        CPoint point;
    };
    // The dot's centre runs on a circle of radius 84 - 7 = 77 around (84, 84). Value 0 is
    // therefore at row 84 - 77 = 7 and 0.5 at row 84 + 77 = 161. Values 0 and 1 share the top
    // point.
    for (const Case& c : {Case{0.0f, {84, 7}}, Case{0.25f, {7, 84}}, Case{0.5f, {84, 161}},
                          Case{0.75f, {161, 84}}, Case{1.0f, {84, 7}}}) {
        CPoint p;
        knob->valueToPoint(p, c.value);
        EXPECT_EQ(p, c.point) << c.value;
        knob->setValue(c.value);
        CPoint member;
        // Without a value argument the knob's current value is used, so both forms must agree.
        knob->valueToPoint(member);
        EXPECT_EQ(member, c.point);
    }
}

TEST_F(AngleKnobTest, ThePointerAngleGivesTheValue) {
    struct Case {
        CPoint point;
        float value;
    };
    // These points lie on the knob's edge, 84 from the centre, and not on the dot's circle of 77:
    // only the direction counts. Straight up reads as 0, never as 1, which is why 1 has no case
    // here.
    for (const Case& c :
         {Case{{84, 0}, 0.0f}, Case{{0, 84}, 0.25f}, Case{{84, 168}, 0.5f}, Case{{168, 84}, 0.75f}}) {
        CPoint p = c.point;
        EXPECT_NEAR(knob->valueFromPoint(p), c.value, 1e-6f);
    }
}

TEST_F(AngleKnobTest, FilmStripFrameFollowsTheValue) {
    struct Case {
        float value;
        CCoord offset;
    };
    // The frame number is value * 71 cut to a whole number, and each frame is 168 rows high. 0.5
    // gives 35.5 and so frame 35, and 0.999 gives 70.9 and so frame 70; only a full 1.0 reaches
    // the last frame. A negative value shows frame 0.
    for (const Case& c : {Case{0.5f, 35 * 168}, Case{1.0f, 71 * 168}, Case{0.0f, 0}, Case{-0.5f, 0},
                          Case{0.999f, 70 * 168}}) {
        knob->setValue(c.value);
        const auto draws = f.drawsOf(knob);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.front().bitmap, strip);
        EXPECT_EQ(draws.front().offset, CPoint(0, c.offset)) << c.value;
        EXPECT_EQ(draws.front().dest, knob->getViewSize());
    }
}

TEST_F(AngleKnobTest, TheSpreadArcHasOneDotEvery0p0015OnEachSide) {
    struct Case {
        float spread;
        int perSide;
    };
    // Half the spread lies on each side and only whole steps count: 0.25 / 0.0015 = 166.7 gives
    // 166 dots, and 0.00145 / 0.0015 is less than one and gives none.
    for (const Case& c :
         {Case{0.5f, 166}, Case{1.0f, 333}, Case{0.003f, 1}, Case{0.0029f, 0}, Case{0.0f, 0}}) {
        EXPECT_EQ(CKnob2::arcDotsPerSide(c.spread), c.perSide) << c.spread;
        knob->setValue(0.25f);
        knob->spreadValue = c.spread;
        const auto draws = f.drawsOf(knob);
        // The order of the records matters below: strip, value dot, then the arc in pairs, with
        // the dot above the value before the one below it.
        ASSERT_EQ(draws.size(), 2u + 2u * c.perSide) << c.spread; // strip, dot, arc
        const CRect& handle = draws[1].dest;
        EXPECT_EQ(handle, CRect(50 + 7 - 5, 60 + 84 - 5, 50 + 7 + 5, 60 + 84 + 5)); // centred on the value
        if (c.perSide > 0) {
            CPoint up, down;
            knob->valueToPoint(up, 0.25f + 0.0015f);
            knob->valueToPoint(down, 0.25f - 0.0015f);
            EXPECT_EQ(draws[2].dest.left, 50 + up.h - 5);
            EXPECT_EQ(draws[3].dest.top, 60 + down.v - 5);
        }
    }
    // A quarter turn each way at spread 0.5: the last dots sit near the top and the bottom.
    knob->spreadValue = 0.5f;
    const auto draws = f.drawsOf(knob);
    // The last pair is 166 steps out. The upper dot is at 0.25 + 0.249 = 0.499, near row 161, and
    // the lower one at 0.001, near row 7. Adding 5 and taking off 60 turns the picture's top in
    // the frame into its centre inside the knob.
    EXPECT_NEAR(draws[draws.size() - 2].dest.top + 5 - 60, 161, 2);
    EXPECT_NEAR(draws.back().dest.top + 5 - 60, 7, 2);
    // Spreads the screen never sets are drawn as the nearest sensible arc.
    knob->spreadValue = NAN;
    // Not a number gives no arc at all, just the strip and the value dot.
    EXPECT_EQ(f.drawsOf(knob).size(), 2u);
    // A huge spread is held to that of 1.0, which keeps the number of dots at 333 a side.
    knob->spreadValue = 1e30f;
    EXPECT_EQ(f.drawsOf(knob).size(), 2u + 2u * 333);
}

TEST_F(AngleKnobTest, ACircularDragTurnsFreelyAcrossTheTop) {
    knob->setValue(0.98f);
    // From 0.99 to 0.02 is a short step over the top, where the value wraps. The knob has to
    // follow the pointer and not hold at 1.
    f.drag(absolute(0.98f), {absolute(0.99f), absolute(0.02f)});
    EXPECT_NEAR(knob->getValue(), 0.02f, 0.01f);
    EXPECT_EQ(f.editor.edits, (std::vector<std::pair<char, long>>{{'b', 4}, {'e', 4}}));
    // And back.
    f.drag(absolute(0.02f), {absolute(0.01f), absolute(0.97f)});
    EXPECT_NEAR(knob->getValue(), 0.97f, 0.01f);
}

TEST_F(AngleKnobTest, AHiddenValueStillTakesTheMouse) {
    // The hidden value alone does not keep this knob from taking the mouse; a drag replaces it
    // with the pointer's value.
    knob->setValue(kHiddenControlValue);
    f.drag(absolute(0.25f), {absolute(0.25f)});
    EXPECT_NEAR(knob->getValue(), 0.25f, 0.01f);
}

TEST_F(AngleKnobTest, CommandClickWheelAndArrowKeys) {
    knob->setValue(0.1f);
    f.click(absolute(0.3f), kLButton | kControl);
    // The default of 0.5, not the 0.3 under the pointer, and set without an edit bracket.
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(f.editor.edits.empty());
    // One wheel unit adds 0.1.
    EXPECT_TRUE(f.frame->wheel(absolute(0.5f), 1.0f));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
    // Keys go to the view with the focus. An arrow key steps by 0.1, and by 0.01 with shift, so
    // the value goes from 0.6 to 0.5 and then to 0.49.
    f.frame->setFocusView(knob);
    CKeyCode down;
    down.virt = kVKeyDown;
    EXPECT_EQ(f.frame->keyDown(down), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    down.modifier = kShift;
    f.frame->keyDown(down);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.49f);
}

TEST_F(AngleKnobTest, ANewHandlePictureSetsTheInset) {
    CBitmap* wide = solidBitmap(16, 16, kRed);
    knob->setHandleBitmap(wide);
    EXPECT_EQ(knob->getInsetValue(), 10); // 8 + 2.0
    knob->setHandleBitmap(dot);
    EXPECT_EQ(knob->getInsetValue(), 7);
    // Taking the handle away leaves the inset as the last picture set it.
    knob->setHandleBitmap(nullptr);
    EXPECT_EQ(knob->getInsetValue(), 7);
    // Only the test's own reference is left, which shows that the knob released the picture when
    // it was replaced.
    EXPECT_EQ(wide->getNbReference(), 1); // the knob let it go
    wide->forget();
}

// Every screen control writes its own parameter, inside an edit of its tag.
TEST_F(EditorTest, EachControlWritesItsParameter) {
    // A format that shows all the controls used below; in binaural the spread, LFE, cutoff and DC
    // controls are hidden and would ignore the mouse.
    openWith(6, kOutputFormat51Itu, 4);
    struct Case {
        const char* name;
        CControl* control;
        VstInt32 parameter;
        CPoint press;
        std::vector<CPoint> path;
    };
    const CRect cutoff = editor->cutoffKnob->getViewSize();
    const Case cases[] = {
        {"mute",
         editor->muteButton,
         kVstParamSrcMute,
         centre(editor->muteButton),
         {centre(editor->muteButton)}},
        {"sync",
         editor->syncButton,
         kVstParamLfoSync,
         centre(editor->syncButton),
         {centre(editor->syncButton)}},
        {"direction",
         editor->directionButton,
         kVstParamLfoDirection,
         centre(editor->directionButton),
         {centre(editor->directionButton)}},
        {"dc", editor->dcButton, kVstParamDcBlocker, centre(editor->dcButton), {centre(editor->dcButton)}},
        {"solo",
         editor->soloButton,
         kVstParamSrcSolo,
         centre(editor->soloButton),
         {centre(editor->soloButton)}},
        {"gain", editor->gainSlider, kVstParamSrcGain, CPoint(299, 150), {CPoint(299, 160)}},
        {"master", editor->masterGainSlider, kVstParamMasterGain, CPoint(633, 300), {CPoint(633, 320)}},
        {"angle", editor->angleKnob, kVstParamSrcAngle, CPoint(60, 156), {CPoint(141, 238)}},
        {"spread", editor->spreadKnob, kVstParamSrcSpread, CPoint(60, 396), {CPoint(86, 342)}},
        {"rate", editor->rateKnob, kVstParamLfoRate, CPoint(172, 396), {CPoint(198, 342)}},
        {"lfe gain", editor->lfeGainKnob, kVstParamLfeGain, CPoint(509, 328), {CPoint(535, 274)}},
        // Round the top to the far end: a jump across the gap at the bottom would be held.
        {"cutoff",
         editor->cutoffKnob,
         kVstParamFilterCutoff,
         CPoint(cutoff.left + 4, cutoff.bottom - 4),
         {CPoint(cutoff.left, cutoff.top + 30), CPoint(cutoff.left + 31, cutoff.top),
          CPoint(cutoff.right, cutoff.top + 30), CPoint(cutoff.right - 4, cutoff.bottom - 4),
          CPoint(cutoff.left + 36, cutoff.bottom + 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all cases, so it is emptied for the comparison with exactly one
        // begin and one end. Editor and effect are not reset, and the checks after the loop read
        // the state that the cases have built up.
        log.edits.clear();
        const float before = effect->getParameter(c.parameter);
        drag(c.press, c.path);
        EXPECT_NE(effect->getParameter(c.parameter), before);
        EXPECT_EQ(effect->getParameter(c.parameter), c.control->getValue());
        const long tag = c.control->getTag();
        EXPECT_EQ(log.edits, (std::vector<std::pair<VstInt32, VstInt32>>{{audioMasterBeginEdit, tag},
                                                                         {audioMasterEndEdit, tag}}));
    }
    EXPECT_EQ(log.automations, 0); // the editor sets, the host is not told the values
    // The cutoff knob turned to its top shows 280 Hz; the angle display follows the angle knob.
    EXPECT_EQ(editor->cutoffKnob->getValue(), 1.0f);
    EXPECT_EQ(editor->cutoffDisplay->getText(), "280.00");
    // The angle drag ended straight below the centre, at half a turn. The rate drag ended straight
    // above its knob's centre, at 0.5, which its display shows doubled.
    EXPECT_EQ(editor->angleDisplay->getText(), "180 deg");
    EXPECT_EQ(editor->rateDisplay->getText(), "1.00");
    EXPECT_FLOAT_EQ(editor->angleKnob->spreadValue, editor->spreadKnob->getValue());
}

// The read-backs of angle and rate are exact inverses of their setters, so the refresh after an edit leaves
// each knob where the mouse put it.
TEST_F(EditorTest, TheRefreshLeavesAnEditedControlWhereTheUserSetIt) {
    openWith(2, kOutputFormatStereoMixdown);
    const CRect r = editor->angleKnob->getViewSize();
    for (int step = 0; step < 12; ++step) {
        // Twelve directions, 30 degrees apart. The extra 0.1 radian keeps them off the exact top,
        // where the value wraps between 1 and 0.
        const double a = 2.0 * 3.141592653589793 * step / 12.0 + 0.1;
        const CPoint target(r.left + 84 + static_cast<int>(70 * std::cos(a)),
                            r.top + 84 - static_cast<int>(70 * std::sin(a)));
        // valueFromPoint expects a point inside the knob, while drag takes frame coordinates. The
        // expected value is worked out before the drag, so the knob's own result cannot influence
        // it.
        CPoint local(target.h - r.left, target.v - r.top);
        const float pointed = editor->angleKnob->valueFromPoint(local);
        drag(target, {target});
        // Compared exactly on purpose: the value goes to the effect and comes back in the refresh,
        // and a small rounding difference would already move the knob.
        EXPECT_EQ(editor->angleKnob->getValue(), pointed) << step;
        EXPECT_EQ(effect->getParameter(kVstParamSrcAngle), pointed);
    }
    // A long drag does not creep: the value after many passes is the pointer's.
    const CPoint start(r.left + 84, r.top + 10);
    std::vector<CPoint> still(40, start);
    drag(start, still);
    CPoint local(start.h - r.left, start.v - r.top);
    EXPECT_EQ(editor->angleKnob->getValue(), editor->angleKnob->valueFromPoint(local));
    // The rate knob, whose display shows twice the value, likewise.
    editor->rateKnob->setValue(0.37f);
    // setValue tells nobody, so the edit is reported by hand to set off the write to the effect
    // and the refresh.
    editor->valueChanged(nullptr, editor->rateKnob);
    EXPECT_EQ(editor->rateKnob->getValue(), 0.37f);
    EXPECT_EQ(effect->getParameter(kVstParamLfoRate), 0.37f);
}

TEST_F(EditorTest, HostChangesReachTheScreenWithTheNextEdit) {
    openWith(6, kOutputFormat51Itu);
    effect->setParameter(kVstParamSrcGain, 0.2f);
    effect->setParameter(kVstParamLfeGain, 0.4f);
    effect->setParameter(kVstParamSrcSpread, 0.6f);
    effect->setParameter(kVstParamMasterGain, 0.3f);
    EXPECT_EQ(editor->gainSlider->getValue(), 1.0f); // the editor does not watch the effect
    // Any edit refreshes the screen, so a click on a button unrelated to the changed parameters is
    // enough.
    click(centre(editor->syncButton));
    EXPECT_FLOAT_EQ(editor->gainSlider->getValue(), 0.2f);
    EXPECT_FLOAT_EQ(editor->lfeGainKnob->getValue(), 0.4f);
    EXPECT_EQ(editor->lfeGainDisplay->getText(), "0.40");
    EXPECT_FLOAT_EQ(editor->angleKnob->spreadValue, 0.6f);
    EXPECT_FLOAT_EQ(editor->masterGainSlider->getValue(), 1.0f); // the refresh leaves the master slider
}

TEST_F(EditorTest, HiddenControlsDrawNothingAndIgnoreTheMouse) {
    openWith(2, kOutputFormatBinaural);
    CBitmap* bg = editor->getBackgroundBitmap();
    for (CControl* c :
         {static_cast<CControl*>(editor->spreadKnob), static_cast<CControl*>(editor->spreadDisplay),
          static_cast<CControl*>(editor->lfeGainKnob), static_cast<CControl*>(editor->lfeGainDisplay),
          static_cast<CControl*>(editor->cutoffKnob), static_cast<CControl*>(editor->cutoffDisplay),
          static_cast<CControl*>(editor->dcButton)})
        EXPECT_TRUE(showsBackground(frame(), bg, c->getViewSize())) << c->getViewSize().left;
    // The counter-check: a control that stays visible must not pass for background.
    EXPECT_FALSE(showsBackground(frame(), bg, editor->rateKnob->getViewSize()));

    // Set while the controls are hidden, so a click or drag that got through would show as a
    // change from these values.
    effect->setParameter(kVstParamDcBlocker, 1.0f);
    effect->setParameter(kVstParamFilterCutoff, 0.5f);
    log.edits.clear();
    click(centre(editor->dcButton));
    drag(centre(editor->cutoffKnob), {CPoint(470, 330)});
    drag(centre(editor->spreadKnob), {CPoint(60, 396)});
    // Still the hidden value and not the effect's 1.0, so the ignored click did not bring about a
    // refresh of this control either.
    EXPECT_EQ(editor->dcButton->getValue(), kHiddenControlValue);
    EXPECT_EQ(editor->cutoffKnob->getValue(), kHiddenControlValue);
    EXPECT_EQ(editor->spreadKnob->getValue(), kHiddenControlValue);
    EXPECT_EQ(effect->getParameter(kVstParamDcBlocker), 1.0f);
    EXPECT_EQ(effect->getParameter(kVstParamFilterCutoff), 0.5f);
    EXPECT_TRUE(log.edits.empty());
}

TEST_F(EditorTest, TheWheelOverAHiddenLfeKnobShowsItAtZero) {
    // Not zero, so the 0 read from the effect at the end must have been written by the wheel.
    effect->setParameter(kVstParamLfeGain, 0.7f);
    openWith(2, kOutputFormatStereoMixdown);
    ASSERT_EQ(editor->lfeGainKnob->getValue(), kHiddenControlValue);
    EXPECT_TRUE(frame()->wheel(centre(editor->lfeGainKnob), 1.0f));
    // The step starts from the hidden value and not from the effect's 0.7, and ends at 0, which is
    // then written to the effect.
    EXPECT_EQ(editor->lfeGainKnob->getValue(), 0.0f);
    EXPECT_EQ(effect->getParameter(kVstParamLfeGain), 0.0f);
    EXPECT_FALSE(editor->isLfeShown()); // the rest of the group stays hidden
    EXPECT_EQ(editor->lfeGainDisplay->getValue(), kHiddenControlValue);
    EXPECT_FALSE(showsBackground(frame(), editor->getBackgroundBitmap(), editor->lfeGainKnob->getViewSize()));
}

TEST_F(EditorTest, ArrowKeysStepTheFocusedKnob) {
    openWith(2, kOutputFormatStereoMixdown);
    effect->setParameter(kVstParamLfoRate, 0.5f);
    frame()->setFocusView(editor->rateKnob);
    CKeyCode up;
    up.virt = kVKeyUp;
    EXPECT_EQ(frame()->keyDown(up), 1);
    // The knob had not yet seen the 0.5 set on the effect, so the test compares the two with each
    // other and not with a fixed number.
    EXPECT_FLOAT_EQ(effect->getParameter(kVstParamLfoRate), editor->rateKnob->getValue());
    CKeyCode other;
    // A key code with no key set is not handled, which is reported as -1 where a used key gives 1.
    EXPECT_EQ(frame()->keyDown(other), -1);
}

TEST_F(EditorTest, ScreenshotsShowTheScreen) {
    struct Case {
        VstInt32 outputs;
        int32_t format;
        const char* file;
    };
    // Set before an editor is open; a later change would not show without an edit.
    effect->setParameter(kVstParamSrcSpread, 0.35f);
    effect->setParameter(kVstParamSrcAngle, 0.1f);
    for (const Case& c : {Case{8, kOutputFormat71Itu, "editor_71.png"},
                          Case{2, kOutputFormatBinaural, "editor_binaural.png"}}) {
        openWith(c.outputs, c.format);
        const std::string path = ::testing::TempDir() + c.file;
        ASSERT_TRUE(frame()->saveScreenshot(path));
        cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(shot), editor->getBackgroundBitmap()->getWidth());
        cairo_surface_destroy(shot);
        CBitmap* bg = editor->getBackgroundBitmap();
        // What must be visible: the layout picture, the angle knob's dot, the menus, the sliders.
        for (CControl* v :
             {static_cast<CControl*>(editor->layoutPicture), static_cast<CControl*>(editor->formatMenu),
              static_cast<CControl*>(editor->sourceMenu), static_cast<CControl*>(editor->gainSlider),
              static_cast<CControl*>(editor->angleDisplay), static_cast<CControl*>(editor->muteButton)})
            EXPECT_FALSE(showsBackground(frame(), bg, v->getViewSize())) << c.file;
        // The cutoff knob must be missing in binaural and present in 7.1, so one comparison covers
        // both cases.
        EXPECT_EQ(showsBackground(frame(), bg, editor->cutoffKnob->getViewSize()),
                  c.format == kOutputFormatBinaural);
        // Each case opens the editor anew, so this one is closed before the next openWith.
        editor->close();
    }
}

} // namespace
} // namespace orbivox::test
