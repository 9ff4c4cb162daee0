// Switching a binaural source between impulse-response pairs with a linear blend, as building
// blocks over one source's objects so that any engine record can use them.
#pragma once

#include <cmath>
#include <cstdint>

#include "binaural_tables.h"
#include "delay_class.h"
#include "filter_class.h"

namespace orbivox {

constexpr int kLeftEar = 0;
constexpr int kRightEar = 1;

// The rounding rule for any float, from the floor and the ceiling; NaN gives 0 and values
// beyond the int32 range saturate.
int32_t roundToDegreeWide(float x);

// x rounded to the nearer whole number, a tie going upward (-0.5 gives 0, 359.5 gives 360).
inline int32_t roundToDegree(float x) {
    // For |x| below 2^30, floor(x + 0.5) in double precision is exact and picks the same neighbour
    // as comparing the distances to the floor and the ceiling: the lower one when the fraction is
    // below one half, else the upper one (an integer stays itself), without library calls.
    if (std::fabs(x) < 1073741824.0f) {
        const double y = static_cast<double>(x) + 0.5;
        int32_t i = static_cast<int32_t>(y);
        if (static_cast<double>(i) > y) {
            --i;
        }
        return i;
    }
    return roundToDegreeWide(x);
}

// The blend of one sample: weight n / length on current.
inline float crossfade(float previous, float current, int32_t n, int32_t length) {
    const float t = static_cast<float>(n) / static_cast<float>(length);
    return t * current + (1.0f - t) * previous;
}

// One source's binaural objects (left, right) and switch state, as references into a record.
struct BinauralVoice {
    FilterClass* (&hrirFilter)[2];
    FilterClass* (&previousHrirFilter)[2];
    DelayClass* (&itdDelay)[2];
    DelayClass* (&previousItdDelay)[2];
    int32_t& currentIr;
    int32_t& crossfadeCounter;
};

// The table readers: each filter takes its own length in taps from the start of its ear's row.
struct BinauralTables {
    const float* hrirTable;
    const int32_t* itdTable;
};

// Loads entry degree (0..360) into the current objects; histories, counters and currentIr stay.
void loadImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, int32_t degree);

// Makes entry degree (0..360) current, keeping the replaced pair, with its histories, as the
// previous pair, and restarts the blend. The current filters' histories are brought to the new
// delays, so that the new entry sounds from the first blended frame on. Allocates nothing.
void switchImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, int32_t degree);

// Switches when angle (degrees) rounds to another entry than currentIr; an angle that rounds
// outside 0..360 (or NaN) keeps the current pair.
inline void selectImpulseResponse(const BinauralVoice& voice, const BinauralTables& tables, float angle) {
    const int32_t degree = roundToDegree(angle);
    if (degree == voice.currentIr || degree < 0 || degree >= kIrEntries) {
        return;
    }
    switchImpulseResponse(voice, tables, degree);
}

// Render thread: one input sample through one pair, each ear's delay line first and its filter
// after it. The lines hold the input as it came, so only the filters depend on the table entry.
inline void renderPair(FilterClass* (&filters)[2], DelayClass* (&delays)[2], float x, float& left,
                       float& right) {
    const float delayedL = delays[kLeftEar]->doDelay(x);
    const float delayedR = delays[kRightEar]->doDelay(x);
    FilterClass::doFilterPair(*filters[kLeftEar], *filters[kRightEar], delayedL, delayedR, left, right);
}

// Render thread: one input sample through the current pair and, while a blend runs, through the
// previous pair as well, blended and counted on.
inline void renderBinauralSample(const BinauralVoice& voice, int32_t crossfadeLength, float x, float& left,
                                 float& right) {
    renderPair(voice.hrirFilter, voice.itdDelay, x, left, right);
    if (voice.crossfadeCounter < crossfadeLength) {
        float previousL = 0.0f;
        float previousR = 0.0f;
        renderPair(voice.previousHrirFilter, voice.previousItdDelay, x, previousL, previousR);
        left = crossfade(previousL, left, voice.crossfadeCounter, crossfadeLength);
        right = crossfade(previousR, right, voice.crossfadeCounter, crossfadeLength);
        ++voice.crossfadeCounter;
    }
}

} // namespace orbivox
