/*
 * Turns a pick in the format popup into a new control value and three pane layers. The display's
 * press handler runs the menu, stores the choice in the Carbon control and passes one layer number
 * to each registered procedure, which sets it on the pane given as its data. FormatLayerFollower
 * reaches the same table row from the control's value-changed event, so changes made without a
 * press move the panes too.
 */
#include "format_popup.h"

#include "orbivox_identity.h"
#include "view_pictures.h"

// The display's press and its procedures belong to the editor: a pick in a popup sets the value and,
// for the format popup, switches the three panes.

namespace {

// The layers of one format, or null for a value outside the table.
const uint32_t* layersFor(SInt32 value) {
    // The sign is tested first because the value then serves directly as the row index; callers
    // treat null as "leave the panes alone".
    if (value < 0 || value >= static_cast<SInt32>(std::size(orbivox::formatLayerTable)))
        return nullptr;
    return orbivox::formatLayerTable[value];
}

} // namespace

void CAUGuiDisplay::setUserProcedure(CAUGuiDisplayUserProc proc1, void* data1, CAUGuiDisplayUserProc proc2,
                                     void* data2, CAUGuiDisplayUserProc proc3, void* data3) {
    userProc1 = proc1;
    userData1 = data1;
    userProc2 = proc2;
    userData2 = data2;
    userProc3 = proc3;
    userData3 = data3;
}

void CAUGuiDisplay::mouseDown(Point where, bool, bool) {
    ControlRef control = getCarbonControl();
    const SInt32 value = GetControl32BitValue(control);
    if (control != nullptr) {
        last_X = where.v;
        last_Y = where.h;
    }
    if (menu == nullptr)
        return;
    Point mouse;
    GetGlobalMouse(&mouse);
    // Menu items count from 1 and control values from 0: value 2 opens with item 3 under the
    // pointer, and picking item 5 stores 4.
    const SInt32 result = PopUpMenuSelect(menu, mouse.v, mouse.h, static_cast<short>(value + 1));
    // The low word holds the item number; 0 means the menu closed without a choice, so the value
    // stays.
    const SInt32 item = result & 0xffff;
    if (item == 0)
        return;
    SetControl32BitValue(control, item - 1);
    if (userProc1 == nullptr)
        return;
    // The new value is already stored here, so a value without a table row still changes the
    // control but calls no procedure.
    const uint32_t* layers = layersFor(item - 1);
    if (layers == nullptr)
        return;
    userProc1(layers[0], this, userData1);
    if (userProc2 != nullptr)
        userProc2(layers[1], this, userData2);
    if (userProc3 != nullptr)
        userProc3(layers[2], this, userData3);
}

void switchLayer2(UInt32 value, CAUGuiDisplay*, void* data) {
    if (data != nullptr)
        static_cast<CAUGuiLayeredPane*>(data)->setLayer(static_cast<int>(value));
}

void switchOff(UInt32 value, CAUGuiDisplay*, void* data) {
    if (data != nullptr)
        static_cast<CAUGuiLayeredPane*>(data)->setLayer(static_cast<int>(value));
}

void switchLayer(UInt32 value, CAUGuiDisplay*, void* data) {
    auto* item = static_cast<CAUGuiItem*>(data);
    // The static_cast checks nothing itself, so the type tag must match first.
    if (item != nullptr && item->getType() == kCAUGuiLayeredPaneTag)
        static_cast<CAUGuiLayeredPane*>(item)->setLayer(static_cast<int>(value));
}

ControlRef Orbivox_GetControlWithID(WindowRef window, SInt32 id) {
    const ControlID controlID{orbivox::kManufacturerCode, id};
    ControlRef control = nullptr;
    if (GetControlByID(window, &controlID, &control) != noErr)
        return nullptr;
    return control;
}

namespace orbivox {

FormatLayerFollower::FormatLayerFollower(CAUGuiDisplay* formatPopup, CAUGuiLayeredPane* speakerPane,
                                         CAUGuiLayeredPane* lfePane, CAUGuiLayeredPane* spreadPane)
    : popup(formatPopup), panes{speakerPane, lfePane, spreadPane} {
    // The handler keeps this raw pointer, so the destructor has to remove it before the object
    // goes.
    InstallControlValueChangedHandler(popup->getCarbonControl(), valueChanged, this, &handler);
}

FormatLayerFollower::~FormatLayerFollower() {
    if (handler != nullptr)
        RemoveEventHandler(handler);
}

void FormatLayerFollower::follow() {
    const uint32_t* layers = layersFor(GetControl32BitValue(popup->getCarbonControl()));
    if (layers == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        panes[i]->setLayer(static_cast<int>(layers[i]));
}

void FormatLayerFollower::valueChanged(ControlRef, void* userData) {
    static_cast<FormatLayerFollower*>(userData)->follow();
}

} // namespace orbivox
