/*
 * Exercises the LFE cutoff knob, whose control value counts whole hertz above 80, so 100 stands
 * for 180 Hz. Plain presses make the knob follow the direction from its centre to the pointer,
 * while Option drags measure sideways distance from an origin left by the last plain press. The
 * remaining tests cover the Command click, the look-alike on the other layer and a knob of the
 * same class at a finer resolution.
 */
#include "view_fixture.h"

#include "caugui_knob_int.h"

#include <cmath>

namespace orbivox::test {
namespace {

class SteppedKnobTest : public ViewFixture {
protected:
    void SetUp() override {
        open(2, 6);
        hostSets(kParamOutputFormat, 9); // 5.1: the live LFE controls
        ASSERT_EQ(lfePane()->getLayer(), 1);
    }
    SInt32 knobValue() { return GetControl32BitValue(row(13)->getCarbonControl()); }
    // A plain press at the centre, released at the point.
    void pointFromCentre(short x, short y) {
        session.press(kCutoffKnobCentre.x, kCutoffKnobCentre.y);
        session.release(x, y);
    }
};

TEST_F(SteppedKnobTest, PointingSnapsToWholeHertz) {
    // The side values fit a sweep of 270 degrees with a gap at the bottom: left is 45/270 of 200 =
    // 33.3, cut to 33, and right is 225/270 of 200 = 166.7, cut to 166.
    const Pointing cases[] = {
        {"straight up", {435, 272}, 100},
        {"straight left", {405, 298}, 33},
        {"straight right", {465, 298}, 166},
        {"on the centre", {435, 298}, 166},
        {"straight below", {435, 328}, 0},
        {"a pixel right of straight below", {436, 328}, 200},
        {"a pixel left of straight below", {434, 328}, 0},
    };
    for (const Pointing& c : cases) {
        SCOPED_TRACE(c.where);
        pointFromCentre(c.at.x, c.at.y);
        EXPECT_EQ(knobValue(), c.value);
        EXPECT_FLOAT_EQ(param(kParamLfeCutoff), 80.0f + static_cast<Float32>(c.value));
    }
}

TEST_F(SteppedKnobTest, PlainPressChangesNothingUntilTheRelease) {
    session.press(405, 298);
    EXPECT_EQ(param(kParamLfeCutoff), 180.0f);
    session.drag(435, 272);
    EXPECT_FLOAT_EQ(param(kParamLfeCutoff), 180.0f); // straight up is where it already stands
    session.release(465, 298);
    EXPECT_FLOAT_EQ(param(kParamLfeCutoff), 246.0f);
}

TEST_F(SteppedKnobTest, OptionDragMovesOneHertzPerTwoPixels) {
    session.press(kCutoffKnobCentre.x, kCutoffKnobCentre.y); // origin: value 100 at the centre
    session.release(kCutoffKnobCentre.x, 272);
    ASSERT_EQ(knobValue(), 100);
    for (UInt32 modifiers : {UInt32(optionKey), UInt32(optionKey | shiftKey)}) {
        session.press(kCutoffKnobCentre.x + 10, kCutoffKnobCentre.y, modifiers);
        // 100 + 10/2 = 105. The second round expects 105 again although the knob was left at 200,
        // so an Option press keeps the origin of the plain press. The far drags would give -100
        // and 600 and are held to 0 and 200.
        EXPECT_EQ(knobValue(), 105);
        session.drag(kCutoffKnobCentre.x - 400, kCutoffKnobCentre.y);
        EXPECT_EQ(knobValue(), 0);
        session.release(kCutoffKnobCentre.x + 1000, kCutoffKnobCentre.y);
        EXPECT_EQ(knobValue(), 200);
    }
}

TEST_F(SteppedKnobTest, CommandClickSetsTheDefault) {
    // Moves off the default first, to 80 + 33 = 113, so that the Command click has something to
    // change.
    pointFromCentre(405, 298);
    ASSERT_FLOAT_EQ(param(kParamLfeCutoff), 113.0f);
    session.click(kCutoffKnobCentre.x, kCutoffKnobCentre.y, cmdKey);
    EXPECT_EQ(knobValue(), 100);
    EXPECT_EQ(param(kParamLfeCutoff), 180.0f);
}

TEST_F(SteppedKnobTest, LookAlikeKeepsZero) {
    // Format 0 shows layer 0, so the same clicks now land on row 14, whose range is 0.
    hostSets(kParamOutputFormat, 0);
    ASSERT_EQ(lfePane()->getLayer(), 0);
    pointFromCentre(465, 298);
    session.press(kCutoffKnobCentre.x + 20, kCutoffKnobCentre.y, optionKey);
    session.release(kCutoffKnobCentre.x + 40, kCutoffKnobCentre.y);
    EXPECT_EQ(GetControl32BitValue(row(14)->getCarbonControl()), 0);
    EXPECT_EQ(param(kParamLfeCutoff), 180.0f);
}

TEST_F(SteppedKnobTest, AboveResolutionOneItLandsOnWholeUnits) {
    // A knob of this kind at resolution 100 over Channel Gain (range 1), in the screen's top-left corner.
    CAAUParameter gain(session.unit(), kParamChannelGain, kAudioUnitScope_Global, 0);
    eRect where(0, 0, 62, 61);
    auto* knob = new CAUGuiKnobInt(guiMan(), gain, &where, 100, nullptr, nullptr);
    mainPane()->addCtrl(knob);
    ASSERT_EQ(GetControl32BitMaximum(knob->getCarbonControl()), 100);
    bool sawMaximum = false;
    // Goes clockwise round the centre in 24 steps of 15 degrees; step 6 releases at (56, 30).
    for (int step = 0; step < 24; ++step) {
        const double a = step * 3.141592653589793 / 12;
        const short x = static_cast<short>(31 + std::lround(25 * std::sin(a)));
        const short y = static_cast<short>(30 - std::lround(25 * std::cos(a)));
        session.press(31, 30);
        session.release(x, y);
        const SInt32 value = GetControl32BitValue(knob->getCarbonControl());
        // One whole unit is 100 control steps and the range is 1, so only the two ends are
        // possible.
        EXPECT_TRUE(value == 0 || value == 100) << "step " << step << ": " << value;
        sawMaximum = sawMaximum || value == 100;
    }
    // Without this, a knob stuck at 0 would pass.
    EXPECT_TRUE(sawMaximum);
}

} // namespace
} // namespace orbivox::test
