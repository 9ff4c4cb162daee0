// The Audio Unit editor view: one fixed screen of pictures and controls bound to the effect's
// parameters. User-interface thread only.
#pragma once

#include "au_carbon_view_base.h"
#include "caugui.h"
#include "component_manager.h"

#include <memory>

namespace orbivox {
class FormatLayerFollower;
}

// The bundle identifier under which the view finds its pictures.
inline constexpr const char* kOrbivoxBundleIdentifier = "com.quillmark.audiounit.orbivox";

class OrbivoxView : public AUCarbonViewBase {
public:
    explicit OrbivoxView(ComponentInstance instance);
    ~OrbivoxView() override;

    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;

    // The screen's manager (null until CreateUI has run), for hosts that draw or inspect the screen.
    CAUGuiMan* getGuiMan() const { return guiMan; }

private:
    CAUGuiMan* guiMan = nullptr;
    std::unique_ptr<orbivox::FormatLayerFollower> formatFollower;
};

// The view component's entry: every request of the Component Manager (user-interface thread).
extern "C" __attribute__((visibility("default"))) ComponentResult
OrbivoxViewEntry(ComponentParameters* params, Handle storage);
