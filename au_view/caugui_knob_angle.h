// The angle-and-spread dial: pointing sets the selected source's angle over the full circle (0 at
// the top, growing counter-clockwise); one film strip turns with the angle and shows the spread.
// User-interface thread only.
#pragma once

#include "caugui.h"

class CAUGuiKnobAngle : public CAUGuiCtrl {
public:
    CAUGuiKnobAngle(CAUGuiMan* man, CAAUParameter& angleParam, CAAUParameter& spread, CAAUParameter& source,
                    CAAUParameter& format, eRect* where, CAUGuiGraphic* foreground, CAUGuiGraphic* background,
                    CAUGuiGraphic* mask);
    ~CAUGuiKnobAngle() override;

    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;
    void mouseTrack(Point where, bool option, bool shift) override;
    void mouseUp(Point where, bool option, bool shift) override;
    void idle() override;
    virtual void setCenter(SInt32 x, SInt32 y);

    // The fraction of the absolute mapping for a point, neither scaled nor clamped.
    float getValueFromPoint(Point where) const;

private:
    SInt32 centerX;
    SInt32 centerY;
    CAUGuiGraphic* foreground;
    CAUGuiGraphic* background;
    CAUGuiGraphic* mask;
    CAAUParameter spreadParam;
    CAAUParameter sourceParam;
    CAAUParameter formatParam;
    float shownSpread = 0.0f;

    // Drag state shared by every dial.
    static SInt32 valAngle;
    static SInt32 tmpAngle;
    static SInt32 centAngle_X;
    static SInt32 centAngle_Y;
};
