/*
 * Lists, restricts and names the instruction sets that Highway's dispatch can choose from. The
 * part before HWY_ONCE is compiled again for each target, so the copy that dispatch picks reports
 * its own target.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd_targets.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd_targets.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
int64_t CompiledTarget() {
    return HWY_TARGET;
}
} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>

namespace orbivox {

HWY_EXPORT(CompiledTarget);

std::vector<int64_t> availableSimdTargets() {
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    // Highway lists better targets at lower bits.
    std::sort(targets.begin(), targets.end(), [](int64_t a, int64_t b) { return a > b; });
    return targets;
}

void restrictSimdTargets(int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    // Dispatch follows the chosen-target state, so that is refreshed from the new restriction
    // before the next call.
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

int64_t dispatchedSimdTarget() {
    return HWY_DYNAMIC_DISPATCH(CompiledTarget)();
}

const char* simdTargetName(int64_t target) {
    return hwy::TargetName(target);
}

} // namespace orbivox
#endif // HWY_ONCE
