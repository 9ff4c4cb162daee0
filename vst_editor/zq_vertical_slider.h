// ZQVerticalSlider: the editor's vertical fader. Its background picture shows only from the handle down, over
// the part of a backdrop picture under the slider; a click near the handle grabs it, elsewhere jumps; shift
// drags finely and command-click resets.
#pragma once

#include "vstcontrols.h"

namespace orbivox {

extern const CPoint sliderZeroPoint;

class ZQVerticalSlider : public CVerticalSlider {
public:
    ZQVerticalSlider(const CRect& size, CControlListener* listener, long tag, CBitmap* handle,
                     CBitmap* background);
    ~ZQVerticalSlider() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    CBitmap* backdrop = nullptr; // not owned, no reference: the editor's background outlives the slider
};

} // namespace orbivox
