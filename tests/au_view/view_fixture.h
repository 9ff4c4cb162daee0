// Opens the effect and its editor view off screen and drives the view with the mouse, the event loop
// and the Audio Unit parameter interface.
#pragma once

#include "au_view_session.h"
#include "orbivox_parameters.h"
#include "orbivox_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbivox::test {

// Screen positions (window coordinates, the view at the window's origin).
struct ScreenPoint {
    short x;
    short y;
};
inline constexpr ScreenPoint kDialCentre{22 + 34 + 84, 38 + 36 + 84};
inline constexpr ScreenPoint kCutoffKnobCentre{363 + 41 + 31, 201 + 67 + 30};
inline constexpr ScreenPoint kFormatPopup{500, 140};
inline constexpr ScreenPoint kSourcePopup{170, 297};

// A pointer position and the control value it gives.
struct Pointing {
    const char* where;
    ScreenPoint at;
    SInt32 value;
};

class ViewFixture : public ::testing::Test {
protected:
    void TearDown() override;
    // Opens the effect for the channel counts, then the view.
    void open(UInt32 inputs = 2, UInt32 outputs = 8, bool compositing = true, short left = 0, short top = 0);

    OrbivoxView* view() const;
    CAUGuiMan* guiMan() const { return view()->getGuiMan(); }
    CAUGuiCtrl* mainPane() const { return guiMan()->getControls().at(0); }
    // The main pane's children in the order they were added (the 26 controls' rows and the panes).
    CAUGuiCtrl* row(int number) const;
    CAUGuiLayeredPane* lfePane() const;
    CAUGuiLayeredPane* speakerPane() const;
    CAUGuiLayeredPane* spreadPane() const;
    // Layers of speakerPane, lfePane and spreadPane.
    std::vector<int> layers() const;

    Float32 param(AudioUnitParameterID id) const { return session.parameter(id); }
    // A host change followed by the time it takes to reach the view.
    void hostSets(AudioUnitParameterID id, Float32 value);
    void settle() { session.settle(); }
    // Every parameter but Non-Param.
    std::vector<Float32> settings() const;

    // Makes the next popup menus choose `item` (0 dismisses); records what was asked.
    void choose(MenuItemIndex item);
    struct MenuRequest {
        MenuItemIndex item = 0;
        short popUpItem = -1;
        std::vector<std::string> titles;
    } menuRequest;

    uint32_t pixel(short x, short y);

    host::AuViewSession session;
};

} // namespace orbivox::test
