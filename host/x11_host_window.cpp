/*
 * Runs an Xvfb process and plays the host side of an editor window on an X display. The child
 * process reports its display number through a pipe, and that name can then be given to the window
 * class, which opens its own connection and maps a parent window. Clicks, drags and screenshots
 * look up the first child of that parent afresh at each call, so they fail until the editor has
 * made its window. The display object has to outlive the windows on it, since its destructor stops
 * the server.
 */
#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace orbivox::host {

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(std::string& error) {
    int fds[2];
    // Both pipe ends close on exec, so the server inherits only the duplicate made with dup, which
    // lacks that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot create a pipe for Xvfb";
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        error = "cannot start Xvfb";
        return nullptr;
    }
    if (pid == 0) {
        // The server writes its display number to the descriptor we name; keep that one open across exec.
        const int fd = dup(fds[1]);
        const std::string fdText = std::to_string(fd);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied by
        // fork, and the parent then reads end of file and finds an empty number.
        _exit(127);
    }
    // The parent's write end must go, or read would never report end of file after the child dies.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // The 100 ms limit brings the loop back to its deadline check even when the server stays
        // silent.
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        // A newline ends the number, so the bytes 9, 9, newline give the name :99. End of file and
        // read errors end it too.
        if (n <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    close(fds[0]);
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
    display->pid_ = pid;
    if (number.empty()) {
        error = "Xvfb did not start (is the xvfb package installed?)";
        return nullptr; // the destructor stops the process
    }
    display->name_ = ":" + number;
    return display;
}

VirtualDisplay::~VirtualDisplay() {
    // The guard keeps the default -1 out of kill, where it would signal every process the user may
    // reach. waitpid reaps the child, so no zombie stays behind.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

X11HostWindow::X11HostWindow(const char* displayName, int width, int height, const char* title) {
    Display* d = XOpenDisplay(displayName);
    if (!d)
        return;
    display_ = d;
    const int screen = DefaultScreen(d);
    // X refuses a window with a zero side, so sizes below 1 become 1.
    parent_ = XCreateSimpleWindow(
        d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width > 0 ? width : 1),
        static_cast<unsigned>(height > 0 ? height : 1), 0, BlackPixel(d, screen), BlackPixel(d, screen));
    XStoreName(d, parent_, title);
    // Must come before the map request, or the server would not report MapNotify to this client.
    XSelectInput(d, parent_, StructureNotifyMask);
    XMapWindow(d, parent_);
    // Wait for the map, so that the editor's child is shown as soon as it exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent ev;
    while (std::chrono::steady_clock::now() < deadline) {
        // This check does not block, hence the 2 ms sleep between tries. After five seconds
        // without the event the constructor returns with the window still counted as open.
        if (XCheckTypedWindowEvent(d, parent_, MapNotify, &ev))
            break;
        usleep(2000);
    }
}

X11HostWindow::~X11HostWindow() {
    if (!display_)
        return;
    destroyParent();
    XCloseDisplay(display_);
}

// Clearing parent_ makes a second call, such as the one from the destructor, do nothing. XSync
// returns once the server has carried out the destruction.
void X11HostWindow::destroyParent() {
    if (!display_ || !parent_)
        return;
    XDestroyWindow(display_, parent_);
    XSync(display_, False);
    parent_ = 0;
}

int X11HostWindow::childCount() const {
    if (!display_)
        return 0;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &n);
    if (children)
        XFree(children);
    return static_cast<int>(n);
}

// XQueryTree lists children from the bottom of the stack upwards, so with several children this is
// the lowest one. The list belongs to the caller and is freed after the id is copied out.
unsigned long X11HostWindow::editorWindow() const {
    if (!display_)
        return 0;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &n);
    const Window first = n > 0 ? children[0] : 0;
    if (children)
        XFree(children);
    return first;
}

namespace {
// Fields not set below, such as the time and the root coordinates, stay zero. The mask picks which
// clients get the event, and a true result means only that the event could be sent, not that the
// editor reacted.
bool sendPointer(Display* d, Window target, int type, int x, int y, unsigned int button, unsigned int state) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xany.type = type;
    ev.xany.display = d;
    ev.xany.window = target;
    long mask = PointerMotionMask;
    if (type == MotionNotify) {
        ev.xmotion.root = DefaultRootWindow(d);
        ev.xmotion.x = x;
        ev.xmotion.y = y;
        ev.xmotion.state = state;
        ev.xmotion.same_screen = True;
    } else {
        ev.xbutton.root = DefaultRootWindow(d);
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = button;
        ev.xbutton.state = state;
        ev.xbutton.same_screen = True;
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }
    return XSendEvent(d, target, True, mask, &ev) != 0;
}
} // namespace

bool X11HostWindow::click(int x, int y, unsigned int button, unsigned int modifiers) {
    const Window target = editorWindow();
    if (!target)
        return false;
    // The release carries the button in its state, as the server's own events do.
    const unsigned int held = button >= 1 && button <= 5 ? (Button1Mask << (button - 1)) : 0;
    // For button 3 the held bit is Button1Mask shifted by 2, which equals Button3Mask; buttons
    // outside 1 to 5 have no such bit. A failed press skips the release.
    const bool ok = sendPointer(display_, target, ButtonPress, x, y, button, modifiers) &&
                    sendPointer(display_, target, ButtonRelease, x, y, button, modifiers | held);
    XFlush(display_);
    return ok;
}

bool X11HostWindow::drag(int x0, int y0, int x1, int y1, int steps) {
    const Window target = editorWindow();
    if (!target || steps < 1)
        return false;
    bool ok = sendPointer(display_, target, ButtonPress, x0, y0, Button1, 0);
    // Multiplying before dividing makes the last step land exactly on the end point: from 10 to 30
    // in 4 steps x is 15, 20, 25, 30.
    for (int i = 1; i <= steps && ok; ++i)
        ok = sendPointer(display_, target, MotionNotify, x0 + (x1 - x0) * i / steps,
                         y0 + (y1 - y0) * i / steps, 0, Button1Mask);
    ok = ok && sendPointer(display_, target, ButtonRelease, x1, y1, Button1, Button1Mask);
    XFlush(display_);
    return ok;
}

void X11HostWindow::sync() {
    if (display_)
        XSync(display_, False);
}

namespace {
// The lowest set bit of a colour mask and the mask's width, to take a channel out of a pixel.
int maskShift(unsigned long mask) {
    // A mask of 0xFF00 gives 8; the test for a zero mask keeps the loop from running forever.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // The value is scaled to 0..255 whatever the mask's width: for 0xF800 the maximum is 31, so 31
    // becomes 255 and 16 becomes 131. A zero mask would divide by zero below.
    if (!mask)
        return 0;
    const int shift = maskShift(mask);
    const unsigned long max = mask >> shift;
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}
} // namespace

bool X11HostWindow::saveEditorPng(const std::string& path, int width, int height) const {
    const Window target = editorWindow();
    if (!target || width <= 0 || height <= 0)
        return false;
    // The rectangle must lie inside the window and the window must be viewable; the server answers
    // anything else with a BadMatch error.
    XImage* shot = XGetImage(display_, target, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!shot)
        return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + stride * y);
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            row[x] = (channel(p, shot->red_mask) << 16) | (channel(p, shot->green_mask) << 8) |
                     channel(p, shot->blue_mask);
        }
    }
    XDestroyImage(shot);
    // The pixels were written behind cairo's back, so it must be told before it reads the surface
    // again.
    cairo_surface_mark_dirty(image);
    const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

} // namespace orbivox::host
