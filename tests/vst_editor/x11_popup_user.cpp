/*
 * Polls the root window's children for about five seconds (500 tries, 10 ms apart) and takes the
 * first viewable override-redirect window as the menu. It then sends that window a synthetic
 * left-button press and release. It returns without a report if the display cannot be opened or no
 * such window appears.
 */
#include "x11_popup_user.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace orbivox::host {

void pickFromPopupMenu(const std::string& displayName, int index) {
    Display* d = XOpenDisplay(displayName.c_str());
    if (!d)
        return;
    for (int attempt = 0; attempt < 500; ++attempt) {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        Window menu = 0;
        for (unsigned int i = 0; i < n && !menu; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                menu = children[i];
        }
        if (children)
            XFree(children);
        if (menu) {
            for (int press = 1; press >= 0; --press) {
                XEvent ev{};
                ev.xbutton.type = press ? ButtonPress : ButtonRelease;
                ev.xbutton.window = menu;
                ev.xbutton.x = 20;
                // Aims at the middle of the entry: index 2 gives 2 + 44 + 11 = 57.
                ev.xbutton.y = 2 + 22 * index + 11;
                ev.xbutton.button = Button1;
                ev.xbutton.state = press ? 0 : Button1Mask;
                ev.xbutton.same_screen = True;
                XSendEvent(d, menu, True, press ? ButtonPressMask : ButtonReleaseMask, &ev);
            }
            XFlush(d);
            break;
        }
        usleep(10000);
    }
    XCloseDisplay(d);
}

} // namespace orbivox::host
