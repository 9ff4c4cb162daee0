/*
 * Checks the built screen as a whole: its pictures, the size of its pane, the place, type and
 * range of its controls, which of them show, and how the view is created and closed. Most tests
 * call open() and then look at controls by row number through row(), while the creation and
 * closing tests also open a second view instance and pass the arguments to
 * AudioUnitCarbonViewCreate themselves. Positions are window coordinates, and with compositing the
 * main pane starts at (0, 0).
 */
#include "view_fixture.h"

#include "caugui_knob_angle.h"
#include "caugui_knob_int.h"

#include <cstdlib>
#include <filesystem>
#include <typeinfo>
#include <unistd.h>

namespace orbivox::test {
namespace {

// Adds a way to get a view instance that open() has not set up. The caller must close the instance
// with CloseComponent, and must check for null, which stands for a failed open.
class ScreenTest : public ViewFixture {
protected:
    // Another instance of the view component, without a screen yet.
    ComponentInstance openBareView() {
        // The zero flags and mask leave the component flags out of the search, so type, subtype
        // and manufacturer alone decide.
        const ComponentDescription looking{kAudioUnitCarbonViewComponentType, FourCharCode("Orbv"),
                                           FourCharCode("Tlva"), 0, 0};
        ComponentInstance instance = nullptr;
        return OpenAComponent(FindNextComponent(nullptr, &looking), &instance) == noErr ? instance : nullptr;
    }
};

TEST_F(ScreenTest, RegistersTheThirtyFivePicturesInOrderWithTheirSizes) {
    open();
    const char* const names[] = {"background.png",
                                 "stereo.png",
                                 "ch3.png",
                                 "ch4.png",
                                 "quad.png",
                                 "ch5.png",
                                 "pent.png",
                                 "ch6.png",
                                 "hex.png",
                                 "ch7.png",
                                 "oct.png",
                                 "subPaneBG.png",
                                 "spreadPaneBG.png",
                                 "mastergainLayers3.png",
                                 "gainknob.png",
                                 "gain_bg.png",
                                 "muteOff.png",
                                 "muteOn.png",
                                 "soloOff.png",
                                 "soloOn.png",
                                 "syncOrClockwiseOff.png",
                                 "syncOrClockwiseOn.png",
                                 "dcOff.png",
                                 "dcOn.png",
                                 "angle_bg.png",
                                 "angleSpread.png",
                                 "mask2.png",
                                 "angle_dialog.png",
                                 "knob_pointer.png",
                                 "gray_knob.png",
                                 "gray_dialog.png",
                                 "sub_knob.png",
                                 "blue_dialog.png",
                                 "sourcePopup.png",
                                 "formatPopup.png"};
    const auto& images = guiMan()->getImages();
    // Has to stop the test on a mismatch, because the loop runs over the images and indexes the
    // names with the same counter.
    ASSERT_EQ(images.size(), std::size(names));
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(images[i]->getFileName(), names[i]);
        EXPECT_NE(images[i]->getImage(), nullptr);
    }
    // The numbers are positions in the list above: 13 is mastergainLayers3.png, 14 gainknob.png,
    // 25 angleSpread.png and 28 knob_pointer.png. Inserting a picture shifts the ones after it.
    EXPECT_EQ(images[13]->getFrames(), 102);
    EXPECT_EQ(images[25]->getFrames(), 37);
    EXPECT_EQ(images[25]->getWidth(), 168u);
    EXPECT_EQ(images[25]->getHeight(), 168u);
    EXPECT_NE(dynamic_cast<CAUGuiCroppingImage*>(images[14]), nullptr);
    EXPECT_NE(dynamic_cast<CAUGuiMultiSpin*>(images[25]), nullptr);
    EXPECT_NE(dynamic_cast<CAUGuiSpinImage*>(images[28]), nullptr);
}

TEST_F(ScreenTest, PaneIsTheBackgroundsSize) {
    open();
    Rect bounds;
    GetControlBounds(session.viewPane(), &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 672);
    EXPECT_EQ(bounds.bottom - bounds.top, 440);
    EXPECT_EQ(mainPane()->getBounds(), eRect(0, 0, 672, 440));
    // The other controls are children of the main pane or of its layered panes, so they do not
    // count here.
    EXPECT_EQ(guiMan()->getControls().size(), 1u); // the main pane is the only top-level control
}

TEST_F(ScreenTest, WithoutCompositingThePaneGrowsByTheOffset) {
    open();
    // A second view, placed by the host at (30, 20) in a window without compositing.
    WindowRef window = nullptr;
    // The attributes argument is 0, which leaves compositing off; the window opened by the fixture
    // is not used for this view.
    ASSERT_EQ(CreateOffscreenWindow(0, 0, 800, 600, 0, &window), noErr);
    ComponentInstance viewInstance = openBareView();
    ASSERT_NE(viewInstance, nullptr);
    ControlRef root = nullptr, pane = nullptr;
    GetRootControl(window, &root);
    // The requested size is zero, so the 672 x 440 expected below has to come from the background
    // picture and not from the host.
    const Float32Point location{30, 20}, size{0, 0};
    ASSERT_EQ(AudioUnitCarbonViewCreate(viewInstance, session.unit(), window, root, &location, &size, &pane),
              noErr);
    Rect bounds;
    GetControlBounds(pane, &bounds);
    // The main pane itself sits at (30, 20) in the window, so the Carbon pane must reach 30 + 672
    // = 702 across and 20 + 440 = 460 down to hold it.
    EXPECT_EQ(bounds.right - bounds.left, 672 + 30);
    EXPECT_EQ(bounds.bottom - bounds.top, 440 + 20);
    auto* other = static_cast<OrbivoxView*>(GetComponentInstanceStorage(viewInstance));
    EXPECT_EQ(other->getGuiMan()->getControls().at(0)->getBounds(), eRect(30, 20, 672, 440));
    // The view is closed before its window here; the opposite order has a test of its own.
    CloseComponent(viewInstance);
    DisposeWindow(window);
}

// One row of the expected layout. The kind is the typeid name of the exact class, so a derived
// control does not pass for its base.
struct Placement {
    int row;
    eRect bounds; // window coordinates
    eRect fore;
    const char* kind;
};

TEST_F(ScreenTest, EveryControlSitsAtItsRectangle) {
    open();
    // Displays have a smaller inner rectangle: row 8 is inset by 5 on each side, from {164, 319,
    // 71, 21} to {169, 324, 61, 11}, row 9 by 8 and row 29 by 13. Pairs such as 13 and 14 share
    // one rectangle because they lie on different layers of a pane, and only one of the two shows
    // at a time.
    const Placement placements[] = {
        {1, {285, 27, 28, 173}, {286, 36, 26, 154}, typeid(CAUGuiSlider).name()},
        {2, {619, 174, 28, 212}, {619, 174, 28, 212}, typeid(CAUGuiSlider).name()},
        {3, {268, 214, 26, 26}, {268, 214, 26, 26}, typeid(CAUGuiButton).name()},
        {4, {268, 243, 26, 26}, {268, 243, 26, 26}, typeid(CAUGuiButton).name()},
        {5, {233, 342, 26, 26}, {233, 342, 26, 26}, typeid(CAUGuiButton).name()},
        {6, {233, 377, 26, 26}, {233, 377, 26, 26}, typeid(CAUGuiButton).name()},
        {7, {167, 340, 62, 61}, {167, 340, 62, 61}, typeid(CAUGuiKnob).name()},
        {8, {164, 319, 71, 21}, {169, 324, 61, 11}, typeid(CAUGuiDisplay).name()},
        {9, {15, 284, 325, 27}, {23, 292, 309, 11}, typeid(CAUGuiDisplay).name()},
        {10, {363, 201, 243, 194}, {363, 201, 243, 194}, typeid(CAUGuiLayeredPane).name()},
        {11, {450, 352, 26, 26}, {450, 352, 26, 26}, typeid(CAUGuiButton).name()},
        {12, {450, 352, 26, 26}, {450, 352, 26, 26}, typeid(CAUGuiButton).name()},
        {13, {404, 268, 62, 61}, {404, 268, 62, 61}, typeid(CAUGuiKnobInt).name()},
        {14, {404, 268, 62, 61}, {404, 268, 62, 61}, typeid(CAUGuiKnobInt).name()},
        {15, {401, 245, 71, 21}, {406, 250, 61, 11}, typeid(CAUGuiDisplay).name()},
        {16, {401, 245, 71, 21}, {406, 250, 61, 11}, typeid(CAUGuiDisplay).name()},
        {17, {505, 268, 62, 61}, {505, 268, 62, 61}, typeid(CAUGuiKnob).name()},
        {18, {505, 268, 62, 61}, {505, 268, 62, 61}, typeid(CAUGuiKnob).name()},
        {19, {499, 245, 71, 21}, {504, 250, 61, 11}, typeid(CAUGuiDisplay).name()},
        {20, {499, 245, 71, 21}, {504, 250, 61, 11}, typeid(CAUGuiDisplay).name()},
        {21, {22, 38, 237, 237}, {22, 38, 237, 237}, typeid(CAUGuiLayeredPane).name()},
        {22, {51, 317, 68, 102}, {51, 317, 68, 102}, typeid(CAUGuiLayeredPane).name()},
        {23, {56, 74, 168, 168}, {56, 74, 168, 168}, typeid(CAUGuiKnobAngle).name()},
        {24, {180, 18, 71, 21}, {185, 23, 61, 11}, typeid(CAUGuiDisplay).name()},
        {25, {54, 343, 62, 61}, {54, 343, 62, 61}, typeid(CAUGuiKnob).name()},
        {26, {54, 343, 62, 61}, {54, 343, 62, 61}, typeid(CAUGuiKnob).name()},
        {27, {51, 321, 68, 21}, {56, 326, 58, 11}, typeid(CAUGuiDisplay).name()},
        {28, {51, 321, 68, 21}, {56, 326, 58, 11}, typeid(CAUGuiDisplay).name()},
        {29, {360, 123, 288, 37}, {373, 136, 262, 11}, typeid(CAUGuiDisplay).name()},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE("row " + std::to_string(p.row));
        CAUGuiCtrl* control = row(p.row);
        ASSERT_NE(control, nullptr);
        // The std::string on one side makes this a comparison of text; two const char pointers
        // would be compared by address.
        EXPECT_EQ(typeid(*control).name(), std::string(p.kind));
        EXPECT_EQ(control->getBounds(), p.bounds);
        EXPECT_EQ(control->getForeBounds(), p.fore);
        // The Carbon control must lie where the C++ object says it does, because clicks and
        // drawing go through the Carbon side.
        Rect carbon;
        GetControlBounds(control->getCarbonControl(), &carbon);
        EXPECT_EQ(carbon.left, p.bounds.x);
        EXPECT_EQ(carbon.top, p.bounds.y);
        EXPECT_EQ(carbon.right, p.bounds.x + p.bounds.w);
    }
}

TEST_F(ScreenTest, ControlRangesFollowResolutionAndParameterRange) {
    open(3, 8);
    struct Range {
        int row;
        // The maximum is the parameter's range times the control's resolution. Rows 13 and 15 both
        // cover the 200 Hz of the LFE cutoff: the knob in whole hertz gives 200, the display in
        // hundredths gives 200 x 100 = 20000. A list of n entries ends at n - 1, hence 2 for three
        // sources.
        SInt32 maximum;
    };
    // Source selection: 3 sources; Output Format: 16 formats for 8 outputs; look-alikes: no range.
    const Range ranges[] = {{1, 100},  {2, 100},  {3, 1},  {7, 200},    {8, 200}, {9, 2},
                            {12, 0},   {13, 200}, {14, 0}, {15, 20000}, {16, 0},  {23, 35900},
                            {24, 359}, {25, 100}, {26, 0}, {29, 15}};
    for (const Range& r : ranges) {
        SCOPED_TRACE("row " + std::to_string(r.row));
        EXPECT_EQ(GetControl32BitMaximum(row(r.row)->getCarbonControl()), r.maximum);
    }
}

TEST_F(ScreenTest, MissingPicturesDoNotStopTheScreen) {
    // A resource folder without the stereo picture, the knob pointer and the background.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("au_view_missing_" + std::to_string(getpid()));
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(ORBIVOX_AU_RESOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name != "stereo.png" && name != "knob_pointer.png" && name != "background.png")
            std::filesystem::copy_file(entry.path(), folder / name);
    }
    // The variable has to be set before open(), which loads the pictures, and is removed straight
    // after so that later tests in this process find the usual folder.
    setenv("ORBIVOX_AU_RESOURCES", folder.c_str(), 1);
    open();
    unsetenv("ORBIVOX_AU_RESOURCES");
    std::filesystem::remove_all(folder);

    const auto& images = guiMan()->getImages();
    // A missing picture keeps its slot with a null image and zero width, so the indices of the
    // later pictures do not move.
    ASSERT_EQ(images.size(), 35u);
    EXPECT_EQ(images[0]->getImage(), nullptr);
    EXPECT_EQ(images[0]->getWidth(), 0u);
    EXPECT_EQ(images[1]->getImage(), nullptr);
    EXPECT_NE(images[2]->getImage(), nullptr);
    // Without a background the base sizes the pane to the extent of its controls.
    Rect bounds;
    GetControlBounds(session.viewPane(), &bounds);
    // The right edge of row 29: 360 + 288 = 648, one pixel beyond row 2 at 619 + 28 = 647.
    EXPECT_EQ(bounds.right, 648);
    // The bottom edge of row 22: 317 + 102 = 419.
    EXPECT_EQ(bounds.bottom, 419);
    // The controls still work and the screen still draws.
    session.click(281, 227);
    EXPECT_EQ(param(kParamMute), 1.0f);
    EXPECT_NE(DrawWindowContents(session.window()), nullptr);
}

TEST_F(ScreenTest, IdleTimerRedrawsVisibleControlsOnly) {
    open();
    ControlRef hidden = row(13)->getCarbonControl(); // the LFE cutoff knob, hidden in stereo
    ControlRef mute = row(3)->getCarbonControl();
    // Counts requests to draw and not pixels, so the result does not depend on whether a redraw
    // changes the picture.
    const UInt32 hiddenBefore = GetControlDrawRequestCount(hidden);
    const UInt32 muteBefore = GetControlDrawRequestCount(mute);
    RunCurrentEventLoop(0.2);
    EXPECT_EQ(GetControlDrawRequestCount(hidden), hiddenBefore);
    // Four requests in 0.2 seconds mean one at least about every 50 ms. There is no upper bound,
    // since a faster timer is no error here.
    EXPECT_GE(GetControlDrawRequestCount(mute), muteBefore + 4);
}

// In the LFE pane the odd rows from 11 to 19 belong to layer 1 and the even rows from 12 to 20 to
// layer 0. Both the object's own isVisible() and Carbon's IsControlVisible() are consulted, as the
// two have to agree.
TEST_F(ScreenTest, LayeredPaneShowsOneLayersControls) {
    open();
    CAUGuiLayeredPane* pane = lfePane();
    pane->setLayer(1);
    for (int number : {11, 13, 15, 17, 19})
        EXPECT_TRUE(row(number)->isVisible()) << number;
    for (int number : {12, 14, 16, 18, 20})
        EXPECT_FALSE(IsControlVisible(row(number)->getCarbonControl())) << number;
    pane->setLayer(5); // a layer without controls
    for (int number = 11; number <= 20; ++number)
        EXPECT_FALSE(row(number)->isVisible()) << number;
    // The fall back to 0 must also bring the controls of layer 0 back, which is why row 12 is
    // checked after the number.
    pane->setLayer(12); // taken as 0
    EXPECT_EQ(pane->getLayer(), 0);
    EXPECT_TRUE(row(12)->isVisible());
    EXPECT_TRUE(row(23)->isVisible()); // the dial shows on every layer of its pane
}

TEST_F(ScreenTest, ASecondRequestForACarbonViewIsRefused) {
    open();
    const Float32Point location{0, 0};
    ControlRef pane = nullptr;
    EXPECT_EQ(AudioUnitCarbonViewCreate(session.viewInstance(), session.unit(), session.window(), nullptr,
                                        &location, &location, &pane),
              paramErr);
    // The refused call must leave the first screen as it was: no second main pane is added.
    EXPECT_EQ(guiMan()->getControls().size(), 1u);
}

TEST_F(ScreenTest, ClosingTheViewAfterItsWindowIsSafe) {
    open();
    // Disposing of the window takes its Carbon controls with it, so the view must close without
    // relying on them.
    DisposeWindow(session.window()); // a host that tears the window down first
    EXPECT_EQ(CloseComponent(session.viewInstance()), noErr);
    // The test has closed the instance itself, so the session must not go on holding it.
    session.forgetView();
}

TEST_F(ScreenTest, ClosingAViewThatNeverBuiltAScreen) {
    open();
    ComponentInstance bare = openBareView();
    ASSERT_NE(bare, nullptr);
    // The GUI manager comes into being with the screen, so a bare view has none and closing has to
    // cope with null.
    EXPECT_EQ(static_cast<OrbivoxView*>(GetComponentInstanceStorage(bare))->getGuiMan(), nullptr);
    EXPECT_EQ(CloseComponent(bare), noErr);
}

TEST_F(ScreenTest, CarbonViewRequestWithMissingArgumentsFails) {
    open();
    ComponentInstance bare = openBareView();
    ASSERT_NE(bare, nullptr);
    const Float32Point location{0, 0};
    ControlRef pane = nullptr;
    // The size pointer is missing in this call and the window in the next one; each must be
    // reported by itself as paramErr.
    EXPECT_EQ(
        AudioUnitCarbonViewCreate(bare, session.unit(), session.window(), nullptr, &location, nullptr, &pane),
        paramErr);
    EXPECT_EQ(AudioUnitCarbonViewCreate(bare, session.unit(), nullptr, nullptr, &location, &location, &pane),
              paramErr);
    ComponentParameters params = MakeComponentParameters(kAudioUnitCarbonViewCreateSelect);
    // Calls the component's entry point directly with null storage, as would happen if a create
    // request came before any view was stored.
    EXPECT_EQ(OrbivoxViewEntry(&params, nullptr), paramErr); // no view stored
    CloseComponent(bare);
}

} // namespace
} // namespace orbivox::test
