#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "panning_kernels.h"
#include "panning_laws.h"
#include "sine_cosine_lanes.h"
#include "spatial_engine.h"

namespace orbivox {

void SpatialEngine::calcVBAPGains(float theta, float speakerA, float speakerB, float* gainA,
                                  float* gainB) const {
    orbivox::calcVBAPGains(theta, speakerA, speakerB, masterGain, gainA, gainB);
}

float SpatialEngine::angularDistance(float a, float b) const {
    // Qualified because the member hides the free function; without it this would call itself.
    return orbivox::angularDistance(a, b);
}

float SpatialEngine::calcSpreadGain(float distance, float spread) const {
    return spread == 0.0f ? 0.0f : spreadLawGain(distance, spreadExponent(spread));
}

const SpatialEngine::PanningTrig& SpatialEngine::currentPanningTrig() {
    const PanningTrig& t = panningTrig;
    // All eight angles are compared (a fixed length); those past the count are copied as well.
    if (!t.valid || t.speakers != activeSpeakerCount() ||
        std::memcmp(t.angles, speakerAngle, sizeof t.angles) != 0 ||
        std::memcmp(&t.masterGain, &masterGain, sizeof(float)) != 0) {
        retakePanningTrig();
    }
    return t;
}

void SpatialEngine::retakePanningTrig() {
    PanningTrig& t = panningTrig;
    const uint32_t n = activeSpeakerCount();
    std::memcpy(t.angles, speakerAngle, sizeof t.angles);
    for (uint32_t k = 0; k < n; ++k) {
        t.cosine[k] = std::cos(speakerAngle[k]);
        t.sine[k] = std::sin(speakerAngle[k]);
    }
    t.ascending = true;
    for (uint32_t k = 1; k < n; ++k) {
        t.ascending = t.ascending && speakerAngle[k - 1] < speakerAngle[k];
    }
    for (uint32_t k = 0; k < static_cast<uint32_t>(kMaxChannels); ++k) {
        t.bounds[k] = k < n ? speakerAngle[k] : std::numeric_limits<float>::infinity();
    }
    t.speakers = n;
    t.masterGain = masterGain;
    t.mixdown = mixdownPairTrig(masterGain);
    t.valid = true;
}

namespace {
// The loudspeaker pair of a folded angle: the first bracketing pair in index order wins; the last
// loudspeaker pairs with the first. False when no pair brackets it (NaN).
bool speakerPair(const float* s, uint32_t n, float theta, uint32_t& a, uint32_t& b) {
    for (uint32_t k = 0; k + 1 < n; ++k) {
        if (s[k] <= theta && theta < s[k + 1]) {
            a = k;
            b = k + 1;
            return true;
        }
    }
    a = n - 1;
    b = 0;
    return theta >= s[n - 1] || theta < s[0];
}
} // namespace

void SpatialEngine::doVBAP() {
    deferredVbap.pending = false; // this computation is the latest
    const uint32_t sources = activeSourceCount();
    const uint32_t outputs = activeOutputCount();
    const uint32_t n = activeSpeakerCount();
    const auto clearRows = [&] {
        for (uint32_t i = 0; i < sources; ++i) {
            std::fill_n(vbapGain[i], outputs, 0.0f);
        }
    };
    if (n == 0 || sources == 0) {
        clearRows();
        return;
    }
    const PanningTrig& trig = currentPanningTrig();
    // The layouts' angles ascend and the motion leaves every angle folded: all of it in lanes.
    if (trig.ascending && vbapRowsInLanes({trig.bounds, trig.cosine, trig.sine, n, trig.mixdown.m},
                                          effectiveAngle, sources, outputs, vbapGain)) {
        return;
    }
    clearRows();
    // Every source's folded angle with its cosine and sine, its pair, then the pair law of all of
    // them in lanes (padding lanes at angle 0 are not read back).
    alignas(32) float theta[kPanLanes] = {};
    PairTrigLanes lanes;
    for (uint32_t i = 0; i < sources; ++i) {
        theta[i] = foldAngle(effectiveAngle[i]);
    }
    sineCosineInLanes(theta, lanes.ct, lanes.st, kPanLanes);
    uint32_t columnA[kPanLanes];
    uint32_t columnB[kPanLanes];
    bool paired[kPanLanes];
    for (uint32_t l = 0; l < static_cast<uint32_t>(kPanLanes); ++l) {
        uint32_t a = 0;
        uint32_t b = 0;
        paired[l] = l < sources && speakerPair(speakerAngle, n, theta[l], a, b);
        columnA[l] = a;
        columnB[l] = b;
        lanes.ca[l] = trig.cosine[a];
        lanes.sa[l] = trig.sine[a];
        lanes.cb[l] = trig.cosine[b];
        lanes.sb[l] = trig.sine[b];
    }
    alignas(32) float gainA[kPanLanes];
    alignas(32) float gainB[kPanLanes];
    pairGainsInLanes(lanes, trig.mixdown.m, gainA, gainB);
    for (uint32_t i = 0; i < sources; ++i) {
        if (paired[i]) {
            vbapGain[i][columnA[i]] = gainA[i];
            vbapGain[i][columnB[i]] = gainB[i];
        }
    }
}

void SpatialEngine::calcMixdown() {
    mixdownStale = false;
    deferredMixdown.pending = false; // this computation is the latest
    const uint32_t sources = activeSourceCount();
    if (sources == 0) {
        return;
    }
    const PairTrig front = currentPanningTrig().mixdown;
    if (mixdownRowsInLanes(front, effectiveAngle, sources, numSources, mixdownGain)) {
        return; // every angle folded, as the motion leaves them
    }
    // The pair law of every source's angle in the mixdown pair in lanes; only the front reads it.
    alignas(32) float theta[kPanLanes] = {};
    for (uint32_t i = 0; i < sources; ++i) {
        theta[i] = foldAngle(effectiveAngle[i]);
    }
    PairTrigLanes lanes;
    sineCosineInLanes(theta, lanes.ct, lanes.st, kPanLanes);
    std::fill_n(lanes.ca, kPanLanes, front.ca);
    std::fill_n(lanes.sa, kPanLanes, front.sa);
    std::fill_n(lanes.cb, kPanLanes, front.cb);
    std::fill_n(lanes.sb, kPanLanes, front.sb);
    alignas(32) float pairLeft[kPanLanes];
    alignas(32) float pairRight[kPanLanes];
    pairGainsInLanes(lanes, front.m, pairLeft, pairRight);
    for (uint32_t i = 0; i < sources; ++i) {
        mixdownGainsFromPair(theta[i], pairLeft[i], pairRight[i], numSources, &mixdownGain[i][0],
                             &mixdownGain[i][1]);
    }
}

uint32_t SpatialEngine::spreadExponentSlot(float spread) {
    return (std::bit_cast<uint32_t>(spread) * 2654435761u) >> (32 - kSpreadExponentSlotBits);
}

double SpatialEngine::cachedSpreadExponent(float spread) {
    const uint32_t bits = std::bit_cast<uint32_t>(spread);
    SpreadExponent& slot = spreadExponents[spreadExponentSlot(spread)];
    if (!slot.valid || slot.spreadBits != bits) {
        slot = {bits, true, spreadExponent(spread)};
    }
    return slot.exponent;
}

namespace {
// The spread rows of every source with a spread for n loudspeakers: each source's loudspeakers one
// lane each, packed source by source. A fixed N (3..8, the layouts' counts) makes every copy a
// fixed-length one; N = 0 takes n as it comes.
template <uint32_t N> void spreadRows(SpatialEngine& e, uint32_t sources, uint32_t count) {
    const uint32_t n = N != 0 ? N : count;
    alignas(64) float angle[kMaxSpreadLanes];
    alignas(64) float speaker[kMaxSpreadLanes];
    alignas(64) double exponent[kMaxSpreadLanes];
    alignas(64) float gains[kMaxSpreadLanes];
    uint32_t spreadSources[kMaxSources];
    uint32_t rows = 0;
    const float silent = 0.0f * e.masterGain;
    // Whether some source has a spread: a magnitude's bits other than zero (NaN counts as one).
    uint32_t spreadBits = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxSources); ++i) {
        spreadBits |= i < sources ? std::bit_cast<uint32_t>(e.currentSpread[i]) & 0x7FFFFFFFu : 0u;
    }
    if (spreadBits == 0) {
        for (uint32_t i = 0; i < sources; ++i) {
            std::fill_n(e.spreadGain[i], n, silent);
        }
        return;
    }
    for (uint32_t i = 0; i < sources; ++i) {
        const float spread = e.currentSpread[i];
        if (spread == 0.0f) {
            std::fill_n(e.spreadGain[i], n, silent);
            continue;
        }
        // The law of calcSpreadGain with its exponent taken once per spread value.
        SpatialEngine::SpreadExponent& last = e.sourceExponent[i];
        if (!last.valid || last.spreadBits != std::bit_cast<uint32_t>(spread)) {
            last = {std::bit_cast<uint32_t>(spread), true, e.cachedSpreadExponent(spread)};
        }
        const double spreadLawExponent = last.exponent;
        const uint32_t base = rows * n;
        std::fill_n(angle + base, n, e.effectiveAngle[i]);
        std::copy_n(e.speakerAngle, n, speaker + base);
        std::fill_n(exponent + base, n, spreadLawExponent);
        spreadSources[rows++] = i;
    }
    if (rows == 0) {
        return;
    }
    uint32_t lanes = rows * n;
    for (; lanes % kSpreadLaneStep != 0; ++lanes) {
        angle[lanes] = 0.0f;
        speaker[lanes] = 1.0f;
        exponent[lanes] = 1.0;
    }
    spreadGainsInLanes(angle, speaker, exponent, e.masterGain, gains, lanes);
    for (uint32_t r = 0; r < rows; ++r) {
        std::copy_n(gains + r * n, n, e.spreadGain[spreadSources[r]]);
    }
}
} // namespace

void SpatialEngine::doSpreading() {
    spreadStale = false;
    deferredSpread.pending = false; // this computation is the latest
    const uint32_t sources = activeSourceCount();
    const uint32_t n = activeSpeakerCount();
    switch (n) {
    case 2:
        return spreadRows<2>(*this, sources, n);
    case 3:
        return spreadRows<3>(*this, sources, n);
    case 4:
        return spreadRows<4>(*this, sources, n);
    case 5:
        return spreadRows<5>(*this, sources, n);
    case 6:
        return spreadRows<6>(*this, sources, n);
    case 7:
        return spreadRows<7>(*this, sources, n);
    case 8:
        return spreadRows<8>(*this, sources, n);
    default:
        return spreadRows<0>(*this, sources, n);
    }
}

} // namespace orbivox
