/*
 * Models windows as offscreen bitmaps, each with a tree of controls under one root pane, and
 * drives them with mouse events passed in by the caller. A new control starts under its window's
 * root, and EmbedControl moves it elsewhere in the tree. Drawing walks the tree parent first,
 * while hit testing walks it in reverse, so the control painted last gets the press. That control
 * then receives the drags and the release until the button goes up. Two process-wide sets record
 * which controls and handlers still exist, so a stale reference can be recognised by its address
 * before it is dereferenced.
 */
#include "carbon.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct OpaqueToolboxObjectClassRef {
    std::string identifier;
    ControlClassCallbacks callbacks;
};

// Owned by its control: it is deleted by RemoveEventHandler or together with the control,
// whichever comes first.
struct OpaqueEventHandlerRef {
    ControlRef control;
    ControlValueChangedProc proc;
    void* userData;
};

// The parent pointer and the parent's child list mirror each other, so both must change together,
// as detach and EmbedControl do. Bounds are in window coordinates, not relative to the parent.
struct OpaqueControlRef {
    WindowRef owner = nullptr;
    ControlRef parent = nullptr;
    // Back to front: the last child is painted last and hit first.
    std::vector<ControlRef> children;
    ToolboxObjectClassRef controlClass = nullptr; // null for a user pane
    Rect bounds{};
    bool visible = true;
    SInt32 value = 0;
    SInt32 minimum = 0;
    SInt32 maximum = 0;
    void* reference = nullptr;
    ControlID id{0, 0};
    // Goes up on Draw1Control and on value changes; painting does not reset it.
    UInt32 drawRequests = 0;
    std::vector<EventHandlerRef> handlers;
};

struct OpaqueWindowPtr {
    Point origin{};
    short width = 0;
    short height = 0;
    UInt32 attributes = 0;
    ControlRef root = nullptr;
    CGContextRef context = nullptr;
    // The control that took the last press, held until release or until it is disposed.
    ControlRef tracking = nullptr;
    UInt32 trackingModifiers = 0;
};

namespace {

// Membership is tested by address alone, so a handler that was already deleted can be looked up
// without reading it.
std::set<EventHandlerRef>& liveHandlers() {
    static std::set<EventHandlerRef> handlers;
    return handlers;
}

// Controls not yet disposed: a window takes its controls with it, and their owners may still
// dispose them afterwards.
std::set<ControlRef>& liveControls() {
    static std::set<ControlRef> controls;
    return controls;
}

// Shared by all windows; holds the position of the latest mouse event in global coordinates.
Point globalMouse{0, 0};

// The right and bottom edges are outside, so two controls that share an edge do not both claim it.
// With left 0 and right 10, h = 9 is inside and h = 10 is not. An empty rectangle contains no
// point.
bool contains(const Rect& r, Point p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// A hidden control hides its whole subtree, because the recursion stops before its children.
void drawTree(ControlRef control, CGContextRef context, UInt32 portHeight) {
    if (!control->visible)
        return;
    if (control->controlClass != nullptr && control->controlClass->callbacks.draw != nullptr) {
        const Rect& b = control->bounds;
        // Control bounds count down from the top while the context counts up from the bottom, so
        // the clip starts at portHeight - bottom. With a port height of 200, top 10 and bottom 30,
        // it covers y 170 to 190. Restoring the state before the children are drawn means they are
        // not clipped to their parent.
        CGContextSaveGState(context);
        CGContextClipToRect(context, CGRectMake(b.left, static_cast<CGFloat>(portHeight) - b.bottom,
                                                b.right - b.left, b.bottom - b.top));
        control->controlClass->callbacks.draw(control, context, portHeight);
        CGContextRestoreGState(context);
    }
    // Iterating over a copy keeps the loop valid when a child's draw callback embeds or creates
    // controls here; those added meanwhile wait for the next drawing.
    const std::vector<ControlRef> children = control->children;
    for (ControlRef child : children)
        drawTree(child, context, portHeight);
}

// Children are asked before the control itself, and without checking that the point lies in the
// parent, since they may extend beyond it. Only a control whose class has a track callback can be
// the result, so a user pane lets the press fall through to whatever lies behind it.
ControlRef hitTest(ControlRef control, Point where) {
    if (!control->visible)
        return nullptr;
    for (auto it = control->children.rbegin(); it != control->children.rend(); ++it) {
        if (ControlRef hit = hitTest(*it, where))
            return hit;
    }
    if (control->controlClass != nullptr && control->controlClass->callbacks.track != nullptr &&
        contains(control->bounds, where))
        return control;
    return nullptr;
}

void detach(ControlRef control) {
    if (control->parent != nullptr) {
        auto& siblings = control->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
        control->parent = nullptr;
    }
}

// Covers the whole subtree, so a press held by a descendant is dropped too.
void forgetTracking(ControlRef control) {
    if (control->owner != nullptr && control->owner->tracking == control)
        control->owner->tracking = nullptr;
    for (ControlRef child : control->children)
        forgetTracking(child);
}

// Searches a control before its children, so when several share an ID the first in that order
// wins. Controls start with ID {0, 0}, so looking that up finds the root unless its ID was
// changed.
ControlRef findByID(ControlRef control, const ControlID& id) {
    if (control->id.signature == id.signature && control->id.id == id.id)
        return control;
    for (ControlRef child : control->children) {
        if (ControlRef found = findByID(child, id))
            return found;
    }
    return nullptr;
}

OSStatus newControl(WindowRef window, const Rect* bounds, ToolboxObjectClassRef controlClass,
                    ControlRef* out) {
    if (window == nullptr || bounds == nullptr || out == nullptr)
        return paramErr;
    auto* control = new OpaqueControlRef;
    liveControls().insert(control);
    control->owner = window;
    control->bounds = *bounds;
    control->controlClass = controlClass;
    // The root itself is created while window->root is still null, which leaves it without a
    // parent.
    if (window->root != nullptr) {
        control->parent = window->root;
        window->root->children.push_back(control);
    }
    *out = control;
    return noErr;
}

// Point takes v before h. With a window origin of v 100, h 50, a local point of v 10, h 5 becomes
// v 110, h 55.
void moveGlobalMouse(WindowRef window, Point where) {
    globalMouse =
        Point{static_cast<short>(window->origin.v + where.v), static_cast<short>(window->origin.h + where.h)};
}

// Goes to the pressed control wherever the pointer is now, so a drag can continue outside its
// bounds. Without a pressed control the event is dropped.
void track(WindowRef window, ControlTrackPhase phase, Point where, UInt32 modifiers) {
    ControlRef control = window->tracking;
    if (control == nullptr || control->controlClass == nullptr ||
        control->controlClass->callbacks.track == nullptr)
        return;
    control->controlClass->callbacks.track(control, phase, where, modifiers);
}

} // namespace

// ---- windows ----

OSStatus CreateOffscreenWindow(short left, short top, short width, short height, UInt32 attributes,
                               WindowRef* outWindow) {
    if (outWindow == nullptr || width <= 0 || height <= 0)
        return paramErr;
    auto* window = new OpaqueWindowPtr;
    window->origin = Point{top, left};
    window->width = width;
    window->height = height;
    window->attributes = attributes;
    window->context = CGBitmapContextCreate(static_cast<size_t>(width), static_cast<size_t>(height));
    // Rect takes top, left, bottom, right, hence height before width.
    const Rect content{0, 0, height, width};
    newControl(window, &content, nullptr, &window->root);
    *outWindow = window;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    if (window == nullptr)
        return;
    // The controls must go before the window is deleted, because forgetTracking reads the owner of
    // each one.
    DisposeControl(window->root);
    CGContextRelease(window->context);
    delete window;
}

OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes) {
    if (window == nullptr || outAttributes == nullptr)
        return paramErr;
    *outAttributes = window->attributes;
    return noErr;
}

OSStatus GetRootControl(WindowRef window, ControlRef* outControl) {
    if (window == nullptr || outControl == nullptr)
        return paramErr;
    *outControl = window->root;
    return noErr;
}

UInt32 GetWindowPortHeight(WindowRef window) {
    return window == nullptr ? 0 : static_cast<UInt32>(window->height);
}

// Repaints everything on each call. The returned context still belongs to the window, which drops
// its reference in SizeWindow and DisposeWindow, so callers should not release it or keep it
// across those calls.
CGContextRef DrawWindowContents(WindowRef window) {
    if (window == nullptr)
        return nullptr;
    CGContextRef context = window->context;
    CGContextSetRGBFillColor(context, 0.08f, 0.08f, 0.09f, 1.0f);
    CGContextFillRect(context, CGRectMake(0, 0, window->width, window->height));
    drawTree(window->root, context, GetWindowPortHeight(window));
    return context;
}

OSStatus SizeWindow(WindowRef window, short width, short height) {
    if (window == nullptr || width <= 0 || height <= 0)
        return paramErr;
    // The new context is created before the old one is released, so a failure leaves the window as
    // it was. The new bitmap gets its contents at the next DrawWindowContents, and only the root's
    // bounds follow the new size.
    CGContextRef context = CGBitmapContextCreate(static_cast<size_t>(width), static_cast<size_t>(height));
    if (context == nullptr)
        return paramErr;
    CGContextRelease(window->context);
    window->context = context;
    window->width = width;
    window->height = height;
    window->root->bounds = Rect{0, 0, height, width};
    return noErr;
}

bool WriteWindowPNG(WindowRef window, const char* path) {
    return CGBitmapContextWritePNG(DrawWindowContents(window), path);
}

Point GetWindowContentOrigin(WindowRef window) {
    return window == nullptr ? Point{0, 0} : window->origin;
}

OSStatus SendMouseDown(WindowRef window, Point where, UInt32 modifiers) {
    if (window == nullptr)
        return paramErr;
    moveGlobalMouse(window, where);
    window->tracking = hitTest(window->root, where);
    // Drags and the release carry no modifiers of their own, so they reuse those of the press.
    window->trackingModifiers = modifiers;
    track(window, kControlTrackPress, where, modifiers);
    return noErr;
}

OSStatus SendMouseDragged(WindowRef window, Point where) {
    if (window == nullptr)
        return paramErr;
    moveGlobalMouse(window, where);
    track(window, kControlTrackDrag, where, window->trackingModifiers);
    return noErr;
}

OSStatus SendMouseUp(WindowRef window, Point where) {
    if (window == nullptr)
        return paramErr;
    moveGlobalMouse(window, where);
    track(window, kControlTrackRelease, where, window->trackingModifiers);
    // Cleared only after the release was delivered, since track finds its target through this
    // field.
    window->tracking = nullptr;
    return noErr;
}

void GetGlobalMouse(Point* outPoint) {
    if (outPoint != nullptr)
        *outPoint = globalMouse;
}

// ---- controls ----

OSStatus RegisterControlClass(const char* identifier, const ControlClassCallbacks* callbacks,
                              ToolboxObjectClassRef* outClass) {
    if (identifier == nullptr || callbacks == nullptr || outClass == nullptr)
        return paramErr;
    *outClass = new OpaqueToolboxObjectClassRef{identifier, *callbacks};
    return noErr;
}

// Controls hold a plain pointer to their class, so none of them may be drawn or tracked after
// this.
OSStatus UnregisterControlClass(ToolboxObjectClassRef controlClass) {
    delete controlClass;
    return noErr;
}

OSStatus CreateCustomControl(WindowRef window, const Rect* bounds, ToolboxObjectClassRef controlClass,
                             ControlRef* outControl) {
    // Rejected here because newControl takes a null class to mean a user pane.
    if (controlClass == nullptr)
        return paramErr;
    return newControl(window, bounds, controlClass, outControl);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32, ControlRef* outControl) {
    return newControl(window, bounds, nullptr, outControl);
}

// Removing the control from the live set first makes a second disposal do nothing, for example
// when its window has already taken it along.
void DisposeControl(ControlRef control) {
    if (control == nullptr || liveControls().erase(control) == 0)
        return;
    forgetTracking(control);
    // Each nested call detaches its child from this list, which is what ends the loop. It relies
    // on every listed child still being in the live set.
    while (!control->children.empty())
        DisposeControl(control->children.back());
    detach(control);
    for (EventHandlerRef handler : control->handlers) {
        // Taking the handler out of the live set makes a running SetControl32BitValue skip it and
        // a later RemoveEventHandler return paramErr.
        liveHandlers().erase(handler);
        delete handler;
    }
    delete control;
}

OSStatus EmbedControl(ControlRef control, ControlRef container) {
    if (control == nullptr || container == nullptr || control == container)
        return paramErr;
    // Climbs from the container to the root so that no cycle can form, which would make the
    // recursive walks endless. If A holds B, embedding A in B visits B, then A, and is refused.
    for (ControlRef up = container; up != nullptr; up = up->parent) {
        if (up == control)
            return paramErr; // would embed a control in itself
    }
    detach(control);
    control->parent = container;
    // Appending puts the control in front of its new siblings; embedding it again in the same
    // container therefore brings it to the front. Its bounds need no change, being in window
    // coordinates.
    container->children.push_back(control);
    return noErr;
}

// For a control without a parent, such as the root, this stores null and returns
// errUnknownControl.
OSStatus GetSuperControl(ControlRef control, ControlRef* outParent) {
    if (control == nullptr || outParent == nullptr)
        return paramErr;
    *outParent = control->parent;
    return control->parent != nullptr ? OSStatus(noErr) : OSStatus(errUnknownControl);
}

UInt32 CountSubControls(ControlRef control) {
    return control == nullptr ? 0 : static_cast<UInt32>(control->children.size());
}

// Indexes count from 1 in back-to-front order: with three children, 1 to 3 are valid, while 0 and
// 4 give null.
ControlRef GetIndexedSubControl(ControlRef control, UInt32 index) {
    if (control == nullptr || index == 0 || index > control->children.size())
        return nullptr;
    return control->children[index - 1];
}

WindowRef GetControlOwner(ControlRef control) {
    return control == nullptr ? nullptr : control->owner;
}

// Returns outBounds even when the control is null, in which case the rectangle keeps its old
// contents.
Rect* GetControlBounds(ControlRef control, Rect* outBounds) {
    if (control != nullptr && outBounds != nullptr)
        *outBounds = control->bounds;
    return outBounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds) {
    if (control != nullptr && bounds != nullptr)
        control->bounds = *bounds;
}

// Moves the top left corner to (h, v) and shifts all descendants by the same distance, since their
// bounds do not follow the parent by themselves. SetControlBounds, in contrast, leaves the
// children where they are.
void MoveControl(ControlRef control, short h, short v) {
    if (control == nullptr)
        return;
    // Both distances are fixed before any bounds change. Moving a control from left 10 to h = 25
    // gives dh = 15, so a child at left 12 ends up at 27.
    const short dh = static_cast<short>(h - control->bounds.left);
    const short dv = static_cast<short>(v - control->bounds.top);
    // The lambda receives itself as an argument because it cannot refer to itself by name while
    // being defined.
    auto shift = [&](auto& self, ControlRef c) -> void {
        c->bounds.left = static_cast<short>(c->bounds.left + dh);
        c->bounds.right = static_cast<short>(c->bounds.right + dh);
        c->bounds.top = static_cast<short>(c->bounds.top + dv);
        c->bounds.bottom = static_cast<short>(c->bounds.bottom + dv);
        for (ControlRef child : c->children)
            self(self, child);
    };
    shift(shift, control);
}

void SizeControl(ControlRef control, short width, short height) {
    if (control == nullptr)
        return;
    control->bounds.right = static_cast<short>(control->bounds.left + width);
    control->bounds.bottom = static_cast<short>(control->bounds.top + height);
}

// Changes this control's own flag only, so when a parent is shown again its children return with
// the visibility they had.
OSStatus SetControlVisibility(ControlRef control, bool visible, bool) {
    if (control == nullptr)
        return paramErr;
    control->visible = visible;
    return noErr;
}

// True only when the control and all its ancestors are visible, which matches what drawTree and
// hitTest reach.
bool IsControlVisible(ControlRef control) {
    for (ControlRef c = control; c != nullptr; c = c->parent) {
        if (!c->visible)
            return false;
    }
    return control != nullptr;
}

SInt32 GetControl32BitValue(ControlRef control) {
    return control == nullptr ? 0 : control->value;
}
SInt32 GetControl32BitMinimum(ControlRef control) {
    return control == nullptr ? 0 : control->minimum;
}
SInt32 GetControl32BitMaximum(ControlRef control) {
    return control == nullptr ? 0 : control->maximum;
}

// Notifies handlers only on an actual change, so a handler may set the value again and the nesting
// ends once the value settles.
void SetControl32BitValue(ControlRef control, SInt32 value) {
    if (control == nullptr)
        return;
    // std::clamp needs its lower bound not above the upper one, which the inner max ensures. The
    // range starts as 0 to 0, so a value set before the range becomes 0.
    value = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
    if (value == control->value)
        return;
    control->value = value;
    ++control->drawRequests;
    // A handler may remove handlers (or itself); call only those still installed.
    const std::vector<EventHandlerRef> handlers = control->handlers;
    // A handler may even dispose the control: its remaining handlers then leave the live set, and
    // the loop does not read the control again.
    for (EventHandlerRef handler : handlers) {
        if (liveHandlers().count(handler) != 0)
            handler->proc(control, handler->userData);
    }
}

// Drags the value and the maximum up when needed, without calling handlers or counting a draw
// request. With value 3 and maximum 4, a minimum of 5 makes all three 5.
void SetControl32BitMinimum(ControlRef control, SInt32 minimum) {
    if (control == nullptr)
        return;
    control->minimum = minimum;
    control->value = std::max(control->value, minimum);
    control->maximum = std::max(control->maximum, minimum);
}

// The mirror case: with minimum 5 and value 7, a maximum of 2 makes all three 2.
void SetControl32BitMaximum(ControlRef control, SInt32 maximum) {
    if (control == nullptr)
        return;
    control->maximum = maximum;
    control->value = std::min(control->value, maximum);
    control->minimum = std::min(control->minimum, maximum);
}

void SetControlReference(ControlRef control, void* data) {
    if (control != nullptr)
        control->reference = data;
}

void* GetControlReference(ControlRef control) {
    return control == nullptr ? nullptr : control->reference;
}

OSStatus SetControlID(ControlRef control, const ControlID* id) {
    if (control == nullptr || id == nullptr)
        return paramErr;
    control->id = *id;
    return noErr;
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl) {
    if (window == nullptr || id == nullptr || outControl == nullptr)
        return paramErr;
    *outControl = findByID(window->root, *id);
    return *outControl != nullptr ? OSStatus(noErr) : OSStatus(errUnknownControl);
}

// Only counts the request; painting happens in DrawWindowContents.
void Draw1Control(ControlRef control) {
    if (control != nullptr)
        ++control->drawRequests;
}

UInt32 GetControlDrawRequestCount(ControlRef control) {
    return control == nullptr ? 0 : control->drawRequests;
}

// Installing the same procedure twice creates two handlers, and both are called on a change. The
// control owns the handler, so outHandler may be null if it will not be removed separately.
OSStatus InstallControlValueChangedHandler(ControlRef control, ControlValueChangedProc proc, void* userData,
                                           EventHandlerRef* outHandler) {
    if (control == nullptr || proc == nullptr)
        return paramErr;
    auto* handler = new OpaqueEventHandlerRef{control, proc, userData};
    control->handlers.push_back(handler);
    liveHandlers().insert(handler);
    if (outHandler != nullptr)
        *outHandler = handler;
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    // The control may already be gone (it takes its handlers with it).
    if (liveHandlers().erase(handler) == 0)
        return paramErr;
    // Reading the handler's control is valid here, because a disposed control would have taken
    // this handler out of the live set.
    auto& handlers = handler->control->handlers;
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    delete handler;
    return noErr;
}
