// Stand-in for the VSTGUI kit: geometry, pictures, drawing contexts, views, containers and the frame.
// Drawing goes through Cairo into an image surface; a frame opened on a host window shows that surface in a
// child X11 window, a frame without one renders off-screen only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

using CCoord = int32_t;

struct CPoint {
    CCoord h = 0;
    CCoord v = 0;
    CPoint() = default;
    CPoint(CCoord h_, CCoord v_) : h(h_), v(v_) {}
    CPoint& offset(CCoord dh, CCoord dv) {
        h += dh;
        v += dv;
        return *this;
    }
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CRect& offset(CCoord dh, CCoord dv) {
        left += dh;
        right += dh;
        top += dv;
        bottom += dv;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};

// Mouse buttons and modifiers as the draw context reports them.
enum CButton : long {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16, // the command key (Ctrl on Linux)
    kAlt = 32,     // the option key
    kApple = 64,   // the control key (Super on Linux)
};

// Fonts by number, as the kit numbers them.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Virtual keys the controls react to.
enum CVirtualKey : unsigned char { kVKeyNone = 0, kVKeyLeft, kVKeyUp, kVKeyRight, kVKeyDown };

struct CKeyCode {
    long character = 0;
    unsigned char virt = kVKeyNone;
    unsigned char modifier = 0; // kShift etc.
};

// Knob modes a host can choose.
enum : long { kCircularMode = 0, kRelativCircularMode, kLinearMode };

class CFrame;
class CDrawContext;

class CReferenceCounter {
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;
    virtual ~CReferenceCounter() = default;
    void remember() { ++nbReference; }
    // Releases one reference; the object deletes itself when none is left.
    void forget() {
        if (--nbReference <= 0)
            delete this;
    }
    long getNbReference() const { return nbReference; }

private:
    long nbReference = 1;
};

// A picture loaded from the plug-in's resources by resource number and file name (PNG or BMP).
class CBitmap : public CReferenceCounter {
public:
    CBitmap(long resourceID, const char* fileName);
    CBitmap(CCoord width, CCoord height); // blank, fully transparent
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    long getResourceID() const { return resourceID; }
    bool isLoaded() const { return surface != nullptr; }

    // Draws the part of the picture that starts at offset into dest.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
    // As draw, with the kit's transparent colour (pure magenta) left out as well.
    void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());

    cairo_surface_t* getSurface() const { return surface; }

    // Folder the pictures are read from; empty means the folder next to the loaded module
    // ("<module>.resources" beside "<module>.so"). Set by hosts or tests that keep pictures elsewhere.
    static void setResourceDirectory(const std::string& dir);
    static std::string getResourceDirectory();

private:
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* keyedSurface = nullptr; // made on the first transparent draw
    CCoord width = 0;
    CCoord height = 0;
    long resourceID = 0;
};

// One bitmap drawn into a context; recorded only when a recorder is set (tests and diagnostics).
struct CBitmapDrawRecord {
    const CBitmap* bitmap;
    CRect dest;
    CPoint offset;
    bool transparent;
};

class CDrawContext {
public:
    // A context drawing into surface (not owned); frame answers the mouse queries and may be null.
    CDrawContext(CFrame* frame, cairo_surface_t* surface);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setClipRect(const CRect& clip);
    CRect getClipRect() const { return clipRect; }
    void resetClipRect();

    void setFillColor(const CColor& color) { fillColor = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFontColor(const CColor& color) { fontColor = color; }
    void setFont(CFont font, long size = 0);
    void setLineWidth(CCoord width) { lineWidth = width; }
    void fillRect(const CRect& rect);
    void drawRect(const CRect& rect);
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const char* text);

    long getMouseButtons();
    void getMouseLocation(CPoint& where);

    CFrame* getFrame() const { return frame; }
    cairo_t* getCairo() const { return cr; }
    cairo_surface_t* getSurface() const { return surface; }

    void setBitmapRecorder(std::vector<CBitmapDrawRecord>* recorder) { bitmapRecorder = recorder; }
    std::vector<CBitmapDrawRecord>* getBitmapRecorder() const { return bitmapRecorder; }
    void recordBitmap(const CBitmapDrawRecord& record) {
        if (bitmapRecorder)
            bitmapRecorder->push_back(record);
    }

protected:
    CFrame* frame;
    cairo_surface_t* surface;
    cairo_t* cr;
    CRect clipRect;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFont font = kNormalFont;
    long fontSize = 12;
    CCoord lineWidth = 1;
    std::vector<CBitmapDrawRecord>* bitmapRecorder = nullptr;
    bool ownsSurface = false;
};

// A context with a surface of its own, cleared to a colour, copied into another context when done.
class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(CFrame* frame, CCoord width, CCoord height,
                      const CColor backgroundColor = kBlackCColor);
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint());
    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }

private:
    CCoord width;
    CCoord height;
};

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void mouse(CDrawContext* context, CPoint& where, long buttons = -1);
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    virtual long onKeyDown(CKeyCode& key); // 1 handled, -1 not
    virtual bool isTypeOf(const char* name) const;

    virtual void setDirty(bool val = true) { dirty = val; }
    virtual bool isDirty() const { return dirty; }

    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return pBackground; }
    void setTransparency(bool val) { transparent = val; }
    bool getTransparency() const { return transparent; }
    void setMouseEnabled(bool val) { mouseEnabled = val; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setWantsFocus(bool val) { wantsFocus = val; }
    bool getWantsFocus() const { return wantsFocus; }

    const CRect& getViewSize() const { return size; }
    const CRect& getMouseableArea() const { return mouseableArea; }
    void setViewSize(const CRect& rect);

    void setFrame(CFrame* f) { frame = f; }
    CFrame* getFrame() const { return frame; }

    // Draws a picture as this view draws its own: transparently when the view's transparency is on.
    void drawPicture(CBitmap* picture, CDrawContext* context, const CRect& dest,
                     const CPoint& offset = CPoint()) const;

    // The modal tracking helpers the controls use inside their mouse handlers.
    void getMouseLocation(CDrawContext* context, CPoint& where);
    void doIdleStuff();

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* frame = nullptr;
    CBitmap* pBackground = nullptr;
    bool dirty = true;
    bool transparent = false;
    bool mouseEnabled = true;
    bool wantsFocus = false;
};

// Owns the views added to it and draws them in the order they were added.
class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    void addView(CView* view);
    void removeAll();
    long getNbViews() const { return static_cast<long>(views.size()); }
    CView* getView(long index) const;
    // Topmost view under where, or null.
    CView* getViewAt(const CPoint& where) const;

    void draw(CDrawContext* context) override;
    // Draws the background and every view that overlaps rect, clipped to rect.
    void drawRect(CDrawContext* context, const CRect& rect);
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool isTypeOf(const char* name) const override;

protected:
    std::vector<CView*> views;
};

// What a frame asks of the editor that opened it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(long index) = 0;
    virtual void endEdit(long index) = 0;
    virtual long getKnobMode() const = 0;
    virtual void doIdleStuff() = 0;
};

class CPlatformWindow; // the X11 child window, see x11_window.h

// One step of a scripted pointer: where the pointer is and which buttons and modifiers are down.
struct CPointerStep {
    CPoint where;
    long buttons;
};

class CFrame : public CViewContainer {
public:
    // systemWindow is the host's parent X11 window id, or null for an off-screen frame.
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // UI thread: pumps the window's events (outside a mouse drag), redraws dirty views and shows them.
    void idle();
    void doIdleStuff();
    void beginEdit(long index);
    void endEdit(long index);
    long getKnobMode() const;
    VSTGUIEditorInterface* getEditor() const { return editor; }
    void* getSystemWindow() const { return systemWindow; }
    CPlatformWindow* getPlatformWindow() const { return window.get(); }

    void setFocusView(CView* view) { focusView = view; }
    CView* getFocusView() const { return focusView; }

    // Input, from the window or from tests. Positions are frame pixels.
    void mouseDown(const CPoint& where, long buttons);
    bool wheel(const CPoint& where, float distance);
    long keyDown(CKeyCode& key);

    // The pointer as the controls' drag loops see it.
    long getCurrentMouseButtons();
    void getCurrentMouseLocation(CPoint& where);
    bool isTracking() const { return trackingDepth > 0; }
    // Off-screen frames: the pointer steps a drag follows; each location query takes the next step, and
    // the buttons are released once the steps run out.
    void scriptPointer(std::vector<CPointerStep> steps);
    // Choice of a popup menu: the entry index, or -1 for none. Off-screen frames ask this chooser
    // (none set: no choice); a frame with a window shows a real menu.
    using MenuChooser = std::function<long(const std::vector<std::string>& entries, long current)>;
    void setMenuChooser(MenuChooser chooser) { menuChooser = std::move(chooser); }
    long choosePopup(const CRect& anchor, const std::vector<std::string>& entries, long current);

    // The frame's picture, always up to date after idle() or redrawAll().
    cairo_surface_t* getScreen() const { return screen; }
    void redrawAll();
    bool saveScreenshot(const std::string& pngPath);

    bool isTypeOf(const char* name) const override;

private:
    friend class CPlatformWindow;
    void redrawDirty();
    bool anyDirty(CRect& area) const;

    void* systemWindow;
    VSTGUIEditorInterface* editor;
    cairo_surface_t* screen = nullptr;
    std::unique_ptr<CPlatformWindow> window;
    CView* focusView = nullptr;
    int trackingDepth = 0;
    long pointerButtons = 0;
    CPoint pointerWhere;
    std::vector<CPointerStep> pointerScript;
    size_t pointerScriptPos = 0;
    MenuChooser menuChooser;
    bool needsFullRedraw = true;
};
