/*
 * Maps a build name to the function that opens it and lists the names compiled in; an unknown name
 * gives null with error set.
 */
#include "effect_under_test.h"

namespace orbivox::validation {

std::vector<std::string> availableBuilds() {
    std::vector<std::string> builds;
#ifdef ORBIVOX_VALIDATION_HAS_AU
    builds.push_back("au");
#endif
#ifdef ORBIVOX_VALIDATION_VST_PATH
    builds.push_back("vst");
#endif
    return builds;
}

std::unique_ptr<EffectUnderTest> openEffect(const std::string& build, const EffectConfig& config,
                                            std::string& error) {
    if (build == "vst")
        return openVstEffect(config, error);
    if (build == "au")
        return openAuEffect(config, error);
    error = "unknown build " + build;
    return nullptr;
}

#ifndef ORBIVOX_VALIDATION_HAS_AU
// Defined only without the Audio Unit build, so that openEffect still links and its caller gets
// null and a reason.
std::unique_ptr<EffectUnderTest> openAuEffect(const EffectConfig&, std::string& error) {
    error = "the Audio Unit build is not part of this build";
    return nullptr;
}
#endif

} // namespace orbivox::validation
