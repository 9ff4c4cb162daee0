// What a Linux VST host does for an editor window: a virtual X display for off-screen use (an Xvfb server
// this process starts and stops), a top-level parent window that the plug-in's editor opens into, mouse
// clicks sent to the editor's child window, and a screenshot of what that window shows.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace orbivox::host {

// An Xvfb server of our own on a free display number; stopped (by its process id) when destroyed.
class VirtualDisplay {
public:
    // Null with error set when Xvfb cannot be started.
    static std::unique_ptr<VirtualDisplay> start(std::string& error);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; } // ":N"

private:
    VirtualDisplay() = default;
    pid_t pid_ = -1;
    std::string name_;
};

class X11HostWindow {
public:
    // A mapped top-level window of width x height on the display (null name: $DISPLAY); isOpen() false
    // when the display cannot be reached.
    X11HostWindow(const char* displayName, int width, int height, const char* title);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // The window id the host passes with effEditOpen.
    void* parentHandle() const { return reinterpret_cast<void*>(parent_); }
    // Number of child windows the editor made in the parent.
    int childCount() const;
    // The editor's window: the first child of the parent, or 0.
    unsigned long editorWindow() const;
    // A press and release of button (1 left) at (x, y) of the editor's window, as the server would send.
    bool click(int x, int y, unsigned int button = 1, unsigned int modifiers = 0);
    // A press of the left button at (x0, y0), pointer motion to (x1, y1) in steps, and the release there.
    bool drag(int x0, int y0, int x1, int y1, int steps = 8);
    // Destroys the parent window (and the editor's child with it), as a host that closes its window
    // before it closes the editor.
    void destroyParent();
    // Waits until the server has handled everything sent so far.
    void sync();
    // Saves what the editor's window shows as a PNG file.
    bool saveEditorPng(const std::string& path, int width, int height) const;

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long parent_ = 0;
};

} // namespace orbivox::host
