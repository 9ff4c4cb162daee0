#include "impulse_response_switch.h"

#include <algorithm>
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

namespace {

// A filter runs on its delay line's output, so its history holds the input as the line delayed
// it. After the line's delay has changed from `from`, the history is refilled with the input as
// the new delay gives it: each past input is read from the line, which holds the latest inputs
// as they came, or else from the history itself, which holds older ones delayed by `from`. A
// past input that neither holds any more keeps the value that stood in its place.
void alignHistoryToDelay(FilterClass& filter, const DelayClass& line, int32_t from) {
    const int32_t to = line.getDelay();
    const int32_t taps = filter.getLength();
    const int32_t held = line.getLength();
    if (from == to || to < 0 || to >= held || taps > kIrTaps) {
        return;
    }
    const float* history = filter.getBuffer();
    const float* inputs = line.getBuffer();
    const int32_t filterPointer = filter.getPointer();
    const int32_t linePointer = line.getPointer();
    float aligned[kIrTaps];
    std::copy(history, history + taps, aligned);
    // The filter input k calls back stands at (filterPointer + k) mod taps. With delay d it is the
    // line input k + d calls back, which the line holds at (linePointer + k + d) mod held while
    // k + d <= held. The slot of k = taps is the next to be overwritten and needs nothing.
    for (int32_t k = 1; k < taps; ++k) {
        const int32_t age = k + to;
        if (age <= held) {
            aligned[(filterPointer + k) % taps] = inputs[(linePointer + age) % held];
        } else if (from >= 0 && from < held && age - from <= taps) {
            aligned[(filterPointer + k) % taps] = history[(filterPointer + age - from) % taps];
        }
    }
    filter.setBuffer(aligned);
}

} // namespace

void switchImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, int32_t degree) {
    voice.hrirFilter[kLeftEar]->copyFilter(voice.previousHrirFilter[kLeftEar]);
    voice.hrirFilter[kRightEar]->copyFilter(voice.previousHrirFilter[kRightEar]);
    voice.hrirFilter[kLeftEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kLeftEar));
    voice.hrirFilter[kRightEar]->setCoeffs(hrirRow(tables.hrirTable, degree, kRightEar));
    voice.itdDelay[kLeftEar]->copyDelay(voice.previousItdDelay[kLeftEar]);
    voice.itdDelay[kRightEar]->copyDelay(voice.previousItdDelay[kRightEar]);
    voice.itdDelay[kLeftEar]->setDelay(tables.itdTable[degree * 2 + kLeftEar]);
    voice.itdDelay[kRightEar]->setDelay(tables.itdTable[degree * 2 + kRightEar]);
    alignHistoryToDelay(*voice.hrirFilter[kLeftEar], *voice.itdDelay[kLeftEar],
                        voice.previousItdDelay[kLeftEar]->getDelay());
    alignHistoryToDelay(*voice.hrirFilter[kRightEar], *voice.itdDelay[kRightEar],
                        voice.previousItdDelay[kRightEar]->getDelay());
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
