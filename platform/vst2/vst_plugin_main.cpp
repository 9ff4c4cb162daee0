// Exported entries of the plug-in (the only symbols a plug-in built with -fvisibility=hidden shows).
#include "vst_plugin_main.h"

#include <new>

namespace {

AEffect* createPlugin(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    // An exception must not cross into the host.
    try {
        AudioEffect* effect = createEffectInstance(audioMaster);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createPlugin(audioMaster);
}

// The legacy entry name; a function called main cannot be written in C++, so the symbol is named.
__attribute__((visibility("default"))) AEffect*
vstPluginMainLegacy(audioMasterCallback audioMaster) asm("main");
AEffect* vstPluginMainLegacy(audioMasterCallback audioMaster) {
    return createPlugin(audioMaster);
}
}
