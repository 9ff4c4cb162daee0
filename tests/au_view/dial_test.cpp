#include "view_fixture.h"

namespace orbivox::test {
namespace {

class DialTest : public ViewFixture {
protected:
    SInt32 dialValue() { return GetControl32BitValue(row(23)->getCarbonControl()); }
    // Press and release at the same window point.
    void point(short x, short y, UInt32 modifiers = 0) { session.click(x, y, modifiers); }
};

TEST_F(DialTest, PointingSetsTheDirection) {
    open();
    const Pointing cases[] = {
        {"straight up", {140, 100}, 35900},   {"straight left", {100, 158}, 8974},
        {"straight down", {140, 200}, 17950}, {"straight right", {200, 158}, 26925},
        {"on the centre", {140, 158}, 26925},
    };
    for (const Pointing& c : cases) {
        SCOPED_TRACE(c.where);
        point(c.at.x, c.at.y);
        EXPECT_EQ(dialValue(), c.value);
        EXPECT_FLOAT_EQ(param(kParamSourceAngle), static_cast<Float32>(c.value) / 35900.0f * 359.0f);
    }
    point(139, 74); // a pixel left of straight up, at the dial's top edge
    EXPECT_LT(dialValue(), 100);
    EXPECT_EQ(param(kParamSourceAngle) < 1.0f, true);
}

TEST_F(DialTest, PressMovesAtOnceAndTheDragFollows) {
    open();
    session.press(100, 158);
    EXPECT_EQ(dialValue(), 8974);
    session.drag(140, 500); // far outside the dial: the direction still counts
    EXPECT_EQ(dialValue(), 17950);
    session.release(140, -300);
    EXPECT_EQ(dialValue(), 35900);
}

struct RelativeDrag {
    const char* what;
    short dx;
    UInt32 modifiers;
    SInt32 value;
};

TEST_F(DialTest, OptionDragMovesRelativeToTheLastPlainPress) {
    open();
    hostSets(kParamSourceAngle, 90.0f);
    ASSERT_EQ(dialValue(), 9000);
    point(100, 158); // origin: value 9000 at x 100
    const RelativeDrag cases[] = {
        {"10 pixels right", 10, optionKey, 9500},
        {"11 pixels right", 11, optionKey, 9500},
        {"10 pixels right with shift", 10, optionKey | shiftKey, 9005},
        {"10 pixels left", -10, optionKey, 8500},
        {"far right", 900, optionKey, 35900},
        {"far left", -900, optionKey, 0},
    };
    for (const RelativeDrag& c : cases) {
        SCOPED_TRACE(c.what);
        session.press(100, 158, c.modifiers); // an option press inside the dial records no origin
        session.drag(static_cast<short>(100 + c.dx), 158);
        session.release(static_cast<short>(100 + c.dx), 158);
        EXPECT_EQ(dialValue(), c.value);
    }
}

TEST_F(DialTest, CommandClickSetsTheDefaultAngle) {
    open();
    hostSets(kParamSourceAngle, 200.0f);
    point(140, 100, cmdKey);
    EXPECT_EQ(param(kParamSourceAngle), 0.0f);
    point(140, 100, controlKey); // the right click does nothing here
    EXPECT_EQ(param(kParamSourceAngle), 0.0f);
}

} // namespace
} // namespace orbivox::test
