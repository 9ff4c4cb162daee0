// A stand-in for the user at a popup menu window: waits for the menu to appear on the display and clicks
// the entry at index (the menu draws entries of 22 pixels below a 2-pixel border).
#pragma once

#include <string>

namespace orbivox::host {
void pickFromPopupMenu(const std::string& displayName, int index);
} // namespace orbivox::host
