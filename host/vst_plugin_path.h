// Where the command finds orbivox_vst.so: ORBIVOX_VST_PLUGIN when set, else the plug-in this build made.
#pragma once

#include <string>

namespace orbivox::host {

std::string vstPluginPath();

} // namespace orbivox::host
