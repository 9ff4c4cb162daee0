/*
 * Tests the plug-in's view from both sides: parameter changes by the host must move the controls,
 * and mouse gestures at window points must set the parameters. Controls are found by row number
 * and hold whole numbers, so the expected values are parameter values on each control's own scale.
 * Each test opens the view first, and after direct parameter calls it has to let the view settle
 * before reading controls. Some points hold a live control or an inert look-alike depending on the
 * output format, so several tests choose the format before they click.
 */
#include "view_fixture.h"

namespace orbivox::test {
namespace {

using ControlsTest = ViewFixture;

// One parameter can drive several controls with different scales. A cutoff of 113, for example, is
// expected as 33 on row 13 and as 3300 on row 15, the same distance above 80 counted in
// hundredths.
struct HostChange {
    AudioUnitParameterID id;
    Float32 value;
    std::vector<std::pair<int, SInt32>> rows; // row, control value
};

TEST_F(ControlsTest, ControlsFollowHostChanges) {
    open(3, 8);
    hostSets(kParamOutputFormat, 9); // LFE controls live
    const HostChange changes[] = {
        {kParamChannelGain, 0.25f, {{1, 25}}},
        {kParamMasterGain, 0.5f, {{2, 50}}},
        {kParamMute, 1.0f, {{3, 1}}},
        {kParamTempoSync, 1.0f, {{5, 1}}},
        {kParamClockwiseSpin, 1.0f, {{6, 1}}},
        {kParamLfoRate, 1.5f, {{7, 150}, {8, 150}}},
        {kParamBlockDc, 1.0f, {{11, 1}}},
        {kParamLfeCutoff, 113.0f, {{13, 33}, {15, 3300}}},
        {kParamLfeGain, 0.4f, {{17, 40}, {19, 40}}},
        {kParamSourceAngle, 90.0f, {{23, 9000}, {24, 90}}},
        {kParamSpreadAmount, 0.3f, {{25, 30}, {27, 30}}},
        {kParamOutputFormat, 11.0f, {{29, 11}}},
    };
    // All changes are sent before the view settles once, so the controls have to catch up with the
    // whole batch. The format comes last in the list, after the changes that need the LFE
    // controls.
    for (const HostChange& change : changes)
        ASSERT_EQ(session.setParameter(change.id, change.value), noErr);
    settle();
    for (const HostChange& change : changes) {
        for (const auto& [number, expected] : change.rows) {
            SCOPED_TRACE("parameter " + std::to_string(change.id) + ", row " + std::to_string(number));
            EXPECT_EQ(GetControl32BitValue(row(number)->getCarbonControl()), expected);
        }
    }
    // A new selection brings source 3's settings into the slot, and the controls follow them.
    hostSets(kParamSourceSelection, 2.0f);
    EXPECT_EQ(GetControl32BitValue(row(9)->getCarbonControl()), 2);
    EXPECT_EQ(GetControl32BitValue(row(23)->getCarbonControl()), 0);
    EXPECT_EQ(GetControl32BitValue(row(1)->getCarbonControl()), 100);
    // Going back must bring up the first source's 90 degrees again, which shows that the selection
    // did not overwrite them.
    hostSets(kParamSourceSelection, 0.0f);
    EXPECT_EQ(GetControl32BitValue(row(23)->getCarbonControl()), 9000);
}

TEST_F(ControlsTest, HostValuesOutsideTheRangePinTheControls) {
    // The gain control stops at its top of 100 and the angle control at its bottom of 0. Only the
    // controls are checked, not the parameter values behind them.
    open();
    hostSets(kParamChannelGain, 7.0f);
    EXPECT_EQ(GetControl32BitValue(row(1)->getCarbonControl()), 100);
    hostSets(kParamSourceAngle, -20.0f);
    EXPECT_EQ(GetControl32BitValue(row(23)->getCarbonControl()), 0);
}

// A path of one point is a plain click, and the modifier keys apply to the press alone.
struct MouseEdit {
    const char* what;
    std::vector<ScreenPoint> path; // press, drags, release
    UInt32 modifiers;
    AudioUnitParameterID id;
    Float32 expected;
};

TEST_F(ControlsTest, ControlsSetTheirParameters) {
    open();
    hostSets(kParamOutputFormat, 9);
    // The edits share one view and build on each other, so their order matters. The rate display
    // starts from the 1.0 left by the knob, and 10 pixels add 0.2; the cutoff display goes from
    // 180 to 190 in 5 pixels. The command-clicks come last, when gain, cutoff and angle have all
    // left their defaults.
    const MouseEdit edits[] = {
        {"mute toggles on", {{281, 227}}, 0, kParamMute, 1.0f},
        {"mute toggles off", {{281, 227}}, 0, kParamMute, 0.0f},
        {"solo", {{281, 256}}, 0, kParamSolo, 1.0f},
        {"tempo sync", {{246, 355}}, 0, kParamTempoSync, 1.0f},
        {"clockwise", {{246, 390}}, 0, kParamClockwiseSpin, 1.0f},
        {"block dc", {{463, 365}}, 0, kParamBlockDc, 1.0f},
        {"channel gain slider at half travel", {{299, 60}, {299, 113}}, 0, kParamChannelGain, 0.5f},
        {"master slider at half travel", {{633, 280}}, 0, kParamMasterGain, 0.5f},
        {"lfo knob straight up", {{198, 345}}, 0, kParamLfoRate, 1.0f},
        {"lfo display dragged up 10 pixels", {{199, 329}, {199, 319}}, 0, kParamLfoRate, 1.2f},
        {"spread knob straight up", {{85, 348}}, 0, kParamSpreadAmount, 0.5f},
        {"lfe gain knob straight up", {{536, 273}}, 0, kParamLfeGain, 0.5f},
        {"lfe cutoff display dragged up 5 pixels", {{436, 255}, {436, 250}}, 0, kParamLfeCutoff, 190.0f},
        {"angle display dragged up 10 pixels", {{215, 28}, {215, 18}}, 0, kParamSourceAngle, 30.0f},
        {"command-click sets the default gain", {{299, 150}}, cmdKey, kParamChannelGain, 1.0f},
        {"command-click sets the default cutoff", {{435, 298}}, cmdKey, kParamLfeCutoff, 180.0f},
        {"command-click sets the default angle", {{140, 100}}, cmdKey, kParamSourceAngle, 0.0f},
    };
    for (const MouseEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        session.press(edit.path.front().x, edit.path.front().y, edit.modifiers);
        // Every point after the first is dragged to, including the last, where the button is then
        // released.
        for (size_t i = 1; i < edit.path.size(); ++i)
            session.drag(edit.path[i].x, edit.path[i].y);
        session.release(edit.path.back().x, edit.path.back().y);
        EXPECT_FLOAT_EQ(param(edit.id), edit.expected);
        settle(); // the other controls of the parameter follow
    }
}

TEST_F(ControlsTest, LookAlikesChangeNothing) {
    open();
    EXPECT_EQ(layers(), (std::vector<int>{0, 0, 0}));
    // The format is still the default here, and the gestures use the points where the other test
    // finds live controls. One comparison with this snapshot covers them all.
    const std::vector<Float32> before = settings();
    choose(1);
    // Block DC, LFE cutoff knob and display, LFE gain knob and display look-alikes.
    session.click(463, 365);
    session.click(463, 365);
    session.press(435, 298);
    session.drag(400, 330);
    session.release(470, 250);
    session.press(435, 298, optionKey);
    session.drag(500, 298);
    session.release(500, 298);
    session.press(536, 298);
    session.drag(560, 270);
    session.release(560, 270);
    session.click(436, 255); // a display of one blank item: the menu's only pick
    session.click(534, 255, cmdKey);
    EXPECT_EQ(menuRequest.titles, (std::vector<std::string>{" "}));
    EXPECT_EQ(settings(), before);
    // The spread look-alikes on Binaural.
    hostSets(kParamOutputFormat, 1);
    // Changing the format alters the settings themselves, so the spread gestures need a snapshot
    // of their own.
    const std::vector<Float32> binaural = settings();
    session.press(85, 348);
    session.drag(110, 348);
    session.release(110, 348);
    session.click(85, 331);
    EXPECT_EQ(settings(), binaural);
    for (int number : {16, 20, 28})
        EXPECT_EQ(dynamic_cast<CAUGuiDisplay*>(row(number))->getText(), " ");
    EXPECT_EQ(GetControl32BitValue(row(12)->getCarbonControl()), 0); // the Block DC look-alike stays off
}

TEST_F(ControlsTest, DisplaysShowValueTexts) {
    open(3, 8);
    hostSets(kParamLfeCutoff, 113.0f);
    hostSets(kParamSourceAngle, 90.0f);
    hostSets(kParamOutputFormat, 13.0f);
    hostSets(kParamSourceSelection, 2.0f);
    // The text gives the parameter value and not the control's own number, which is 3300 for this
    // cutoff. Texts are compared exactly, including the space at the end of the format name.
    EXPECT_EQ(dynamic_cast<CAUGuiDisplay*>(row(15))->getText(), "113.00");
    EXPECT_EQ(dynamic_cast<CAUGuiDisplay*>(row(29))->getText(), "6.1-ch AES/ITU ");
    // The selection counts from 0 and the text from 1.
    EXPECT_EQ(dynamic_cast<CAUGuiDisplay*>(row(9))->getText(), "Source 3");
}

} // namespace
} // namespace orbivox::test
