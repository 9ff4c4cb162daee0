/*
 * Runs windows, controls, timers, menus and bundle lookup without a screen or a user: the window
 * is offscreen, mouse events are sent by calls, time passes only as the event loop is run, and a
 * callback stands in for the person choosing from a menu. Controls made by the fixture share one
 * control class, whose tracking callback writes each phase of a gesture as a line of text for the
 * tests to compare. Several tests also use references after their object is gone and expect an
 * error code.
 */
#include "carbon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> events;
};
// The class callbacks are plain function pointers without a data argument, so they reach the
// current fixture's recorder through this global. It is set only between SetUp and TearDown.
Recorder* recorder = nullptr;

void drawNothing(ControlRef, CGContextRef, UInt32) {}
// Writes lines such as "press 20,15 m2560 #2": horizontal before vertical, then the modifiers and
// the control's tag. The phase indexes the names directly, so the phases must count from 0 in this
// order.
void record(ControlRef control, ControlTrackPhase phase, Point where, UInt32 modifiers) {
    const char* names[] = {"press", "drag", "release"};
    recorder->events.push_back(std::string(names[phase]) + " " + std::to_string(where.h) + "," +
                               std::to_string(where.v) + " m" + std::to_string(modifiers) + " #" +
                               std::to_string(reinterpret_cast<intptr_t>(GetControlReference(control))));
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = &rec;
        ASSERT_EQ(CreateOffscreenWindow(100, 50, 200, 100, 0, &window), noErr);
        const ControlClassCallbacks callbacks{drawNothing, record};
        ASSERT_EQ(RegisterControlClass("test", &callbacks, &controlClass), noErr);
    }
    // The window goes first and takes its controls with it, so none is left when their class is
    // unregistered.
    void TearDown() override {
        DisposeWindow(window);
        UnregisterControlClass(controlClass);
        recorder = nullptr;
    }
    // Takes left before top, while Rect stores top before left. The tag travels in the control's
    // reference pointer as a plain number and is not dereferenced.
    ControlRef make(short left, short top, short right, short bottom, intptr_t tag) {
        const Rect r{top, left, bottom, right};
        ControlRef control = nullptr;
        EXPECT_EQ(CreateCustomControl(window, &r, controlClass, &control), noErr);
        SetControlReference(control, reinterpret_cast<void*>(tag));
        return control;
    }
    Recorder rec;
    WindowRef window = nullptr;
    ToolboxObjectClassRef controlClass = nullptr;
};

TEST_F(WindowFixture, ValuesClampAndNotifyOnChangeOnly) {
    ControlRef control = make(0, 0, 10, 10, 1);
    SetControl32BitMaximum(control, 200);
    int calls = 0;
    EventHandlerRef handler = nullptr;
    InstallControlValueChangedHandler(
        control, [](ControlRef, void* data) { ++*static_cast<int*>(data); }, &calls, &handler);
    // 500 is held at 200 and counts as the first change. Setting 200 again changes nothing and
    // stays silent, and -5 is held at 0 as the second change, which makes two calls.
    SetControl32BitValue(control, 500);
    EXPECT_EQ(GetControl32BitValue(control), 200);
    SetControl32BitValue(control, 200);
    SetControl32BitValue(control, -5);
    EXPECT_EQ(GetControl32BitValue(control), 0);
    EXPECT_EQ(calls, 2);
    SetControl32BitMaximum(control, 0); // a control without range holds 0
    SetControl32BitValue(control, 7);
    EXPECT_EQ(GetControl32BitValue(control), 0);
    EXPECT_EQ(RemoveEventHandler(handler), noErr);
    // The handler reference is stale after the first removal, and using it again must give an
    // error.
    EXPECT_NE(RemoveEventHandler(handler), noErr);
}

TEST_F(WindowFixture, HandlerOfDisposedControlIsGone) {
    ControlRef control = make(0, 0, 10, 10, 1);
    EventHandlerRef handler = nullptr;
    InstallControlValueChangedHandler(
        control, [](ControlRef, void*) {}, nullptr, &handler);
    // Disposing the control removes its handlers as well, so the reference kept by the caller no
    // longer names anything.
    DisposeControl(control);
    EXPECT_EQ(RemoveEventHandler(handler), paramErr);
}

TEST_F(WindowFixture, PressGoesToFrontmostVisibleControlWhichTracksTheGesture) {
    make(0, 0, 100, 100, 1);
    ControlRef front = make(10, 10, 30, 30, 2);
    // Point takes the vertical value first, so this is 20 across and 15 down, inside both
    // controls; the later one is in front. optionKey and shiftKey are 2048 + 512 = 2560.
    SendMouseDown(window, Point{15, 20}, optionKey | shiftKey);
    // The new position lies over control 1, which still receives nothing. Drag and release are
    // given no modifiers here and report those of the press.
    SendMouseDragged(window, Point{80, 90}); // outside the control: still its gesture
    SendMouseUp(window, Point{81, 91});
    SetControlVisibility(front, false, false);
    SendMouseDown(window, Point{15, 20}, cmdKey);
    SendMouseUp(window, Point{15, 20});
    const std::vector<std::string> expected = {"press 20,15 m2560 #2", "drag 90,80 m2560 #2",
                                               "release 91,81 m2560 #2", "press 20,15 m256 #1",
                                               "release 20,15 m256 #1"};
    EXPECT_EQ(rec.events, expected);
    // The global position is the window's origin, 100 and 50, plus the local point of the last
    // mouse event.
    Point global;
    GetGlobalMouse(&global);
    EXPECT_EQ(global.h, 100 + 20);
    EXPECT_EQ(global.v, 50 + 15);
}

TEST_F(WindowFixture, ControlsOfADisposedWindowCanStillBeDisposed) {
    ControlRef control = make(0, 0, 10, 10, 1);
    EventHandlerRef handler = nullptr;
    InstallControlValueChangedHandler(
        control, [](ControlRef, void*) {}, nullptr, &handler);
    DisposeWindow(window);
    // Cleared so that TearDown does not dispose of the same window a second time.
    window = nullptr;
    DisposeControl(control); // already gone with the window: ignored
    EXPECT_EQ(RemoveEventHandler(handler), paramErr);
}

TEST_F(WindowFixture, HiddenContainerHidesItsControls) {
    ControlRef pane = nullptr;
    const Rect r{0, 0, 50, 50};
    CreateUserPaneControl(window, &r, 0, &pane);
    ControlRef child = make(5, 5, 20, 20, 3);
    EmbedControl(child, pane);
    // The child is already inside the pane, so putting the pane into the child would close a loop.
    EXPECT_EQ(EmbedControl(pane, child), paramErr); // no cycles
    SetControlVisibility(pane, false, false);
    // The child itself was never hidden; its visibility also depends on the container. The press
    // at 10,10 falls inside its bounds, so only this keeps it from being tracked.
    EXPECT_FALSE(IsControlVisible(child));
    SendMouseDown(window, Point{10, 10}, 0);
    EXPECT_TRUE(rec.events.empty());
    // SizeControl takes a width and a height. The pane starts at 0,0, so they equal its right and
    // bottom edges.
    SizeControl(pane, 70, 30);
    Rect bounds;
    GetControlBounds(pane, &bounds);
    EXPECT_EQ(bounds.right, 70);
    EXPECT_EQ(bounds.bottom, 30);
}

TEST(Carbon, TimersFireInOrderOnThePumpedClock) {
    std::vector<int> fired;
    EventLoopTimerRef repeating = nullptr, once = nullptr;
    auto proc = [](EventLoopTimerRef, void* data) { static_cast<std::vector<int>*>(data)->push_back(1); };
    auto onceProc = [](EventLoopTimerRef, void* data) { static_cast<std::vector<int>*>(data)->push_back(2); };
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, proc, &fired, &repeating), noErr);
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.07, 0, onceProc, &fired, &once), noErr);
    RunCurrentEventLoop(0.04);
    EXPECT_TRUE(fired.empty());
    // The runs add up to 0.16. The repeating timer fires at 0.05, 0.10 and 0.15 and the single one
    // at 0.07, which gives 1, 2, 1, 1.
    RunCurrentEventLoop(0.12);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 1, 1}));
    // The repeating timer has to be removed by hand, as it holds a pointer to this test's vector.
    // The one with interval 0 went away by itself after firing.
    EXPECT_EQ(RemoveEventLoopTimer(repeating), noErr);
    EXPECT_EQ(RemoveEventLoopTimer(once), paramErr); // already gone
    EXPECT_EQ(InstallEventLoopTimer(GetMainEventLoop(), -1, 0, proc, &fired, nullptr), paramErr);
}

TEST(Carbon, PopUpMenuChoiceComesFromTheChooser) {
    MenuRef menu = nullptr;
    CreateNewMenu(7, 0, &menu);
    AppendMenuItemText(menu, "one");
    AppendMenuItemText(menu, "two");
    EXPECT_EQ(GetMenuItemTitle(menu, 2), "two");
    EXPECT_EQ(GetMenuItemTitle(menu, 3), "");
    // The low 16 bits hold the item, counted from 1, so 0 means that nothing was chosen.
    EXPECT_EQ(PopUpMenuSelect(menu, 0, 0, 1) & 0xffff, 0); // no user: dismissed
    struct Pick {
        MenuItemIndex item;
        short popUpItem = 0;
    } pick{2};
    SetPopUpMenuChooser(
        [](MenuRef, short, short, short popUpItem, void* data) {
            static_cast<Pick*>(data)->popUpItem = popUpItem;
            return static_cast<Pick*>(data)->item;
        },
        &pick);
    // The menu's id, 7, is in the high 16 bits and the chosen item in the low ones.
    EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1), (7 << 16) | 2);
    EXPECT_EQ(pick.popUpItem, 1);
    pick.item = 9; // not in the menu
    EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1) & 0xffff, 0);
    // The chooser outlasts the menu call and points to a local variable, so it is taken out before
    // the test returns.
    SetPopUpMenuChooser(nullptr, nullptr);
    DisposeMenu(menu);
}

TEST(Carbon, BundleResourcesByIdentifier) {
    const std::string folder = "/tmp";
    const std::string name = "carbon_bundle_" + std::to_string(getpid()) + ".txt";
    // An empty file is enough, as the lookup is only asked for its path. An unknown name and an
    // unknown identifier both give an empty string.
    FILE* file = std::fopen((folder + "/" + name).c_str(), "w");
    std::fclose(file);
    RegisterBundleResourceFolder("com.example.test", folder.c_str());
    EXPECT_EQ(FindBundleResource("com.example.test", name.c_str()), folder + "/" + name);
    EXPECT_EQ(FindBundleResource("com.example.test", "missing.png"), "");
    EXPECT_EQ(FindBundleResource("com.example.other", name.c_str()), "");
    std::remove((folder + "/" + name).c_str());
}

} // namespace
