// The instruction sets the engine's fast paths are compiled for, and the choice among them at run
// time (the best one the processor supports, unless restricted).
#pragma once

#include <cstdint>
#include <vector>

namespace orbivox {

// Every instruction set the build dispatches to that this processor runs, best last.
std::vector<int64_t> availableSimdTargets();
// Restricts the choice to the one target given (0 lifts the restriction). Not while rendering.
void restrictSimdTargets(int64_t target);
// The target the fast paths run on now, and a name for it.
int64_t dispatchedSimdTarget();
const char* simdTargetName(int64_t target);

} // namespace orbivox
