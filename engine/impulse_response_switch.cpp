/*
 * Moves a source to another table entry by first copying its running filters and delays aside,
 * then loading the new entry into the current objects. Resetting the counter makes
 * renderBinauralSample blend the two pairs. The engine members at the end apply this to one
 * source's slots in the per-source arrays.
 */
#include "impulse_response_switch.h"

#include <cmath>
#include <limits>

#include "binaural_tables.h"
#include "binaural_voice.h"

namespace orbivox {

int32_t roundToDegreeWide(float x) {
    const float f = std::floor(x);
    const float c = std::ceil(x);
    const double df = std::fabs(static_cast<double>(x) - static_cast<double>(f));
    const double dc = std::fabs(static_cast<double>(x) - static_cast<double>(c));
    // A tie takes the ceiling. For an infinity both distances are NaN, so the ceiling, again
    // infinite, goes on to saturate below.
    const float r = dc > df ? f : c;
    if (std::isnan(r)) {
        return 0;
    }
    if (r >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    // Strict, because -2^31 itself fits in int32 while +2^31 does not.
    if (r < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

void loadImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, int32_t degree) {
    voice.hrirFilter[kLeftEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kLeftEar));
    voice.hrirFilter[kRightEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kRightEar));
    voice.itdDelay[kLeftEar]->setDelay(tables.itdTable[degree * 2 + kLeftEar]);
    voice.itdDelay[kRightEar]->setDelay(tables.itdTable[degree * 2 + kRightEar]);
}

void switchImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, int32_t degree) {
    // Copy before setCoeffs, which overwrites the coefficients in place; the outgoing response
    // would otherwise be lost.
    voice.hrirFilter[kLeftEar]->copyFilter(voice.previousHrirFilter[kLeftEar]);
    voice.hrirFilter[kRightEar]->copyFilter(voice.previousHrirFilter[kRightEar]);
    voice.hrirFilter[kLeftEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kLeftEar));
    voice.hrirFilter[kRightEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kRightEar));
    voice.itdDelay[kLeftEar]->copyDelay(voice.previousItdDelay[kLeftEar]);
    voice.itdDelay[kRightEar]->copyDelay(voice.previousItdDelay[kRightEar]);
    voice.itdDelay[kLeftEar]->setDelay(tables.itdTable[degree * 2 + kLeftEar]);
    voice.itdDelay[kRightEar]->setDelay(tables.itdTable[degree * 2 + kRightEar]);
    // Weight 0 on the new pair for the next sample; with length 16 the weights run from 0/16 to
    // 15/16.
    voice.crossfadeCounter = 0;
    voice.currentIr = degree;
}

} // namespace orbivox

// The Audio Unit engine's members over its per-source arrays (selectIR: render thread only).
namespace orbivox {

int32_t SpatialEngine::round(float x) const {
    return roundToDegree(x);
}

void SpatialEngine::selectIR(float angle, int32_t source) {
    if (source < 0 || source >= kMaxSources || !hasBinauralObjects(*this, static_cast<uint32_t>(source))) {
        return;
    }
    selectImpulseResponse(binauralVoiceOf(*this, static_cast<uint32_t>(source)), binauralTablesOf(*this),
                          angle);
}

float SpatialEngine::crossfade(float previous, float current, int32_t n, int32_t length) const {
    return orbivox::crossfade(previous, current, n, length);
}

} // namespace orbivox
