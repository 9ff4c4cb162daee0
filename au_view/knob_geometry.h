// What the dial and the stepped knob share of their construction.
#pragma once

#include "caugui.h"

// A rectangle without width (or height) takes the picture's; true when the rectangle changed.
inline bool adoptPictureSize(eRect* where, const CAUGuiGraphic* picture) {
    if (where == nullptr || picture == nullptr)
        return false;
    bool changed = false;
    if (where->w == 0) {
        where->w = static_cast<SInt32>(picture->getWidth());
        changed = true;
    }
    if (where->h == 0) {
        where->h = static_cast<SInt32>(picture->getHeight());
        changed = true;
    }
    return changed;
}
