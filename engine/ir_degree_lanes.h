// The whole degree (the impulse-response entry) of eight source angles at once, in the vector lanes
// of the processor the build finds at run time.
#pragma once

#include <cstdint>

namespace orbivox {

constexpr int kDegreeLanes = 8;

// degrees[i] = roundToDegree(float(double(180.0f * radians[i]) / pi)) for i < kDegreeLanes: the
// product in single precision, the quotient in double, rounded to float, bit for bit as one by one.
// Returns whether one of the first count lanes rounds to an entry (0..kIrEntries-1) other than
// current[i], that is, whether one of those sources switches.
bool roundedDegreesOf(const float* radians, const int32_t* current, uint32_t count, int32_t* degrees);

} // namespace orbivox
