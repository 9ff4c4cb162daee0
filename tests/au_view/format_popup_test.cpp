/*
 * Works the two pop-up menus and checks the Output Format parameter, its control and the layers of
 * the three panes against one table. choose() comes before the click, because the click runs the
 * installed chooser, which returns the prepared item and records the titles and the item under the
 * pointer. Menu items count from 1 and formats from 0, so item 12 is format 11. The format also
 * arrives from the host, from a restored state and before the view exists, and the panes must end
 * up the same.
 */
#include "view_fixture.h"

#include "audio_unit_api.h"
#include "core_foundation.h"

namespace orbivox::test {
namespace {

using FormatPopupTest = ViewFixture;

// Per Output Format: the layers of speakerPane, lfePane and spreadPane.
const std::vector<int> kExpectedLayers[16] = {
    {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {4, 0, 0},
    {4, 0, 0}, {4, 1, 0}, {4, 1, 0}, {4, 1, 0}, {7, 0, 0}, {6, 1, 0}, {8, 1, 0}, {9, 0, 0},
};

TEST_F(FormatPopupTest, PicksSetTheFormatAndThePanes) {
    open();
    for (MenuItemIndex item : {12, 2, 16, 10, 1}) {
        const uint32_t format = item - 1u;
        SCOPED_TRACE("format " + std::to_string(format));
        // Read before the click, since the pick changes it: with format 11 current, the next menu
        // must open on item 12.
        const SInt32 before = GetControl32BitValue(row(29)->getCarbonControl());
        choose(item);
        session.click(kFormatPopup.x, kFormatPopup.y);
        EXPECT_EQ(menuRequest.popUpItem, before + 1); // the current item under the pointer
        EXPECT_EQ(param(kParamOutputFormat), static_cast<Float32>(format));
        EXPECT_EQ(layers(), kExpectedLayers[format]);
    }
}

TEST_F(FormatPopupTest, DismissingChangesNothingAndRepeatingAPickKeepsThePanes) {
    open();
    choose(12);
    session.click(kFormatPopup.x, kFormatPopup.y);
    // Item 0 is the chooser's answer for a menu closed without a pick, so format 11 must survive
    // this click.
    choose(0);
    session.click(kFormatPopup.x, kFormatPopup.y);
    EXPECT_EQ(param(kParamOutputFormat), 11.0f);
    EXPECT_EQ(layers(), kExpectedLayers[11]);
    choose(12);
    session.click(kFormatPopup.x, kFormatPopup.y);
    EXPECT_EQ(param(kParamOutputFormat), 11.0f);
    EXPECT_EQ(layers(), kExpectedLayers[11]);
}

TEST_F(FormatPopupTest, MenusHoldTheOfferedValueStrings) {
    open(3, 4);
    // No pick is needed here: the chooser copies the titles before it returns, so a dismissed menu
    // still fills them.
    choose(0);
    session.click(kFormatPopup.x, kFormatPopup.y);
    EXPECT_EQ(menuRequest.titles, (std::vector<std::string>{"Stereo Mixdown", "Binaural", "3-ch AES/ITU",
                                                            "4-ch AES/ITU", "4-ch Quad"}));
    session.click(kSourcePopup.x, kSourcePopup.y);
    EXPECT_EQ(menuRequest.titles, (std::vector<std::string>{"Source 1", "Source 2", "Source 3"}));
}

TEST_F(FormatPopupTest, SourcePickChangesTheSelectionAndNoPane) {
    open(3, 8);
    choose(12);
    session.click(kFormatPopup.x, kFormatPopup.y);
    choose(3);
    session.click(kSourcePopup.x, kSourcePopup.y);
    EXPECT_EQ(param(kParamSourceSelection), 2.0f);
    EXPECT_EQ(layers(), kExpectedLayers[11]);
}

TEST_F(FormatPopupTest, MenuOpensAtThePointer) {
    open(2, 8, true, 100, 50);
    struct Where {
        short top = 0, left = 0;
    } where;
    // The chooser is a plain function pointer, so the lambda captures nothing and reaches the
    // local through the data pointer. TearDown() removes the chooser afterwards.
    SetPopUpMenuChooser(
        [](MenuRef, short top, short left, short, void* data) {
            *static_cast<Where*>(data) = Where{top, left};
            return MenuItemIndex{0};
        },
        &where);
    session.click(kFormatPopup.x, kFormatPopup.y);
    EXPECT_EQ(where.left, 100 + kFormatPopup.x);
    EXPECT_EQ(where.top, 50 + kFormatPopup.y);
}

TEST_F(FormatPopupTest, PanesFollowTheFormatWhenTheScreenIsBuilt) {
    // Opened step by step instead of with open(), because the format has to be set between the
    // effect and the view.
    ASSERT_EQ(session.openEffect(2, 6), noErr);
    ASSERT_EQ(session.setParameter(kParamOutputFormat, 9.0f), noErr);
    ASSERT_EQ(session.openView(), noErr);
    EXPECT_EQ(layers(), kExpectedLayers[9]);
    EXPECT_TRUE(row(13)->isVisible()); // the LFE cutoff knob can be reached
    EXPECT_FALSE(row(14)->isVisible());
}

TEST_F(FormatPopupTest, PanesFollowAutomationOfEveryFormat) {
    open();
    // Format 15 goes first so that 0 has to bring the panes back from {9, 0, 0}.
    for (uint32_t format : {15u, 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u}) {
        SCOPED_TRACE("format " + std::to_string(format));
        hostSets(kParamOutputFormat, static_cast<Float32>(format));
        EXPECT_EQ(layers(), kExpectedLayers[format]);
        EXPECT_EQ(GetControl32BitValue(row(29)->getCarbonControl()), static_cast<SInt32>(format));
    }
}

TEST_F(FormatPopupTest, PanesFollowARestoredState) {
    open();
    hostSets(kParamOutputFormat, 13.0f);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    ASSERT_EQ(AudioUnitGetProperty(session.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    // Moves away from the saved format, so that the panes can only return to 13 through the
    // restored state.
    hostSets(kParamOutputFormat, 0.0f);
    ASSERT_EQ(layers(), kExpectedLayers[0]);
    ASSERT_EQ(AudioUnitSetProperty(session.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, sizeof(state)),
              noErr);
    CFRelease(state);
    settle();
    EXPECT_EQ(param(kParamOutputFormat), 13.0f);
    EXPECT_EQ(layers(), kExpectedLayers[13]);
}

TEST_F(FormatPopupTest, PressOnAPlainDisplayOpensNoMenu) {
    open();
    choose(1);
    // A marker that no menu item can equal; the chooser would overwrite it if a menu opened.
    menuRequest.popUpItem = -1;
    session.click(199, 329); // the LFO rate display
    EXPECT_EQ(menuRequest.popUpItem, -1);
    EXPECT_EQ(param(kParamLfoRate), 0.0f);
}

} // namespace
} // namespace orbivox::test
