/*
 * Gives the tests one way to open the effect with its view, reach controls by row number, change
 * parameters as a host would, answer menus and read pixels. open() has to come first, because the
 * row and pane lookups go through the GUI manager that it checks for.
 */
#include "view_fixture.h"

#include "component_manager.h"

namespace orbivox::test {

void ViewFixture::TearDown() {
    // The chooser is shared by the whole process and its data pointer leads into this fixture or a
    // test's local, so it must not outlive the test.
    SetPopUpMenuChooser(nullptr, nullptr);
}

void ViewFixture::open(UInt32 inputs, UInt32 outputs, bool compositing, short left, short top) {
    ASSERT_EQ(session.openEffect(inputs, outputs), noErr);
    ASSERT_EQ(session.openView(left, top, compositing), noErr);
    ASSERT_NE(view(), nullptr);
    ASSERT_NE(view()->getGuiMan(), nullptr);
}

OrbivoxView* ViewFixture::view() const {
    return session.orbivoxView();
}

CAUGuiCtrl* ViewFixture::row(int number) const {
    // Rows in the main pane: 1-10, 21, 22, 24, 29; the others live in the layered panes.
    static constexpr int kMainRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 24, 29};
    // Children are found by position: row 21 is entry 10 of the list and so child 10. A change in
    // the order of creation must be repeated here.
    const auto& children = mainPane()->getChildren();
    for (size_t i = 0; i < std::size(kMainRows); ++i) {
        if (kMainRows[i] == number)
            return children.at(i);
    }
    if (number >= 11 && number <= 20)
        return lfePane()->getChildren().at(static_cast<size_t>(number - 11));
    if (number == 23)
        return speakerPane()->getChildren().at(0);
    if (number >= 25 && number <= 28)
        return spreadPane()->getChildren().at(static_cast<size_t>(number - 25));
    // Reached for numbers outside 1 to 29.
    return nullptr;
}

CAUGuiLayeredPane* ViewFixture::lfePane() const {
    return dynamic_cast<CAUGuiLayeredPane*>(mainPane()->getChildren().at(9));
}
CAUGuiLayeredPane* ViewFixture::speakerPane() const {
    return dynamic_cast<CAUGuiLayeredPane*>(mainPane()->getChildren().at(10));
}
CAUGuiLayeredPane* ViewFixture::spreadPane() const {
    return dynamic_cast<CAUGuiLayeredPane*>(mainPane()->getChildren().at(11));
}

std::vector<int> ViewFixture::layers() const {
    // The same order as the entries of the expected layer tables.
    return {speakerPane()->getLayer(), lfePane()->getLayer(), spreadPane()->getLayer()};
}

void ViewFixture::hostSets(AudioUnitParameterID id, Float32 value) {
    ASSERT_EQ(session.setParameter(id, value), noErr);
    settle();
}

std::vector<Float32> ViewFixture::settings() const {
    std::vector<Float32> values;
    // Ids run from 0 without gaps, so the position in the result is the parameter id.
    for (AudioUnitParameterID id = 0; id < kParamNonParam; ++id)
        values.push_back(param(id));
    return values;
}

void ViewFixture::choose(MenuItemIndex item) {
    menuRequest.item = item;
    // Stays installed for later clicks, which get the same item until the next call.
    SetPopUpMenuChooser(
        [](MenuRef menu, short, short, short popUpItem, void* data) {
            auto* request = static_cast<MenuRequest*>(data);
            request->popUpItem = popUpItem;
            request->titles.clear();
            for (UInt32 i = 1; i <= CountMenuItems(menu); ++i)
                request->titles.push_back(GetMenuItemTitle(menu, static_cast<MenuItemIndex>(i)));
            return request->item;
        },
        &menuRequest);
}

uint32_t ViewFixture::pixel(short x, short y) {
    // The window is drawn anew for each pixel, so a sample shows the current state.
    return CGBitmapContextGetPixel(DrawWindowContents(session.window()), static_cast<size_t>(x),
                                   static_cast<size_t>(y));
}

} // namespace orbivox::test
