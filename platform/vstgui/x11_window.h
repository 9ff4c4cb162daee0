// The frame's child window on the host's X11 parent window: its own X connection, Cairo drawing of the
// frame's picture into it, and its mouse and key events.
#pragma once

#include "vstgui.h"

#include <optional>
#include <string>
#include <vector>

class CPlatformWindow {
public:
    // Opens a connection to the current display and a child of parent; isOpen() is false when that fails.
    CPlatformWindow(CFrame* frame, unsigned long parent, CCoord width, CCoord height);
    ~CPlatformWindow();
    CPlatformWindow(const CPlatformWindow&) = delete;
    CPlatformWindow& operator=(const CPlatformWindow&) = delete;

    bool isOpen() const { return display != nullptr; }
    unsigned long getWindow() const { return window; }

    // Handles every pending event: exposures, clicks, wheel, keys.
    void pumpEvents();
    // During a drag: waits briefly for the next pointer event and returns it (buttons and location).
    std::optional<CPointerStep> nextPointerEvent();
    // Shows the frame's picture in the window (the area or all of it).
    void present(const CRect& area);
    // A real popup menu window under anchor; returns the chosen entry or -1.
    long runMenu(const CRect& anchor, const std::vector<std::string>& entries, long current);

private:
    long modifiersFrom(unsigned int state) const;
    // Copies the area of a Cairo image into a window of ours.
    void putPixels(unsigned long target, cairo_surface_t* image, const CRect& area);
    CFrame* frame;
    struct _XDisplay* display = nullptr;
    unsigned long window = 0;
    void* visual = nullptr;
    void* gc = nullptr;
    int depth = 0;
    bool canPresent = false;
    bool gone = false; // the window was destroyed under us (the host closed its own first)
    CCoord width;
    CCoord height;
};
