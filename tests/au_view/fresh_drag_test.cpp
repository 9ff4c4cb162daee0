// Relative drags before any plain press: the drag origin is the program's initial one (value 0 at
// x 0). Each case needs a fresh process, so this executable holds one test per knob kind, and
// CTest runs each on its own.
#include "view_fixture.h"

namespace orbivox::test {
namespace {

using FreshDragTest = ViewFixture;

TEST_F(FreshDragTest, DialMeasuresFromTheInitialOrigin) {
    open();
    hostSets(kParamSourceAngle, 180.0f);
    // Local x 10: d = 0 - 10, so the value is 0 + 100 x 5.
    session.click(22 + 34 + 10, kDialCentre.y, optionKey);
    EXPECT_EQ(GetControl32BitValue(row(23)->getCarbonControl()), 500);
}

TEST_F(FreshDragTest, SteppedKnobMeasuresFromTheInitialOrigin) {
    open(2, 6);
    hostSets(kParamOutputFormat, 9.0f);
    // Local x 20: d = -20, so the value is 0 + 10.
    session.click(363 + 41 + 20, kCutoffKnobCentre.y, optionKey);
    EXPECT_EQ(GetControl32BitValue(row(13)->getCarbonControl()), 10);
    EXPECT_FLOAT_EQ(param(kParamLfeCutoff), 90.0f);
}

} // namespace
} // namespace orbivox::test
