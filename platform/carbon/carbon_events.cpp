/*
 * Provides menus, timers and bundle lookup without a real user interface or real time. The clock
 * is a plain number that moves only inside RunCurrentEventLoop, which jumps from one due timer to
 * the next instead of waiting. A pop-up menu gets its choice from the installed chooser function,
 * and resources are found through folders registered per bundle identifier.
 */
#include "carbon.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

struct OpaqueEventLoopRef {};

struct OpaqueEventLoopTimerRef {
    // An absolute time on the simulated clock, not a delay.
    EventTimerInterval due;
    EventTimerInterval interval;
    EventLoopTimerUPP proc;
    void* userData;
};

struct OpaqueMenuRef {
    MenuID id;
    std::vector<std::string> items;
};

namespace {

// Carries no state; its address is the handle that both loop getters return.
OpaqueEventLoopRef mainLoop;
EventTimerInterval clockNow = 0.0;
// Owns the timers. One leaves the list and is deleted on removal, or just before its callback runs
// if it fires once.
std::vector<EventLoopTimerRef> timers;

PopUpMenuChooser menuChooser = nullptr;
void* menuChooserData = nullptr;

std::map<std::string, std::string>& bundleFolders() {
    static std::map<std::string, std::string> folders;
    return folders;
}

} // namespace

// ---- menus ----

OSStatus CreateNewMenu(MenuID id, UInt32, MenuRef* outMenu) {
    if (outMenu == nullptr)
        return paramErr;
    *outMenu = new OpaqueMenuRef{id, {}};
    return noErr;
}

void DisposeMenu(MenuRef menu) {
    delete menu;
}

OSStatus AppendMenuItemText(MenuRef menu, const char* text) {
    if (menu == nullptr || text == nullptr)
        return paramErr;
    menu->items.emplace_back(text);
    return noErr;
}

UInt32 CountMenuItems(MenuRef menu) {
    return menu == nullptr ? 0 : static_cast<UInt32>(menu->items.size());
}

// Items count from 1, so 1 is the first title; 0 and numbers past the end give an empty string.
std::string GetMenuItemTitle(MenuRef menu, MenuItemIndex item) {
    if (menu == nullptr || item == 0 || item > menu->items.size())
        return {};
    return menu->items[item - 1];
}

MenuID GetMenuID(MenuRef menu) {
    return menu == nullptr ? 0 : menu->id;
}

// Packs the menu ID into the upper 16 bits and the item into the lower ones: ID 5 and item 3 give
// 0x00050003. A dismissed menu still reports its ID with item 0, whereas a missing menu or chooser
// gives plain 0.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem) {
    if (menu == nullptr || menuChooser == nullptr)
        return 0;
    MenuItemIndex item = menuChooser(menu, top, left, popUpItem, menuChooserData);
    if (item > menu->items.size())
        item = 0; // a pick outside the menu counts as dismissing it
    return static_cast<SInt32>(static_cast<uint32_t>(static_cast<uint16_t>(menu->id)) << 16 | item);
}

void SetPopUpMenuChooser(PopUpMenuChooser chooser, void* userData) {
    menuChooser = chooser;
    menuChooserData = userData;
}

// ---- timers ----

EventLoopRef GetMainEventLoop() {
    return &mainLoop;
}
EventLoopRef GetCurrentEventLoop() {
    return &mainLoop;
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer) {
    // The negated comparisons reject NaN as well as negative times.
    if (loop == nullptr || proc == nullptr || !(fireDelay >= 0) || !(interval >= 0))
        return paramErr;
    auto* timer = new OpaqueEventLoopTimerRef{clockNow + fireDelay, interval, proc, userData};
    timers.push_back(timer);
    if (outTimer != nullptr)
        *outTimer = timer;
    return noErr;
}

// Compares addresses only, so a timer that has already fired and been deleted yields paramErr.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (*it == timer) {
            timers.erase(it);
            delete timer;
            return noErr;
        }
    }
    return paramErr;
}

// Fires everything due up to and including the end time. From clock 0, a timer due at 1 with
// interval 2 fires at 1, 3 and 5 in a run of 5 seconds, and is left due at 7.
OSStatus RunCurrentEventLoop(EventTimerInterval seconds) {
    if (!(seconds >= 0))
        return paramErr;
    const EventTimerInterval end = clockNow + seconds;
    for (;;) {
        // Searched afresh for each firing, because a callback may add or remove timers. On equal
        // due times the one installed first wins.
        EventLoopTimerRef next = nullptr;
        for (EventLoopTimerRef timer : timers) {
            if (timer->due <= end && (next == nullptr || timer->due < next->due))
                next = timer;
        }
        if (next == nullptr)
            break;
        // Set before the callback, so a timer installed from it counts its delay from this firing.
        clockNow = std::max(clockNow, next->due);
        if (next->interval > 0) {
            // Rescheduled before the call, as the timer may be gone afterwards. Adding to the due
            // time keeps the firings evenly spaced.
            next->due += next->interval;
            next->proc(next, next->userData); // may remove the timer
        } else {
            // The callback is copied out because the timer is deleted before it runs; it therefore
            // receives null as its timer.
            EventLoopTimerUPP proc = next->proc;
            void* userData = next->userData;
            RemoveEventLoopTimer(next);
            proc(nullptr, userData);
        }
    }
    clockNow = end;
    return noErr;
}

EventTimerInterval GetCurrentEventTime() {
    return clockNow;
}

// ---- bundles ----

void RegisterBundleResourceFolder(const char* bundleIdentifier, const char* folder) {
    if (bundleIdentifier == nullptr || folder == nullptr)
        return;
    bundleFolders()[bundleIdentifier] = folder;
}

std::string FindBundleResource(const char* bundleIdentifier, const char* fileName) {
    if (bundleIdentifier == nullptr || fileName == nullptr)
        return {};
    const auto found = bundleFolders().find(bundleIdentifier);
    if (found == bundleFolders().end())
        return {};
    std::string path = found->second + "/" + fileName;
    struct stat info;
    // Only a regular file counts, so a directory of that name gives an empty string; stat follows
    // symbolic links.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return path;
}
