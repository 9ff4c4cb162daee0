// Stand-in for the AUGui control kit: pictures, panes, layered panes and generic controls of an
// Audio Unit Carbon editor, bound to the Audio Unit's parameters through AUCarbonViewBase.
// User-interface thread only.
#pragma once

#include "au_carbon_view_base.h"
#include "ca_au_parameter.h"
#include "carbon.h"
#include "cg_context.h"

#include <string>
#include <vector>

typedef SInt32 CAUGuiResolution;

// x, y, width, height in pixels.
struct eRect {
    SInt32 x = 0;
    SInt32 y = 0;
    SInt32 w = 0;
    SInt32 h = 0;
    eRect() = default;
    eRect(SInt32 xx, SInt32 yy, SInt32 ww, SInt32 hh) : x(xx), y(yy), w(ww), h(hh) {}
    void set(SInt32 xx, SInt32 yy, SInt32 ww, SInt32 hh) { x = xx, y = yy, w = ww, h = hh; }
    void offset(SInt32 dx, SInt32 dy) { x += dx, y += dy; }
    bool contains(SInt32 px, SInt32 py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const eRect&) const = default;
};

enum CAUGuiBottonMode { kPushButton = 0, kIncButton = 1, kDecButton = 2, kRadioButton = 3, kOnOffButton = 4 };

// Kit type tags.
enum : OSType {
    kCAUGuiGraphicTag = FourCharCode("grAc"),
    kCAUGuiCtrlTag = FourCharCode("ctAc"),
    kCAUGuiPaneTag = FourCharCode("paAc"),
    kCAUGuiLayeredPaneTag = FourCharCode("plAc"),
    kCAUGuiKnobTag = FourCharCode("knAc"),
    kCAUGuiSliderTag = FourCharCode("slAc"),
    kCAUGuiButtonTag = FourCharCode("buAc"),
    kCAUGuiDisplayTag = FourCharCode("diAc"),
};

class CAUGuiMan;
class CAUGuiCtrl;
class CAUGuiDisplay;

class CAUGuiItem {
public:
    virtual ~CAUGuiItem() = default;
    OSType getType() const { return type; }
    void setType(OSType t) { type = t; }

private:
    OSType type = 0;
};

// ---- pictures ----

// A picture decoded once from a PNG file of the bundle's resources. With frames > 1 it is a film
// strip of equal frames stacked vertically. A missing or undecodable file gives a picture without
// image: it draws nothing and measures 0.
class CAUGuiGraphic : public CAUGuiItem {
public:
    explicit CAUGuiGraphic(const char* file);
    CAUGuiGraphic(const char* file, int frames, int frameOffset);
    ~CAUGuiGraphic() override;
    CAUGuiGraphic(const CAUGuiGraphic&) = delete;
    CAUGuiGraphic& operator=(const CAUGuiGraphic&) = delete;

    CGImageRef getImage() const { return image; }
    // Width of the image; height of one frame.
    UInt32 getWidth() const;
    UInt32 getHeight() const;
    int getFrames() const { return static_cast<int>(frameImages.size()); }
    CGImageRef getFrame(int index) const;
    const std::string& getFileName() const { return fileName; }

    // One-value draw: a film strip shows the frame nearest value x (frames - 1), a plain picture
    // covers the rectangle (top-down window coordinates).
    virtual void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value);

    // The bundle whose resources the pictures come from (set by the product before building).
    static void setBundleIdentifier(const char* identifier);
    static const std::string& getBundleIdentifier();

protected:
    void drawFrame(CGContextRef context, UInt32 portHeight, const eRect& r, int frame);

private:
    std::string fileName;
    CGImageRef image = nullptr;
    std::vector<CGImageRef> frameImages;
    int frameOffset = 0;
};

// A handle that moves with the value inside a rectangle and is cropped to it. Direction 1 is
// horizontal (value grows rightwards), 2 vertical (value grows upwards); the offsets place the image
// relative to the value's point; style 1 keeps the handle's travel inside the rectangle.
class CAUGuiCroppingImage : public CAUGuiGraphic {
public:
    CAUGuiCroppingImage(const char* file, SInt32 xOffset, SInt32 yOffset, int direction, int style);
    void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) override;

private:
    SInt32 xOffset;
    SInt32 yOffset;
    int direction;
    int style;
};

// A picture drawn turned clockwise by start + fraction x (end - start) turns about the rectangle's centre.
class CAUGuiSpinImage : public CAUGuiGraphic {
public:
    CAUGuiSpinImage(const char* file, float start, float end, SInt32 xOffset, SInt32 yOffset, bool turnBack);
    void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) override;
    void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value, SInt32 xOff, SInt32 yOff);

private:
    float start;
    float end;
    SInt32 xOffset;
    SInt32 yOffset;
    bool turnBack;
};

// A film strip whose frame is drawn turned counter-clockwise by start + fraction x (end - start) turns.
class CAUGuiMultiSpin : public CAUGuiGraphic {
public:
    CAUGuiMultiSpin(const char* file, float start, float end, SInt32 xOffset, SInt32 yOffset, int frames,
                    int frameOffset);
    void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) override;
    // Turns by fraction and shows frame (int)((frames - 1) x second), scaled to the rectangle.
    void draw(CGContextRef context, UInt32 portHeight, const eRect* r, float fraction, float second);

private:
    float start;
    float end;
    SInt32 xOffset;
    SInt32 yOffset;
};

// ---- the manager ----

class CAUGuiMan {
public:
    CAUGuiMan(AUCarbonViewBase* view, SInt32 x, SInt32 y);
    ~CAUGuiMan(); // stops the timer, then deletes every control and picture
    CAUGuiMan(const CAUGuiMan&) = delete;
    CAUGuiMan& operator=(const CAUGuiMan&) = delete;

    // Registers the kit's control class and starts the 0.05 s idle timer.
    void initialize();
    void addImage(CAUGuiGraphic* picture);
    // The manager's top-level control, placed at the view's offset.
    void addCtrl(CAUGuiCtrl* control);

    AUCarbonViewBase* getView() const { return view; }
    WindowRef getWindow() const;
    const std::vector<CAUGuiGraphic*>& getImages() const { return images; }
    const std::vector<CAUGuiCtrl*>& getControls() const { return controls; }
    // Creates the control's Carbon control in the view's window and binds it (from addCtrl).
    void createCarbonControl(CAUGuiCtrl* control);
    // Runs the idle chain once (what the timer does every 0.05 s).
    void idle();

private:
    static void timerFired(EventLoopTimerRef timer, void* userData);
    static void drawControl(ControlRef control, CGContextRef context, UInt32 portHeight);
    static void trackControl(ControlRef control, ControlTrackPhase phase, Point where, UInt32 modifiers);

    AUCarbonViewBase* view;
    SInt32 xOffset;
    SInt32 yOffset;
    ToolboxObjectClassRef controlClass = nullptr;
    EventLoopTimerRef timer = nullptr;
    std::vector<CAUGuiGraphic*> images;
    std::vector<CAUGuiCtrl*> controls;
    // Gesture state of the control being tracked.
    bool trackingOwn = false;
};

// ---- controls ----

class CAUGuiCtrl : public CAUGuiItem {
public:
    // A control bound to a parameter; the kit gives it the range 0 .. resolution x (max - min).
    CAUGuiCtrl(CAUGuiMan* man, const CAAUParameter& parameter, const eRect* where,
               CAUGuiResolution resolution);
    // An unbound item (panes).
    CAUGuiCtrl(CAUGuiMan* man, const eRect* where);
    ~CAUGuiCtrl() override; // deletes the embedded controls and disposes the Carbon control

    virtual void setCarbonControl(ControlRef control);
    virtual ControlRef getCarbonControl() const { return carbonControl; }
    virtual void clip(CGContextRef context, UInt32 portHeight);
    virtual void setVisible(bool visible);
    virtual void draw(CGContextRef context, UInt32 portHeight);
    // Mouse points are in the control's own pixels, y growing downwards.
    virtual void mouseDown(Point where, bool option, bool shift);
    virtual void mouseTrack(Point where, bool option, bool shift);
    virtual void mouseUp(Point where, bool option, bool shift);
    virtual void mouseRight(Point where);
    // Sets the bound parameter's default through the control.
    virtual void setDefault();
    // Redraws the control when visible, then idles the embedded controls.
    virtual void idle();
    virtual bool isAUVPattached() const { return bound; }
    // Embeds a control: places it at this control's position plus its own and creates its Carbon control.
    virtual void addCtrl(CAUGuiCtrl* control);

    const eRect& getBounds() const { return bounds; }
    const eRect& getForeBounds() const { return foreBounds; }
    CAUGuiResolution getResolution() const { return resolution; }
    const CAAUParameter& getAUVP() const { return auvp; }
    float getRange() const { return range; }
    CAUGuiMan* getCAUGuiMan() const { return man; }
    CAUGuiCtrl* getDaddy() const { return daddy; }
    const std::vector<CAUGuiCtrl*>& getChildren() const { return children; }
    bool isVisible() const { return visible; }
    void setDaddy(CAUGuiCtrl* parent) { daddy = parent; }
    // Moves the control (and its fore bounds) by the container's position.
    void setOffset(SInt32 x, SInt32 y);
    void setBounds(const eRect& r);
    void setForeBounds(const eRect& r) { foreBounds = r; }
    void setForeBounds(SInt32 x, SInt32 y, SInt32 w, SInt32 h) { foreBounds.set(x, y, w, h); }
    // Moves the inner drawing rectangle in by the given pixels from each side.
    void shrinkForeBounds(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
    void setTolerance(SInt32 t) { tolerance = t; }
    SInt32 getTolerance() const { return tolerance; }

    // The bound parameter's value as the control shows it (minimum + control value / resolution).
    float getControlParameterValue() const;

protected:
    CAUGuiMan* man;
    CAAUParameter auvp;
    bool bound;
    ControlRef carbonControl = nullptr;
    eRect bounds;
    eRect foreBounds;
    CAUGuiResolution resolution;
    float range;
    CAUGuiCtrl* daddy = nullptr;
    std::vector<CAUGuiCtrl*> children;
    bool visible = true;
    SInt32 tolerance = 0;
};

class CAUGuiPane : public CAUGuiCtrl {
public:
    CAUGuiPane(CAUGuiMan* man, const eRect* where, CAUGuiGraphic* background);
    void draw(CGContextRef context, UInt32 portHeight) override;

protected:
    CAUGuiGraphic* background;
};

// Ten layers, one current (0 at first); each layer may have its own background and its own controls.
class CAUGuiLayeredPane : public CAUGuiPane {
public:
    static constexpr int kNumLayers = 10;
    CAUGuiLayeredPane(CAUGuiMan* man, const eRect* where, CAUGuiGraphic* background);
    void addBackground(CAUGuiGraphic* picture, int layer);
    using CAUGuiPane::addCtrl;
    // A control that shows only while the layer is current.
    void addCtrl(CAUGuiCtrl* control, int layer);
    // A layer of 10 or more is taken as 0.
    void setLayer(int layer);
    int getLayer() const { return currentLayer; }
    void draw(CGContextRef context, UInt32 portHeight) override;

private:
    int currentLayer = 0;
    CAUGuiGraphic* backgrounds[kNumLayers] = {};
    std::vector<CAUGuiCtrl*> layerControls[kNumLayers];
};

// The kit's 270-degree knob: the pointer turns with the value fraction.
class CAUGuiKnob : public CAUGuiCtrl {
public:
    CAUGuiKnob(CAUGuiMan* man, const CAAUParameter& parameter, const eRect* where,
               CAUGuiResolution resolution, CAUGuiGraphic* pointer, CAUGuiGraphic* background);
    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;
    void mouseTrack(Point where, bool option, bool shift) override;
    void mouseUp(Point where, bool option, bool shift) override;

private:
    CAUGuiGraphic* pointer;
    CAUGuiGraphic* background;
    SInt32 originValue = 0;
    SInt32 originX = 0;
};

// Orientation 0 is vertical (value grows upwards), 1 horizontal.
class CAUGuiSlider : public CAUGuiCtrl {
public:
    CAUGuiSlider(CAUGuiMan* man, const CAAUParameter& parameter, const eRect* where, int orientation,
                 CAUGuiResolution resolution, CAUGuiGraphic* handle, CAUGuiGraphic* background);
    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;
    void mouseTrack(Point where, bool option, bool shift) override;
    void mouseUp(Point where, bool option, bool shift) override;

private:
    SInt32 valueAt(Point where) const;
    int orientation;
    CAUGuiGraphic* handle;
    CAUGuiGraphic* background;
};

class CAUGuiButton : public CAUGuiCtrl {
public:
    CAUGuiButton(CAUGuiMan* man, const CAAUParameter& parameter, const eRect* where, CAUGuiGraphic* off,
                 CAUGuiGraphic* on, CAUGuiBottonMode mode);
    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;

private:
    CAUGuiGraphic* offPicture;
    CAUGuiGraphic* onPicture;
    CAUGuiBottonMode mode;
};

typedef void (*CAUGuiDisplayTextProc)(float value, char* text, void* data);
// A user procedure of a display: (value, the calling display, the data given when it was installed).
typedef void (*CAUGuiDisplayUserProc)(UInt32 value, CAUGuiDisplay* display, void* data);

// Shows the parameter's value as text; an indexed parameter with a maximum of at most 49 also gets a
// popup menu of its value strings.
class CAUGuiDisplay : public CAUGuiCtrl {
public:
    CAUGuiDisplay(CAUGuiMan* man, const CAAUParameter& parameter, const eRect* where,
                  CAUGuiResolution resolution, CAUGuiDisplayTextProc textProc, void* textData,
                  CAUGuiGraphic* background);
    ~CAUGuiDisplay() override;
    void draw(CGContextRef context, UInt32 portHeight) override;
    void mouseDown(Point where, bool option, bool shift) override;
    void mouseTrack(Point where, bool option, bool shift) override;
    virtual void setUserProcedure(CAUGuiDisplayUserProc proc1, void* data1, CAUGuiDisplayUserProc proc2,
                                  void* data2, CAUGuiDisplayUserProc proc3, void* data3);
    virtual void generatePopUpMenue();

    MenuRef getPopUpMenu() const { return menu; }
    // The text the display shows for its current value.
    std::string getText() const;

    // Origin of the vertical drag, shared by all displays.
    static SInt32 last_X;
    static SInt32 last_Y;

private:
    CAUGuiDisplayTextProc textProc;
    void* textData;
    CAUGuiGraphic* background;
    MenuRef menu = nullptr;
    CAUGuiDisplayUserProc userProc1 = nullptr;
    void* userData1 = nullptr;
    CAUGuiDisplayUserProc userProc2 = nullptr;
    void* userData2 = nullptr;
    CAUGuiDisplayUserProc userProc3 = nullptr;
    void* userData3 = nullptr;
    SInt32 dragOrigin = 0;
};
