/*
 * Draws a tree of views into one Cairo image surface and turns pointer, wheel and key input into
 * calls on those views. The frame holds that surface, and a drawing context wraps it for a single
 * redraw or input call. A redraw clears an area, paints the background, then paints the
 * overlapping views in list order, and input goes to the last added view under the point. Drags
 * are modal: a press runs the view's handler to its end, while the handler polls the frame for
 * pointer state. Views and bitmaps are reference counted, and a container takes over the reference
 * of each view added to it.
 */
#include "vstgui.h"

#include "bitmap_file.h"
#include "x11_window.h"

#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------------------
// CBitmap

namespace {
std::mutex resourceDirMutex;
std::string resourceDirOverride;

// "<dir>/<stem>.resources" for the module (shared object or program) that holds this code.
std::string moduleResourceDirectory() {
    // dladdr finds the module that contains this function's own address, so a plug-in gets its own
    // path and not that of the host program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleResourceDirectory), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    std::string stem = path;
    const size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash != std::string::npos)
        stem = path.substr(slash + 1);
    // Cuts at the first dot, so "/opt/a/synth.so.1" gives the stem "synth" and the result
    // "/opt/a/synth.resources". A path without a slash uses "." as its folder.
    const size_t dot = stem.find('.');
    if (dot != std::string::npos)
        stem = stem.substr(0, dot);
    return dir + "/" + stem + ".resources";
}
} // namespace

void CBitmap::setResourceDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(resourceDirMutex);
    resourceDirOverride = dir;
}

std::string CBitmap::getResourceDirectory() {
    {
        // The string is copied while the lock is held, since setResourceDirectory may replace it
        // from another thread. The lock is released before the module lookup, which touches no
        // shared state.
        std::lock_guard<std::mutex> lock(resourceDirMutex);
        if (!resourceDirOverride.empty())
            return resourceDirOverride;
    }
    return moduleResourceDirectory();
}

// A refused name or a failed load leaves surface null and both sizes 0. The object stays usable:
// isLoaded() tells the difference, and drawing it paints nothing.
CBitmap::CBitmap(long resourceID_, const char* fileName) : resourceID(resourceID_) {
    // A name with a folder part is refused: pictures come from the resources folder only.
    if (!fileName || !*fileName || std::strchr(fileName, '/'))
        return;
    surface = loadPictureFile(getResourceDirectory() + "/" + fileName);
    if (surface) {
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
    }
}

CBitmap::CBitmap(CCoord w, CCoord h) {
    if (w <= 0 || h <= 0)
        return;
    // Cairo hands out new image surfaces with all pixels zero, which in ARGB32 means fully
    // transparent, so no clearing is needed.
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    width = w;
    height = h;
}

CBitmap::~CBitmap() {
    if (keyedSurface)
        cairo_surface_destroy(keyedSurface);
    if (surface)
        cairo_surface_destroy(surface);
}

namespace {
// Paints the part of src that starts at srcOffset into dest of the context, within its clip.
void paintSurface(CDrawContext* context, cairo_surface_t* src, const CRect& dest, const CPoint& srcOffset) {
    if (!context || !src || dest.isEmpty())
        return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr);
    // The source is placed so that its pixel at srcOffset lands on the top left corner of dest.
    // With dest.left 10 and srcOffset.h 40 the picture starts at x = -30, and its column 40 falls
    // on x = 10. The clip hides the rest.
    cairo_set_source_surface(cr, src, dest.left - srcOffset.h, dest.top - srcOffset.v);
    cairo_paint(cr);
    cairo_restore(cr);
}
} // namespace

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    // Recorded before the surface is checked, so a picture that failed to load still leaves a
    // record.
    if (context)
        context->recordBitmap({this, dest, offset, false});
    paintSurface(context, surface, dest, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    if (context)
        context->recordBitmap({this, dest, offset, true});
    if (!surface)
        return;
    // The keyed copy is made once and kept for the life of the bitmap. Pixels changed through
    // getSurface() after that do not show up in transparent draws.
    if (!keyedSurface) {
        keyedSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        // Flush comes before direct reads of the pixels and mark_dirty after direct writes;
        // without them Cairo may work with stale contents.
        cairo_surface_flush(surface);
        const uint8_t* src = cairo_image_surface_get_data(surface);
        uint8_t* dst = cairo_image_surface_get_data(keyedSurface);
        const int ss = cairo_image_surface_get_stride(surface),
                  ds = cairo_image_surface_get_stride(keyedSurface);
        for (CCoord y = 0; y < height; ++y) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(src + ss * y);
            uint32_t* out = reinterpret_cast<uint32_t*>(dst + ds * y);
            // Pixels are 32-bit words with alpha in the top byte. The match is exact: 0xFFFF00FF
            // becomes 0, while a near shade such as 0xFFFF00FE is kept.
            for (CCoord x = 0; x < width; ++x)
                out[x] = in[x] == 0xFFFF00FFu ? 0u : in[x];
        }
        cairo_surface_mark_dirty(keyedSurface);
    }
    paintSurface(context, keyedSurface, dest, offset);
}

// ---------------------------------------------------------------------------------------------------------
// CDrawContext

namespace {
void setSource(cairo_t* cr, const CColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}
// A positive size wins over the font number. Otherwise the number picks the size, so
// kNormalFontBig with size 0 gives 14 and with size 11 gives 11.
double fontPoints(CFont font, long size) {
    if (size > 0)
        return static_cast<double>(size);
    switch (font) {
    case kNormalFontVeryBig:
        return 18;
    case kNormalFontBig:
        return 14;
    case kNormalFontSmall:
        return 10;
    case kNormalFontSmaller:
        return 9;
    case kNormalFontVerySmall:
        return 8;
    default:
        return 12;
    }
}
} // namespace

CDrawContext::CDrawContext(CFrame* frame_, cairo_surface_t* surface_)
    : frame(frame_), surface(surface_), cr(cairo_create(surface_)) {
    resetClipRect();
}

CDrawContext::~CDrawContext() {
    // The cairo_t goes first, as it still refers to the surface. The surface itself is released
    // just when the context made it, as COffscreenContext does.
    cairo_destroy(cr);
    if (ownsSurface)
        cairo_surface_destroy(surface);
}

void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    // cairo_clip can only shrink the current clip, so the old one is dropped first; this method
    // replaces the clip and does not intersect with it. Negative sizes are clamped to 0 because
    // Cairo would otherwise draw the rectangle in the other direction.
    cairo_reset_clip(cr);
    cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.width()), std::max(0, clip.height()));
    cairo_clip(cr);
}

void CDrawContext::resetClipRect() {
    cairo_reset_clip(cr);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    clipRect = CRect(0, 0, w, h);
}

void CDrawContext::setFont(CFont f, long size) {
    font = f;
    fontSize = static_cast<long>(fontPoints(f, size));
}

void CDrawContext::fillRect(const CRect& rect) {
    setSource(cr, fillColor);
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    cairo_fill(cr);
}

void CDrawContext::drawRect(const CRect& rect) {
    setSource(cr, frameColor);
    cairo_set_line_width(cr, lineWidth);
    // Cairo centres a stroke on its path, so the path is moved inward by half the line width to
    // keep the line inside rect. For a rect from 0 to 10 and width 1 the path runs from 0.5 to 9.5
    // and fills pixels 0 and 9 exactly.
    const double half = lineWidth / 2.0;
    cairo_rectangle(cr, rect.left + half, rect.top + half, rect.width() - lineWidth,
                    rect.height() - lineWidth);
    cairo_stroke(cr);
}

namespace {
void selectFont(cairo_t* cr, CFont font, long size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           font == kNormalFontBig || font == kNormalFontVeryBig ? CAIRO_FONT_WEIGHT_BOLD
                                                                                : CAIRO_FONT_WEIGHT_NORMAL);
    // The factors 96/72 and 0.75 cancel out, so the result is size + 1: size 12 selects 13.
    // Measuring and drawing both pass through here, which keeps getStringWidth in step with
    // drawString.
    cairo_set_font_size(cr, size * 96.0 / 72.0 * 0.75 + 1.0);
}
} // namespace

CCoord CDrawContext::getStringWidth(const char* text) {
    if (!text)
        return 0;
    selectFont(cr, font, fontSize);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    return static_cast<CCoord>(ext.x_advance + 0.5);
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align) {
    if (!text || !*text)
        return;
    // The save and restore pair confines this clip to the text, and it narrows whatever clip the
    // context already has.
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    cairo_clip(cr);
    selectFont(cr, font, fontSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    double x = rect.left + 3;
    if (align == kCenterText)
        x = rect.left + (rect.width() - te.x_advance) / 2.0;
    else if (align == kRightText)
        x = rect.right - 3 - te.x_advance;
    // Centres the ascent plus descent box in rect and gives its baseline. With height 20, ascent
    // 12 and descent 4 the baseline is 14 below the top: 2 of margin plus 12 of ascent. Whole
    // pixel positions are used for the start point.
    const double y = rect.top + (rect.height() + fe.ascent - fe.descent) / 2.0;
    setSource(cr, fontColor);
    cairo_move_to(cr, std::floor(x), std::floor(y + 0.5));
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

long CDrawContext::getMouseButtons() {
    return frame ? frame->getCurrentMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& where) {
    if (frame)
        frame->getCurrentMouseLocation(where);
}

// ---------------------------------------------------------------------------------------------------------
// COffscreenContext

namespace {
// Sizes below 1 are raised to 1, so an empty frame or context still gets a surface it can draw on.
cairo_surface_t* makeOffscreen(CCoord w, CCoord h) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max<CCoord>(1, w), std::max<CCoord>(1, h));
}
} // namespace

COffscreenContext::COffscreenContext(CFrame* frame_, CCoord w, CCoord h, const CColor backgroundColor)
    : CDrawContext(frame_, makeOffscreen(w, h)), width(std::max<CCoord>(1, w)),
      height(std::max<CCoord>(1, h)) {
    ownsSurface = true;
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included, so a translucent background colour is stored as
    // it is and not blended.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSource(cr, backgroundColor);
    cairo_paint(cr);
    cairo_restore(cr);
}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset) {
    cairo_surface_flush(surface);
    paintSurface(dest, surface, destRect, srcOffset);
}

// ---------------------------------------------------------------------------------------------------------
// CView

CView::CView(const CRect& size_) : size(size_), mouseableArea(size_) {}

CView::~CView() {
    if (pBackground)
        pBackground->forget();
}

void CView::draw(CDrawContext* context) {
    if (pBackground) {
        drawPicture(pBackground, context, size);
    }
    setDirty(false);
}

void CView::drawPicture(CBitmap* picture, CDrawContext* context, const CRect& dest,
                        const CPoint& offset) const {
    if (!picture)
        return;
    if (transparent)
        picture->drawTransparent(context, dest, offset);
    else
        picture->draw(context, dest, offset);
}

void CView::mouse(CDrawContext*, CPoint&, long) {}
bool CView::onWheel(CDrawContext*, const CPoint&, float) {
    return false;
}
long CView::onKeyDown(CKeyCode&) {
    return -1;
}
bool CView::isTypeOf(const char* name) const {
    return name && std::strcmp(name, "CView") == 0;
}

void CView::setBackground(CBitmap* background) {
    // The new picture is remembered before the old one is released. If both are the same object
    // and this view holds the last reference, the other order would delete it. The caller keeps
    // its own reference.
    if (background)
        background->remember();
    if (pBackground)
        pBackground->forget();
    pBackground = background;
    setDirty(true);
}

void CView::setViewSize(const CRect& rect) {
    size = rect;
    mouseableArea = rect;
    setDirty(true);
}

void CView::getMouseLocation(CDrawContext* context, CPoint& where) {
    if (context)
        context->getMouseLocation(where);
}

// Meant for the loops inside mouse handlers: it lets the frame or its editor do periodic work
// while the handler has not returned.
void CView::doIdleStuff() {
    if (frame)
        frame->doIdleStuff();
}

// ---------------------------------------------------------------------------------------------------------
// CViewContainer

CViewContainer::CViewContainer(const CRect& size_, CFrame* frame_, CBitmap* background) : CView(size_) {
    frame = frame_;
    if (background)
        setBackground(background);
}

CViewContainer::~CViewContainer() {
    removeAll();
}

// No reference is added here: the container takes over the caller's, and removeAll gives it back.
// A caller that wants to keep the view beyond that must call remember() itself.
void CViewContainer::addView(CView* view) {
    if (!view)
        return;
    view->setFrame(frame);
    views.push_back(view);
    view->setDirty(true);
}

void CViewContainer::removeAll() {
    std::vector<CView*> old;
    // The list is emptied before the views are released, so code run by a view's destructor finds
    // no half-deleted entries in the container.
    old.swap(views);
    for (CView* v : old)
        v->forget();
}

CView* CViewContainer::getView(long index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<size_t>(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const {
    // Walks backwards because later views are painted over earlier ones, so the first hit is the
    // one the user sees on top.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseableArea().pointInside(where))
            return *it;
    return nullptr;
}

void CViewContainer::draw(CDrawContext* context) {
    drawRect(context, size);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& rect) {
    context->setClipRect(rect);
    // What no picture covers starts clear, so nothing of an earlier drawing stays.
    cairo_t* cr = context->getCairo();
    // The operator change is undone at once; left in place, CLEAR would make the pictures below
    // erase instead of paint.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    if (pBackground)
        pBackground->draw(context, size);
    for (CView* v : views)
        if (v->getViewSize().rectOverlap(rect)) {
            // Set again for each view, since the previous view's draw may have changed or reset
            // the clip.
            context->setClipRect(rect);
            v->draw(context);
        }
    context->resetClipRect();
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, long buttons) {
    // Just the topmost view is asked. If it has the mouse disabled the click is dropped and does
    // not fall through to a view beneath it.
    CView* v = getViewAt(where);
    if (v && v->getMouseEnabled())
        v->mouse(context, where, buttons);
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    CView* v = getViewAt(where);
    return v && v->getMouseEnabled() && v->onWheel(context, where, distance);
}

bool CViewContainer::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CViewContainer") == 0 || CView::isTypeOf(name));
}

// ---------------------------------------------------------------------------------------------------------
// CFrame

CFrame::CFrame(const CRect& size_, void* systemWindow_, VSTGUIEditorInterface* editor_)
    : CViewContainer(CRect(0, 0, size_.width(), size_.height()), nullptr), systemWindow(systemWindow_),
      editor(editor_) {
    // The base class was given a null frame, so this line is what makes addView hand this frame to
    // its views. The frame's own rectangle starts at 0,0 whatever the position of size_, which
    // makes view coordinates equal to surface pixels.
    frame = this;
    screen = makeOffscreen(size.width(), size.height());
    if (systemWindow) {
        window = std::make_unique<CPlatformWindow>(this, reinterpret_cast<unsigned long>(systemWindow),
                                                   size.width(), size.height());
        if (!window->isOpen())
            window.reset(); // no display: the frame still works off-screen
    }
}

CFrame::~CFrame() {
    // Views are released while the window and the surface still exist. The base destructor calls
    // removeAll again and finds an empty list.
    removeAll();
    window.reset();
    cairo_surface_destroy(screen);
}

bool CFrame::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CFrame") == 0 || CViewContainer::isTypeOf(name));
}

// Grows area to the box around the dirty views: (0,0,10,10) and (20,5,30,15) give (0,0,30,15).
// When none is dirty it returns false and leaves area untouched.
bool CFrame::anyDirty(CRect& area) const {
    bool found = false;
    for (CView* v : views) {
        if (!v->isDirty())
            continue;
        const CRect& r = v->getViewSize();
        if (!found)
            area = r;
        else
            area = CRect(std::min(area.left, r.left), std::min(area.top, r.top),
                         std::max(area.right, r.right), std::max(area.bottom, r.bottom));
        found = true;
    }
    return found;
}

void CFrame::redrawDirty() {
    CRect unused;
    if (!needsFullRedraw && !anyDirty(unused))
        return;
    CDrawContext context(this, screen);
    if (needsFullRedraw) {
        drawRect(&context, size);
        needsFullRedraw = false;
        if (window)
            window->present(size);
        return;
    }
    // Each dirty view's area is redrawn with everything that overlaps it, so hidden controls show what
    // lies beneath them.
    for (CView* v : std::vector<CView*>(views)) {
        if (!v->isDirty())
            continue;
        const CRect area = v->getViewSize();
        drawRect(&context, area);
        // Needed for views whose draw does not clear the flag, such as CViewContainer; they would
        // otherwise be redrawn on each pass.
        v->setDirty(false);
        if (window)
            window->present(area);
    }
}

void CFrame::redrawAll() {
    needsFullRedraw = true;
    redrawDirty();
}

void CFrame::idle() {
    // During a drag the window's events are left for getCurrentMouseLocation, which takes them one
    // by one for the handler that is tracking.
    if (window && trackingDepth == 0)
        window->pumpEvents();
    redrawDirty();
}

void CFrame::doIdleStuff() {
    // With an editor the whole job passes to it, and this method redraws nothing itself.
    if (editor)
        editor->doIdleStuff();
    else
        idle();
}

void CFrame::beginEdit(long index) {
    if (editor)
        editor->beginEdit(index);
}

void CFrame::endEdit(long index) {
    if (editor)
        editor->endEdit(index);
}

long CFrame::getKnobMode() const {
    return editor ? editor->getKnobMode() : kCircularMode;
}

void CFrame::mouseDown(const CPoint& where, long buttons) {
    CView* v = getViewAt(where);
    // A click on a view that does not want focus leaves the focus where it was.
    if (v && v->getWantsFocus())
        focusView = v;
    // The pointer state and the tracking depth must be set before mouse() runs, because the
    // handler's drag loop reads them through the context.
    pointerWhere = where;
    pointerButtons = buttons;
    ++trackingDepth;
    CDrawContext context(this, screen);
    CPoint p = where;
    mouse(&context, p, buttons);
    --trackingDepth;
    pointerButtons = 0;
    // Steps the drag did not use are thrown away, so a script serves one press and must be set
    // again before the next.
    pointerScript.clear();
    pointerScriptPos = 0;
}

bool CFrame::wheel(const CPoint& where, float distance) {
    CDrawContext context(this, screen);
    return onWheel(&context, where, distance);
}

long CFrame::keyDown(CKeyCode& key) {
    return focusView ? focusView->onKeyDown(key) : -1;
}

// Reports the state left by the last location query and does not advance it. A drag loop must
// therefore also call getCurrentMouseLocation, or it will not see the button go up.
long CFrame::getCurrentMouseButtons() {
    return pointerButtons;
}

void CFrame::getCurrentMouseLocation(CPoint& where) {
    // A script takes precedence over the window. Off-screen, with steps (10,20) and (10,30) that
    // hold button 1, the first two queries return those points; the third keeps (10,30) and sets
    // the buttons to 0, which ends the drag. With a window, a query that gets no event leaves
    // position and buttons as they were.
    if (pointerScriptPos < pointerScript.size()) {
        const CPointerStep& s = pointerScript[pointerScriptPos++];
        pointerWhere = s.where;
        pointerButtons = s.buttons;
    } else if (window && trackingDepth > 0) {
        if (auto step = window->nextPointerEvent()) {
            pointerWhere = step->where;
            pointerButtons = step->buttons;
        }
    } else {
        pointerButtons = 0; // the script ran out: the buttons are up
    }
    where = pointerWhere;
}

void CFrame::scriptPointer(std::vector<CPointerStep> steps) {
    pointerScript = std::move(steps);
    pointerScriptPos = 0;
}

long CFrame::choosePopup(const CRect& anchor, const std::vector<std::string>& entries, long current) {
    // A chooser that has been set is asked first, even when the frame has a window. With neither,
    // the answer is -1 for no choice.
    if (menuChooser)
        return menuChooser(entries, current);
    if (window)
        return window->runMenu(anchor, entries, current);
    return -1;
}

bool CFrame::saveScreenshot(const std::string& pngPath) {
    // Pending changes are drawn first so the picture matches the views. A file that cannot be
    // written gives false.
    redrawDirty();
    cairo_surface_flush(screen);
    return cairo_surface_write_to_png(screen, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
}
