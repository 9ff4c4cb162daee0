// Loads orbivox_vst.so once per process, the way a Linux host does (dlopen, then VSTPluginMain or
// the legacy main), for the fuzz target and the tests that drive the real shared object.
#pragma once

#include <cstdlib>
#include <dlfcn.h>

#include "vst_abi.h"

namespace orbivox::fuzz {

using VstEntry = AEffect* (*)(audioMasterCallback);

// The path comes from ORBIVOX_VST_SO when set, else from the build.
inline VstEntry loadVstEntry() {
    static VstEntry entry = [] {
        const char* path = std::getenv("ORBIVOX_VST_SO");
#ifdef ORBIVOX_VST_PATH
        if (path == nullptr)
            path = ORBIVOX_VST_PATH;
#endif
        void* handle = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (handle == nullptr)
            return static_cast<VstEntry>(nullptr);
        void* symbol = dlsym(handle, "VSTPluginMain");
        if (symbol == nullptr)
            symbol = dlsym(handle, "main");
        return reinterpret_cast<VstEntry>(symbol);
    }();
    return entry;
}

} // namespace orbivox::fuzz
