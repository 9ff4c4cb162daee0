#include <memory>

#include "binaural_tables.h"
#include "binaural_voice.h"
#include "crossover_filter.h"
#include "delay_class.h"
#include "filter_class.h"
#include "spatial_engine.h"

namespace orbivox {

namespace {

constexpr int kItdDelayLength = 32;
constexpr int kAuFirLength = 16;
constexpr int kAuCrossfadeLength = 16;

// Replaces owner with fresh, releasing what it held.
template <typename T> void replace(T*& owner, std::unique_ptr<T>& fresh) {
    delete owner;
    owner = fresh.release();
}

} // namespace

SpatialEngine::~SpatialEngine() {
    for (int i = 0; i < kMaxSources; ++i) {
        for (int ear = 0; ear < 2; ++ear) {
            delete hrirFilter[i][ear];
            delete previousHrirFilter[i][ear];
            delete itdDelay[i][ear];
            delete previousItdDelay[i][ear];
        }
    }
}

// Never while a block renders. Allocates the eight objects of every source; on out-of-memory the
// allocation exception propagates and the sources already handled keep their new objects.
void SpatialEngine::prepare(uint32_t sourceCount) {
    numSources = sourceCount;
    firLength = kAuFirLength;
    crossfadeLength = kAuCrossfadeLength;
    fillIrData();
    fillDelayData();

    const BinauralTables tables = binauralTablesOf(*this);
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        effectiveAngle[i] = 0.0f;
        channelGain[i] = 1.0f;

        // All eight are made before any is replaced, so a failed allocation leaves this source's
        // old set whole.
        std::unique_ptr<DelayClass> delays[2][2];
        std::unique_ptr<FilterClass> filters[2][2];
        for (int ear = 0; ear < 2; ++ear) {
            delays[0][ear] = std::make_unique<DelayClass>(kItdDelayLength);
            delays[1][ear] = std::make_unique<DelayClass>(kItdDelayLength);
            filters[0][ear] = std::make_unique<FilterClass>(firLength);
            filters[1][ear] = std::make_unique<FilterClass>(firLength);
        }
        for (int ear = 0; ear < 2; ++ear) {
            replace(itdDelay[i][ear], delays[0][ear]);
            replace(previousItdDelay[i][ear], delays[1][ear]);
            replace(hrirFilter[i][ear], filters[0][ear]);
            replace(previousHrirFilter[i][ear], filters[1][ear]);
        }

        loadImpulseResponse(binauralVoiceOf(*this, i), tables, 0);
        currentIr[i] = 0;
        crossfadeCounter[i] = crossfadeLength + 1;
    }

    // Every high-pass history, not only those of the previous layout's loudspeakers: the LFE
    // family indexes them by output index, up to 7.
    clearState(highPassState);
    for (uint32_t i = 0; i < sources; ++i) {
        prevMute[i] = false;
    }
    clearState(lowPassState);
    clearState(dcBlockState);
    prevSelectedSource = 0;
    prevOutputFormat = -1;
    zeroOffsetAngles();
    updateParamsIfNeeded();
    doVBAP();
    // dcBlocker keeps the value the parameters gave it in the step above.
    prevSolo = false;
}

} // namespace orbivox
