/*
 * Runs the frame's child window on a connection whose event queue pumpEvents, nextPointerEvent and
 * runMenu share: whichever of them is looping takes the events and drops those it has no use for.
 * pumpEvents passes clicks, wheel steps and arrow keys to the frame, nextPointerEvent serves a
 * drag one step at a time, and runMenu blocks until its menu closes. Exposures only set
 * needsFullRedraw. Pixels travel from a Cairo image through putPixels, for the frame's picture and
 * the menu alike. A null display marks a window that never opened, and gone one that has been
 * destroyed.
 */
#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

// While our code talks to the server, X errors on our connection are counted instead of ending the host's
// process (Xlib's default); errors of any other connection go on to the handler that was there before.
// The trap syncs before it restores that handler, so every error of its calls arrives while it is set.
class XErrorTrap {
public:
    // Traps nest: each remembers the one before it, so current heads a list of the live traps,
    // innermost first. They have to end in reverse order of their creation, which block scope
    // gives.
    explicit XErrorTrap(Display* d) : display(d), outer(current) {
        current = this;
        previous = XSetErrorHandler(handle);
    }
    ~XErrorTrap() {
        XSync(display, False);
        XSetErrorHandler(previous);
        current = outer;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    // Waits for the server and answers whether any call so far failed.
    bool failed() {
        // A request without a reply fails some time after the call that sent it, so the count
        // means little until the server has caught up.
        XSync(display, False);
        return errors > 0;
    }

private:
    static int handle(Display* d, XErrorEvent* e) {
        // The innermost trap of the display takes the error and the search ends there. A failed
        // XPutImage during runMenu's paint thus counts in the trap of putPixels, not in the one
        // runMenu holds.
        for (XErrorTrap* t = current; t; t = t->outer)
            if (t->display == d) {
                ++t->errors;
                return 0;
            }
        return current && current->previous ? current->previous(d, e) : 0;
    }
    static inline XErrorTrap* current = nullptr;
    Display* display;
    XErrorTrap* outer;
    int (*previous)(Display*, XErrorEvent*) = nullptr;
    int errors = 0;
};

// Answers 0 for wheel and extra buttons. pumpEvents then skips the press, and nextPointerEvent
// leaves its button mask as it was, since clearing or setting no bits changes nothing.
long buttonBit(unsigned int button) {
    switch (button) {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0;
    }
}

// XPending comes first because Xlib may already have read events into its own queue, where poll
// can't see them; it also flushes our requests. It is asked again after poll, since the readable
// bytes may be a reply or an error instead of an event. A timeout or a failed poll answers false.
bool waitForEvents(Display* d, int timeoutMs) {
    if (XPending(d))
        return true;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0 && XPending(d);
}

} // namespace

// On failure display stays null, which isOpen() reports and the other methods test. Sizes are
// raised to at least 1 because X refuses a window of zero width or height.
CPlatformWindow::CPlatformWindow(CFrame* frame_, unsigned long parent, CCoord w, CCoord h)
    : frame(frame_), width(std::max<CCoord>(1, w)), height(std::max<CCoord>(1, h)) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XWindowAttributes parentAttributes{};
    Window child = 0;
    bool ok = false;
    {
        // This trap has a block of its own because its destructor syncs on the connection, which
        // must still be open then; the failure path below closes it.
        XErrorTrap trap(d);
        if (XGetWindowAttributes(d, parent, &parentAttributes))
            child = XCreateSimpleWindow(d, parent, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, 0);
        // The id in child is picked on our side before the server has seen the request, so a
        // non-zero value alone doesn't prove that the window exists. failed() waits for the
        // server's verdict.
        ok = !trap.failed() && child != 0;
    }
    if (!ok) {
        XCloseDisplay(d);
        return;
    }
    XErrorTrap trap(d);
    display = d;
    window = child;
    // Events are selected before the window is mapped, or the first Expose could be missed.
    // StructureNotifyMask brings the DestroyNotify by which nextPointerEvent learns that the
    // window is gone.
    XSelectInput(d, child,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     StructureNotifyMask);
    XMapWindow(d, child);
    // Zeroed so that canPresent comes out false if the query fails; putPixels then draws nothing.
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, child, &attributes);
    // The frame's picture goes to the window as 32-bit pixels, which true-colour visuals of depth 24 and 32
    // take as they are.
    canPresent = attributes.visual && attributes.visual->c_class == TrueColor &&
                 (attributes.depth == 24 || attributes.depth == 32) &&
                 attributes.visual->red_mask == 0xFF0000;
    visual = attributes.visual;
    depth = attributes.depth;
    gc = XCreateGC(d, child, 0, nullptr);
    XFlush(d);
}

CPlatformWindow::~CPlatformWindow() {
    if (!display)
        return;
    {
        // The block ends the trap, and with it the last sync, before XCloseDisplay.
        XErrorTrap trap(display); // the host may have destroyed its window, and ours with it, already
        if (gc)
            XFreeGC(display, static_cast<GC>(gc));
        if (!gone)
            XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

// X gives the state as it was just before the event, so a press doesn't yet show its own button
// and a release still does. Callers that handle button events correct for that. Bits without a
// counterpart here, such as Caps Lock, are dropped.
long CPlatformWindow::modifiersFrom(unsigned int state) const {
    long m = 0;
    if (state & Button1Mask)
        m |= kLButton;
    if (state & Button2Mask)
        m |= kMButton;
    if (state & Button3Mask)
        m |= kRButton;
    if (state & ShiftMask)
        m |= kShift;
    if (state & ControlMask)
        m |= kControl;
    if (state & Mod1Mask)
        m |= kAlt;
    if (state & Mod4Mask)
        m |= kApple;
    return m;
}

// Motion and release events are dropped here. The loop asks XPending afresh each round, because a
// drag or menu started from one of the frame's handlers takes events from the same queue.
void CPlatformWindow::pumpEvents() {
    if (!display || !XPending(display))
        return; // the host's idle ticks cost no round trip while nothing happens
    XErrorTrap trap(display);
    while (XPending(display)) {
        XEvent ev;
        XNextEvent(display, &ev);
        // Events of a menu that runMenu has already destroyed can still be queued on this
        // connection.
        if (ev.xany.window != window)
            continue;
        switch (ev.type) {
        case Expose:
            frame->needsFullRedraw = true;
            break;
        case ButtonPress: {
            const CPoint where(ev.xbutton.x, ev.xbutton.y);
            // X reports wheel steps as presses of buttons 4 (up) and 5 (down).
            if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) {
                frame->wheel(where, ev.xbutton.button == Button4 ? 1.f : -1.f);
            } else if (const long bit = buttonBit(ev.xbutton.button)) {
                // The frame gets just the button that went down, plus the keys. With the left
                // button held, a right press has Button1Mask in its state, yet arrives with
                // kRButton as its only button.
                frame->mouseDown(where,
                                 (modifiersFrom(ev.xbutton.state) & ~(kLButton | kMButton | kRButton)) | bit);
            }
            break;
        }
        case KeyPress: {
            CKeyCode key;
            // Index 0 is the unshifted symbol, so Shift with an arrow key still counts as that
            // arrow.
            const KeySym sym = XLookupKeysym(&ev.xkey, 0);
            key.virt = sym == XK_Left    ? kVKeyLeft
                       : sym == XK_Right ? kVKeyRight
                       : sym == XK_Up    ? kVKeyUp
                       : sym == XK_Down  ? kVKeyDown
                                         : kVKeyNone;
            key.modifier = static_cast<unsigned char>(modifiersFrom(ev.xkey.state));
            if (key.virt != kVKeyNone)
                frame->keyDown(key);
            break;
        }
        default:
            break;
        }
    }
}

// Drains the queue, waits up to 20 ms, drains it once more and then asks the server. An empty
// result means that nothing arrived and no release of the left button was found, so the caller can
// ask again.
std::optional<CPointerStep> CPlatformWindow::nextPointerEvent() {
    if (!display || gone)
        return CPointerStep{CPoint(), 0}; // no window to drag in: the buttons count as up
    XErrorTrap trap(display);
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.xany.window != window)
                continue;
            if (ev.type == Expose) {
                frame->needsFullRedraw = true;
            } else if (ev.type == DestroyNotify) {
                gone = true;
                return CPointerStep{CPoint(), 0};
            } else if (ev.type == MotionNotify) {
                return CPointerStep{CPoint(ev.xmotion.x, ev.xmotion.y), modifiersFrom(ev.xmotion.state)};
            } else if (ev.type == ButtonRelease || ev.type == ButtonPress) {
                long b = modifiersFrom(ev.xbutton.state);
                const long bit = buttonBit(ev.xbutton.button);
                // Turns the state before the event into the one after it: releasing the left
                // button alone gives kLButton & ~kLButton = 0, pressing it gives 0 | kLButton.
                b = ev.type == ButtonRelease ? (b & ~bit) : (b | bit);
                return CPointerStep{CPoint(ev.xbutton.x, ev.xbutton.y), b};
            }
        }
        if (attempt == 0)
            waitForEvents(display, 20);
    }
    // Nothing arrived: ask the server, so that a release we never saw still ends the drag.
    Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask;
    const bool found = XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask);
    // Tested before mask is read, because a failed query leaves the output variables unset.
    if (trap.failed()) {
        gone = true;
        return CPointerStep{CPoint(), 0};
    }
    if (found && !(mask & Button1Mask))
        return CPointerStep{CPoint(wx, wy), modifiersFrom(mask)};
    return std::nullopt;
}

// gone bars only the frame's own window; a menu is a separate window and can still be drawn.
void CPlatformWindow::putPixels(unsigned long target, cairo_surface_t* image, const CRect& area) {
    if (!display || !canPresent || (gone && target == window))
        return;
    XErrorTrap trap(display);
    // Completes Cairo's pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(image);
    const CCoord w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    // Clips the area to the image: (-5, 0, 100, 50) on an 80 by 40 image becomes (0, 0, 80, 40).
    // An area wholly to the right ends up with left beyond right, and its negative width must not
    // reach the unsigned casts below.
    const CRect r(std::max<CCoord>(0, area.left), std::max<CCoord>(0, area.top), std::min(w, area.right),
                  std::min(h, area.bottom));
    if (r.isEmpty())
        return;
    // Wraps the surface's memory without copying it. The stride is passed on because Cairo may pad
    // its rows.
    XImage* x =
        XCreateImage(display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, 0,
                     reinterpret_cast<char*>(cairo_image_surface_get_data(image)), static_cast<unsigned>(w),
                     static_cast<unsigned>(h), 32, cairo_image_surface_get_stride(image));
    if (!x)
        return;
    const uint16_t probe = 1;
    // XCreateImage presets the server's byte order. With the order of this machine set instead,
    // XPutImage swaps the bytes when the two differ.
    x->byte_order = *reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst; // Cairo's native words
    XPutImage(display, target, static_cast<GC>(gc), x, r.left, r.top, r.left, r.top,
              static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
    x->data = nullptr; // the pixels stay the picture's
    XDestroyImage(x);
    XFlush(display);
}

void CPlatformWindow::present(const CRect& area) {
    putPixels(window, frame->getScreen(), area);
}

// Blocks in an event loop of its own until an entry is chosen, the menu is dismissed or it times
// out. A current outside the entries just highlights none.
long CPlatformWindow::runMenu(const CRect& anchor, const std::vector<std::string>& entries, long current) {
    if (!display || gone || entries.empty())
        return -1;
    XErrorTrap trap(display);
    constexpr int kItemHeight = 22;
    const int menuWidth = std::max<int>(anchor.width(), 180);
    // Leaves 2 pixels free above and below the entries: three of them make 22 * 3 + 4 = 70.
    const int menuHeight = kItemHeight * static_cast<int>(entries.size()) + 4;
    int rootX = 0, rootY = 0;
    Window unused;
    const int screenNumber = DefaultScreen(display);
    // The menu is a child of the root window, so the anchor's lower left corner has to be turned
    // into root coordinates.
    XTranslateCoordinates(display, window, RootWindow(display, screenNumber), anchor.left, anchor.bottom,
                          &rootX, &rootY, &unused);
    XSetWindowAttributes attributes{};
    // Keeps the window manager from framing or placing the menu.
    attributes.override_redirect = True;
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    Window menu =
        XCreateWindow(display, RootWindow(display, screenNumber), rootX, rootY,
                      static_cast<unsigned>(menuWidth), static_cast<unsigned>(menuHeight), 1, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, menu);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, menuWidth, menuHeight);
    long hover = current;
    auto paint = [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.13, 0.14, 0.16);
        cairo_paint(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12.5);
        for (size_t i = 0; i < entries.size(); ++i) {
            const double y = 2 + kItemHeight * static_cast<double>(i);
            if (static_cast<long>(i) == hover) {
                cairo_set_source_rgb(cr, 0.20, 0.47, 0.78);
                cairo_rectangle(cr, 2, y, menuWidth - 4, kItemHeight);
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 0.92, 0.93, 0.95);
            cairo_move_to(cr, 12, y + 15);
            cairo_show_text(cr, entries[i].c_str());
        }
        cairo_destroy(cr);
        putPixels(menu, surface, CRect(0, 0, menuWidth, menuHeight));
    };
    // With three entries, y = 24 gives 22 / 22 = 1, the second entry; y = 67 gives 65 / 22 = 2,
    // the last; y = 68 lies in the lower margin and gives -1.
    auto itemAt = [&](int x, int y) -> long {
        if (x < 0 || x >= menuWidth || y < 2 || y >= menuHeight - 2)
            return -1;
        return (y - 2) / kItemHeight;
    };
    // With owner events off, the grab reports clicks elsewhere in the menu's coordinates too, so
    // they fall outside itemAt's range and close it. A grab needs a viewable window, hence the
    // mapping before it.
    XGrabPointer(display, menu, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    paint();
    long choice = -1;
    bool done = false;
    auto lastEvent = std::chrono::steady_clock::now();
    const auto opened = lastEvent;
    while (!done) {
        // A menu nobody answers closes itself after half a minute.
        if (std::chrono::steady_clock::now() - lastEvent > std::chrono::seconds(30))
            break;
        // Waits in short slices so that the time limit above is tested even when no event comes.
        if (!waitForEvents(display, 50))
            continue;
        XEvent ev;
        XNextEvent(display, &ev);
        lastEvent = std::chrono::steady_clock::now();
        if (ev.xany.window != menu)
            continue;
        switch (ev.type) {
        case Expose:
            paint();
            break;
        case MotionNotify: {
            const long h = itemAt(ev.xmotion.x, ev.xmotion.y);
            if (h != hover) {
                hover = h;
                paint();
            }
            break;
        }
        // In the first 250 ms a release off the entries is ignored, while one on an entry already
        // chooses. Later, a release off the entries closes the menu with -1.
        case ButtonRelease:
            // The release of the click that opened the menu does not choose.
            if (std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(250) &&
                itemAt(ev.xbutton.x, ev.xbutton.y) < 0)
                break;
            [[fallthrough]];
        case ButtonPress:
            choice = itemAt(ev.xbutton.x, ev.xbutton.y);
            // A press on an entry keeps the menu open until the release decides; a press off the
            // entries ends it at once.
            done = ev.type == ButtonRelease || choice < 0;
            break;
        case KeyPress:
            if (XLookupKeysym(&ev.xkey, 0) == XK_Escape)
                done = true;
            break;
        default:
            break;
        }
    }
    XUngrabPointer(display, CurrentTime);
    cairo_surface_destroy(surface);
    XDestroyWindow(display, menu);
    XFlush(display);
    // The loop dropped the exposures of the frame's own window, including those the menu may have
    // caused, so the whole picture is drawn again.
    frame->needsFullRedraw = true;
    return choice >= 0 && choice < static_cast<long>(entries.size()) ? choice : -1;
}
