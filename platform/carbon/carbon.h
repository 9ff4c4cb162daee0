// Stand-in for the Carbon HIToolbox services the Audio Unit editor and its control kit use:
// off-screen windows, controls with 32-bit values, user panes, custom control classes, popup menus,
// event-loop timers pumped by the host, mouse press/track/release with modifier keys, and bundle
// resources found by bundle identifier. User-interface thread only.
#pragma once

#include "cg_context.h"
#include "mac_types.h"

#include <cstdint>
#include <string>

typedef uint16_t MenuItemIndex;
typedef int16_t MenuID;

enum : OSStatus {
    errUnknownControl = -30584,
};

struct Point {
    short v;
    short h;
};
struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};

struct ControlID {
    OSType signature;
    SInt32 id;
};

typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;
typedef struct OpaqueMenuRef* MenuRef;
typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef struct OpaqueToolboxObjectClassRef* ToolboxObjectClassRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;

// Modifier key bits as Carbon reports them.
enum : UInt32 {
    cmdKey = 1u << 8,
    shiftKey = 1u << 9,
    optionKey = 1u << 11,
    controlKey = 1u << 12,
};

// ---- windows ----
enum : UInt32 { kWindowCompositingAttribute = 1u << 19 };

// An off-screen document window: content of the given size, placed at (left, top) on a virtual screen.
OSStatus CreateOffscreenWindow(short left, short top, short width, short height, UInt32 attributes,
                               WindowRef* outWindow);
void DisposeWindow(WindowRef window);
OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
// Port height: the content height that turns top-down window coordinates into CoreGraphics' bottom-up ones.
UInt32 GetWindowPortHeight(WindowRef window);
// Redraws every visible control into the window's surface; returns that surface's context.
CGContextRef DrawWindowContents(WindowRef window);
// Resizes the content (and clears it) so that a host can fit the window to its view.
OSStatus SizeWindow(WindowRef window, short width, short height);
bool WriteWindowPNG(WindowRef window, const char* path);

// Mouse input delivered by the host, in window coordinates; modifiers are the key bits above.
// The press goes to the frontmost visible control with a tracking class under the point; that control
// receives the drags and the release.
OSStatus SendMouseDown(WindowRef window, Point where, UInt32 modifiers);
OSStatus SendMouseDragged(WindowRef window, Point where);
OSStatus SendMouseUp(WindowRef window, Point where);
// The pointer's position in global (screen) coordinates.
void GetGlobalMouse(Point* outPoint);
// Where a view in a window without compositing is placed, and the global position of window points.
Point GetWindowContentOrigin(WindowRef window);

// ---- controls ----
// Bounds are window coordinates for every control, embedded or not.
enum ControlTrackPhase { kControlTrackPress, kControlTrackDrag, kControlTrackRelease };

// A custom control class: the kit that registers it draws and tracks its controls.
struct ControlClassCallbacks {
    void (*draw)(ControlRef control, CGContextRef context, UInt32 portHeight);
    // where is in window coordinates; modifiers are those of the press, for the whole drag.
    void (*track)(ControlRef control, ControlTrackPhase phase, Point where, UInt32 modifiers);
};

OSStatus RegisterControlClass(const char* identifier, const ControlClassCallbacks* callbacks,
                              ToolboxObjectClassRef* outClass);
OSStatus UnregisterControlClass(ToolboxObjectClassRef controlClass);
OSStatus CreateCustomControl(WindowRef window, const Rect* bounds, ToolboxObjectClassRef controlClass,
                             ControlRef* outControl);
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
// Disposes the embedded controls as well; a control already disposed (with its window) is ignored.
void DisposeControl(ControlRef control);
OSStatus EmbedControl(ControlRef control, ControlRef container);
OSStatus GetSuperControl(ControlRef control, ControlRef* outParent);
UInt32 CountSubControls(ControlRef control);
ControlRef GetIndexedSubControl(ControlRef control, UInt32 index); // 1-based; null when out of range
WindowRef GetControlOwner(ControlRef control);
Rect* GetControlBounds(ControlRef control, Rect* outBounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef control, short h, short v); // moves the embedded controls along
void SizeControl(ControlRef control, short width, short height);
OSStatus SetControlVisibility(ControlRef control, bool visible, bool draw);
bool IsControlVisible(ControlRef control); // false when the control or a container is hidden
SInt32 GetControl32BitValue(ControlRef control);
SInt32 GetControl32BitMinimum(ControlRef control);
SInt32 GetControl32BitMaximum(ControlRef control);
// The value is clamped into minimum .. maximum; a change reaches the value-changed handlers.
void SetControl32BitValue(ControlRef control, SInt32 value);
void SetControl32BitMinimum(ControlRef control, SInt32 minimum);
void SetControl32BitMaximum(ControlRef control, SInt32 maximum);
void SetControlReference(ControlRef control, void* data);
void* GetControlReference(ControlRef control);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl);
void Draw1Control(ControlRef control); // marks the window for redrawing
// How often a control has been asked to redraw (for hosts that want to see the idle timer work).
UInt32 GetControlDrawRequestCount(ControlRef control);

typedef void (*ControlValueChangedProc)(ControlRef control, void* userData);
OSStatus InstallControlValueChangedHandler(ControlRef control, ControlValueChangedProc proc, void* userData,
                                           EventHandlerRef* outHandler);
OSStatus RemoveEventHandler(EventHandlerRef handler);

// ---- menus ----
OSStatus CreateNewMenu(MenuID id, UInt32 attributes, MenuRef* outMenu);
void DisposeMenu(MenuRef menu);
OSStatus AppendMenuItemText(MenuRef menu, const char* text);
UInt32 CountMenuItems(MenuRef menu);
std::string GetMenuItemTitle(MenuRef menu, MenuItemIndex item); // 1-based; empty when out of range
MenuID GetMenuID(MenuRef menu);
// Shows the menu modally with popUpItem under (left, top); returns (menu id << 16) | chosen item, the
// item 0 when it was dismissed. Without a window system the choice comes from the installed chooser.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);
// The host's (or a test's) stand-in for the user: returns the item picked, 0 to dismiss.
typedef MenuItemIndex (*PopUpMenuChooser)(MenuRef menu, short top, short left, short popUpItem,
                                          void* userData);
void SetPopUpMenuChooser(PopUpMenuChooser chooser, void* userData);

// ---- event-loop timers ----
typedef double EventTimerInterval; // seconds
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
inline constexpr EventTimerInterval kEventDurationSecond = 1.0;
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
// Advances the loop's clock by the given time, firing every timer that falls due, in time order.
OSStatus RunCurrentEventLoop(EventTimerInterval seconds);
EventTimerInterval GetCurrentEventTime();

// ---- bundle resources ----
// The build maps a bundle identifier to the folder that holds the bundle's resources.
void RegisterBundleResourceFolder(const char* bundleIdentifier, const char* folder);
// Full path of a resource of the bundle, or empty when the bundle or the file is not there.
std::string FindBundleResource(const char* bundleIdentifier, const char* fileName);
