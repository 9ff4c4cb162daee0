/*
 * Copies the constant HRIR and ITD data into caller-owned arrays, which must have room for all of
 * it; SpatialEngine fills its own tables this way.
 */
#include "binaural_tables.h"

#include <algorithm>

namespace orbivox {

void fillIrData(float* table) {
    std::copy(kHrirData, kHrirData + kHrirTableSize, table);
}

void fillDelayData(int32_t* table) {
    std::copy(kItdData.begin(), kItdData.end(), table);
}

} // namespace orbivox

namespace orbivox {

void SpatialEngine::fillIrData() {
    orbivox::fillIrData(hrirTable);
}

void SpatialEngine::fillDelayData() {
    orbivox::fillDelayData(itdTable);
}

} // namespace orbivox
