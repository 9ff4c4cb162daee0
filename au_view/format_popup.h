// The output-format popup's procedures: they switch the speaker picture and the LFE and spread panes
// to the layers formatLayerTable gives for a format. User-interface thread only.
#pragma once

#include "caugui.h"

// data is a CAUGuiLayeredPane; both set its layer to value.
void switchLayer2(UInt32 value, CAUGuiDisplay* display, void* data);
void switchOff(UInt32 value, CAUGuiDisplay* display, void* data);
// As switchOff, but only for data that is a layered pane.
void switchLayer(UInt32 value, CAUGuiDisplay* display, void* data);
// The control of the window with the product's control-ID signature and that id; null when not found.
ControlRef Orbivox_GetControlWithID(WindowRef window, SInt32 id);

namespace orbivox {

// Keeps the three panes on the layers of the format the popup's control shows, whatever moved it
// (a pick in the popup, host automation, a restored state or the effect itself).
class FormatLayerFollower {
public:
    FormatLayerFollower(CAUGuiDisplay* formatPopup, CAUGuiLayeredPane* speakerPane,
                        CAUGuiLayeredPane* lfePane, CAUGuiLayeredPane* spreadPane);
    ~FormatLayerFollower();
    FormatLayerFollower(const FormatLayerFollower&) = delete;
    FormatLayerFollower& operator=(const FormatLayerFollower&) = delete;

    // Sets the panes for the popup's current value.
    void follow();

private:
    static void valueChanged(ControlRef control, void* userData);
    CAUGuiDisplay* popup;
    CAUGuiLayeredPane* panes[3];
    EventHandlerRef handler = nullptr;
};

} // namespace orbivox
