// A 270-degree knob whose absolute setting snaps to whole units of its parameter. User-interface
// thread only.
#pragma once

#include "caugui.h"

class CAUGuiKnobInt : public CAUGuiCtrl {
public:
    CAUGuiKnobInt(CAUGuiMan* man, CAAUParameter& parameter, eRect* where, CAUGuiResolution resolution,
                  CAUGuiGraphic* pointer, CAUGuiGraphic* background);
    ~CAUGuiKnobInt() override;

    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;
    void mouseTrack(Point where, bool option, bool shift) override;
    void mouseUp(Point where, bool option, bool shift) override;
    virtual void setCenter(SInt32 x, SInt32 y);

    // The fraction of the absolute mapping for a point, neither scaled nor clamped.
    float getValueFromPoint(Point where) const;

private:
    SInt32 centerX;
    SInt32 centerY;
    CAUGuiGraphic* foreground;
    CAUGuiGraphic* background;

    // Drag state shared by every stepped knob.
    static SInt32 valInt;
    static SInt32 tmpInt;
    static SInt32 centInt_X;
    static SInt32 centInt_Y;
};
