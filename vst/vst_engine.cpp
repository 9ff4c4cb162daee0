/*
 * Renders blocks of up to eight sources as a stereo mixdown, a binaural pair or loudspeaker feeds,
 * working from the engine's own settings. Between blocks, apply and carryOut change those settings
 * and refresh what derives from them: gain tables, crossover coefficients and impulse responses.
 * render then cuts the block into chunks; motionChunk moves the sources at the start of a chunk,
 * and the mixer that follows uses constant angles and gains to its end. Binaural filter and delay
 * histories are held as straight lines during a block, and must go back into their objects before
 * a response switch or the end of the block.
 */
#include "vst_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crossover_filter.h"
#include "impulse_response_switch.h"
#include "loudspeaker_mix_lanes.h"
#include "panning_laws.h"
#include "vst_format_table.h"
#include "vst_mix_lanes.h"

namespace orbivox {

namespace {

// The VST build's fold into [0, 2 pi): comparisons and steps in single precision.
float foldAngleSingle(float theta) {
    // One turn is taken off per pass, so theta must be finite and should lie within a few turns of
    // the range: 6.4 becomes about 0.117 after one step.
    while (theta >= kVstTwoPi) {
        theta -= kVstTwoPi;
    }
    while (theta < 0.0f) {
        theta += kVstTwoPi;
    }
    return theta;
}

inline void put(float* const* out, int32_t buffer, int32_t f, float value) {
    // A null output pointer marks a buffer to skip.
    if (out[buffer] != nullptr) {
        out[buffer][f] = value;
    }
}

inline void silenceFrom(float* const* out, int32_t first, int32_t f) {
    // Buffers up to index 7 are looked at whatever the layout, so out must hold eight pointers,
    // null ones included.
    for (int32_t b = first; b < 8; ++b) {
        put(out, b, f, 0.0f);
    }
}

// What a slot without an input reads.
alignas(64) constexpr float kSilentRow[kVstChunkFrames] = {};

inline const float* inputRow(const float* const* in, int32_t slot, int32_t first) {
    // The silent row ignores first and is kVstChunkFrames long, so a caller may read at most one
    // chunk from the result; motionChunk keeps to that limit.
    return in[slot] != nullptr ? in[slot] + first : kSilentRow;
}

inline void silenceRows(float* const* out, int32_t firstBuffer, int32_t first, int32_t count) {
    for (int32_t b = firstBuffer; b < 8; ++b) {
        if (out[b] != nullptr) {
            std::fill(out[b] + first, out[b] + first + count, 0.0f);
        }
    }
}

// The spread law's exponent 1.5^(20s - 11), stored in single precision.
inline float spreadExponentSingle(float spread) {
    // The exponent grows with the spread: 0.5 gives 1.5^-1, about 0.67, and 1.0 gives 1.5^9, about
    // 38.4.
    const float exponentBase = 1.0f - (20.0f * spread - 10.0f);
    return static_cast<float>(std::pow(1.5, -static_cast<double>(exponentBase)));
}

// The spread law at distance d for the exponent e.
inline float spreadLaw(float d, float e) {
    // With d from 0 to pi the base runs from 0 to 0.9, so the gain is 1 at the speaker itself and
    // stays above 0.5 elsewhere. Opposite the source (d = pi) a spread of 0.5 gives about 0.53 and
    // a spread of 1.0 about 0.99: more spread means a flatter distribution.
    const float base = static_cast<float>(0.9 * static_cast<double>(d) / static_cast<double>(kVstPi));
    const double p = std::pow(static_cast<double>(base), static_cast<double>(e));
    return static_cast<float>(1.0 - 0.5 * p);
}

} // namespace

VstEngine::VstEngine() : hrirTable(new float[kHrirTableSize]), itdTable(new int32_t[kItdTableSize]) {
    fillIrData(hrirTable.get());
    fillDelayData(itdTable.get());
    for (int32_t i = 0; i < kVstNumSlots; ++i) {
        for (int ear = 0; ear < 2; ++ear) {
            // delays and filters own the objects, entries 0 and 1 for the current pair and 2 and 3
            // for the previous one. The itdDelay and hrirFilter arrays, with their previous
            // counterparts, are plain pointers to them.
            delays[i][ear] = std::make_unique<DelayClass>(kVstDelayLength);
            filters[i][ear] = std::make_unique<FilterClass>(kVstFilterLength, 1);
            delays[i][2 + ear] = std::make_unique<DelayClass>(kVstDelayLength);
            filters[i][2 + ear] = std::make_unique<FilterClass>(kVstFilterLength, 1);
            itdDelay[i][ear] = delays[i][ear].get();
            hrirFilter[i][ear] = filters[i][ear].get();
            previousItdDelay[i][ear] = delays[i][2 + ear].get();
            previousHrirFilter[i][ear] = filters[i][2 + ear].get();
        }
        const BinauralVoice voice{hrirFilter[i],       previousHrirFilter[i], itdDelay[i],
                                  previousItdDelay[i], currentIr[i],          crossfadeCounter[i]};
        loadImpulseResponse(voice, BinauralTables{hrirTable.get(), itdTable.get()}, 0);
        currentIr[i] = 0;
        // A counter at or above crossfadeLength means that no blend is running, so the first block
        // leaves the previous pair alone.
        crossfadeCounter[i] = crossfadeLength + 1;
    }
    vstLayoutRow(0); // builds the table before any block renders
    calcCoefs(80.0f);
    doVBAP();
    doSpreading();
    zeroOffsetAngles();
    updateAngles();
    // updateAngles recomputes gains just when something moves, and never the pair gains in
    // binaural format; these last two calls bring both tables in line with the final angles.
    doVBAP();
    doSpreading();
}

VstEngine::~VstEngine() = default;

void VstEngine::apply(const VstEvent& event) {
    switch (event.type) {
    case VstEvent::kParameter:
        // This is the same applyParameter that the control side runs, so with the events applied
        // in order both copies of the settings agree. The returned bits name the derived state to
        // refresh.
        carryOut(applyParameter(settings, event.index, event.value));
        break;
    case VstEvent::kArrangement:
        settings.arrangementSet = true;
        // For an arrangement event, index carries the input count and outputs the output count,
        // both already limited by the sender.
        settings.numInputChannels = event.index;
        settings.numSources = event.index;
        settings.numOutputChannels = event.outputs;
        break;
    case VstEvent::kArrangementRefused:
        settings.arrangementSet = true;
        break;
    case VstEvent::kSampleRate:
        sampleRate = event.value;
        calcCoefs(settings.lfeCutoff);
        break;
    case VstEvent::kResume:
        // Only the LFO offsets return to zero. The effective angles stay where they are and slew
        // back towards the source angles in later updates.
        zeroOffsetAngles();
        break;
    }
}

void VstEngine::carryOut(uint32_t effects) {
    if (effects & kEffectPairAndSpreadGains) {
        doVBAP();
        doSpreading();
    }
    if (effects & kEffectCrossover) {
        calcCoefs(settings.lfeCutoff);
    }
    if (effects & kEffectSelectIrOfActive) {
        for (int32_t k = 0; k < kVstNumSlots; ++k) {
            if (settings.sourceActive[k]) {
                // effectiveAngle is in radians, while selectIR expects degrees.
                selectIR(180.0f * effectiveAngle[k] / kVstPi, k);
            }
        }
    }
    if (effects & kEffectLayout) {
        // The new speaker angles and count must be in place before the gains are rebuilt, which is
        // why this step comes last and repeats both calculations.
        applyOutputFormat();
        doVBAP();
        doSpreading();
    }
}

void VstEngine::updateSpeakerTrig() {
    bool same = trigCount == numSpeakers;
    for (int32_t k = 0; same && k < numSpeakers; ++k) {
        // Bits are compared rather than values, so a NaN angle matches itself and does not force a
        // recalculation on each call.
        same = std::memcmp(&trigAngle[k], &speakerAngle[k], sizeof(float)) == 0;
    }
    if (same) {
        return;
    }
    for (int32_t k = 0; k < numSpeakers; ++k) {
        trigAngle[k] = speakerAngle[k];
        speakerCos[k] = std::cos(speakerAngle[k]);
        speakerSin[k] = std::sin(speakerAngle[k]);
    }
    trigCount = numSpeakers;
}

void VstEngine::doVBAP() {
    // Clearing the whole table first removes the gains of speakers that a source has left and of
    // slots that are no longer active; each slot below then writes just the pair around it.
    for (auto& row : vbapGain) {
        for (float& g : row) {
            g = 0.0f;
        }
    }
    const int32_t n = numSpeakers < 8 ? numSpeakers : 8;
    if (n <= 0) {
        return;
    }
    updateSpeakerTrig();
    const float* s = speakerAngle;
    const float* c = speakerCos;
    const float* sn = speakerSin;
    // The pair gains are built with the square root of the master gain, whereas doSpreading
    // multiplies by the master gain itself.
    const double m = std::sqrt(static_cast<double>(settings.masterGain));
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float theta = foldAngleSingle(effectiveAngle[j]);
        for (int32_t k = 0; k < n; ++k) {
            if (k < n - 1) {
                // The speaker angles must ascend. The interval is half open, so a source exactly
                // on a speaker belongs to the pair that starts there: with speakers at 0.5, 2.0
                // and 4.3, theta 2.0 picks the second and third.
                if (s[k] <= theta && theta < s[k + 1]) {
                    pairGainsFromTrig(std::cos(theta), std::sin(theta), c[k], sn[k], c[k + 1], sn[k + 1], m,
                                      &vbapGain[j][k], &vbapGain[j][k + 1]);
                    break;
                }
            } else if (theta >= s[n - 1] || theta < s[0]) {
                // The last and first speakers close the circle. With speakers at 0.5, 2.0 and 4.3,
                // both theta 5.0 and theta 0.1 land here.
                pairGainsFromTrig(std::cos(theta), std::sin(theta), c[n - 1], sn[n - 1], c[0], sn[0], m,
                                  &vbapGain[j][n - 1], &vbapGain[j][0]);
            }
        }
    }
}

float VstEngine::calcSpreadGain(float d, float spread) const {
    // Zero spread has to be a case of its own, because the law would still give 0.5 or more
    // instead of silence.
    if (spread == 0.0f) {
        return 0.0f;
    }
    return spreadLaw(d, spreadExponentSingle(spread));
}

void VstEngine::doSpreading() {
    const float n = static_cast<float>(numSpeakers);
    const int32_t speakers = numSpeakers < 8 ? numSpeakers : 8;
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        // The row of an inactive slot keeps its old values; the mixers do not read it, as they
        // take their slots from activeSlots.
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float theta = foldAngleSingle(effectiveAngle[j]);
        const float spread = currentSpread[j];
        // The exponent depends on the spread alone: once per slot.
        const float e = spread == 0.0f ? 0.0f : spreadExponentSingle(spread);
        for (int32_t k = 0; k < speakers; ++k) {
            float d = std::fabs(speakerAngle[k] - theta);
            // The distance goes the short way round: a speaker at 0.52 and a source at 6.0 are
            // 5.48 apart, which becomes about 0.80.
            if (d > kVstPi) {
                d = std::fabs(kVstTwoPi - d);
            }
            const float g = spread == 0.0f ? 0.0f : spreadLaw(d, e);
            // Dividing by the speaker count shares the spread signal among them. With no speakers
            // the loop body does not run, so there is no division by zero.
            spreadGain[j][k] = (g * settings.masterGain) / n;
        }
    }
}

void VstEngine::calcMixdown() {
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float theta = effectiveAngle[j];
        const float prevL = mixdownGain[j][0];
        const float prevR = mixdownGain[j][1];
        float left;
        float right;
        // Two straight lines meet at 30 degrees either side of the front. Left rises from 0 at
        // -pi/6 to 1 at +pi/6, then falls slowly round the back: 1.1 - 0.19098593 * theta is 1 at
        // pi/6, 0.5 at pi and 0 at 11 pi/6. Left and right add up to 1 throughout.
        if (theta <= 0.5235988f || theta >= 5.759586811065674f) {
            const float a = theta <= 0.5235988f ? theta : theta - kVstTwoPi;
            left = static_cast<float>(0.5 + 0.95492965855 * static_cast<double>(a));
            right = 1.0f - left;
        } else {
            left = 1.1f - 0.19098593f * theta;
            right = 0.19098593f * theta - 0.1f;
        }
        // Averaging with the previous value halves the remaining distance once per render call:
        // from 0 towards 1 the gain goes 0.5, 0.75, 0.875. The smoothing time thus depends on the
        // block length.
        mixdownGain[j][0] = (prevL + left) * 0.5f;
        mixdownGain[j][1] = (prevR + right) * 0.5f;
    }
}

void VstEngine::calcLfoInc(float tempo) {
    const float beatsPerSecond = tempo / 60.0f;
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        // This is 2 pi * rate / sampleRate, in radians per frame. A rate of 1 at 48000 Hz gives
        // about 0.000131; with tempo sync at 120 beats per minute it doubles, as the rate then
        // counts turns per beat.
        const float increment = ((settings.lfoRate[j] + settings.lfoRate[j]) * kVstPi) / sampleRate;
        lfoIncrement[j] = settings.tempoSync[j] ? increment * beatsPerSecond : increment;
    }
}

void VstEngine::incOffsetAngles() {
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (settings.sourceActive[j]) {
            // motionChunk moves the later frames of a chunk through advanceOffsets, which has to
            // step the offsets the way this does.
            lfoOffset[j] = lfoStep(lfoOffset[j], lfoIncrement[j], settings.clockwise[j]);
        }
    }
}

void VstEngine::zeroOffsetAngles() {
    for (float& offset : lfoOffset) {
        offset = 0.0f;
    }
}

void VstEngine::updateAngles() {
    // Each slot that moves recomputes the gains of all slots; only the set after the last one is
    // read, so the recomputation waits until the loop ends, or until a state that it reads changes
    // after the last slot that asked for it.
    const bool binaural = settings.outputFormat == kOutputFormatBinaural;
    bool pairsDue = false;
    bool spreadsDue = false;
    const auto catchUp = [&] {
        // Pairs before spreads, and both flags cleared, so a second call without new movement
        // costs nothing.
        if (pairsDue) {
            doVBAP();
        }
        if (spreadsDue) {
            doSpreading();
        }
        pairsDue = false;
        spreadsDue = false;
    };
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float target = fmodFloat(settings.sourceAngle[j] + lfoOffset[j], kVstTwoPi);
        const float cur = fmodFloat(effectiveAngle[j], kVstTwoPi);
        // Folding is about to change a stored angle that the pending gains depend on, so they are
        // computed first from the old one.
        if (std::memcmp(&cur, &effectiveAngle[j], sizeof(float)) != 0) {
            catchUp();
        }
        effectiveAngle[j] = cur;
        if (target != cur) {
            const float d = target - cur;
            float moved;
            // The step takes the shorter way round. From 0.1 to 6.2, d is 6.1, so the angle goes
            // down to 0.05 and later through zero; from 6.2 to 0.1, d is -6.1 and it goes up to
            // 6.25. Within 0.05 on the same side of zero it lands exactly on the target. Across
            // zero a full step may pass the target, and the next update then settles on it if it
            // has not moved.
            if (d >= kVstPi || (d < -0.05f && d > -kVstPi)) {
                moved = cur - 0.05f;
            } else if (d <= -kVstPi || (d > 0.05f && d < kVstPi)) {
                moved = cur + 0.05f;
            } else {
                moved = target;
            }
            if (binaural) {
                // Spread gains due from an earlier slot read this angle as it was.
                catchUp();
            }
            effectiveAngle[j] = foldAngleSingle(moved);
            if (binaural) {
                // In binaural format the angle acts through the impulse responses, so the pair
                // gains are left alone.
                selectIR(effectiveAngle[j] * 180.0f / kVstPi, j);
            } else {
                // doVBAP, then doSpreading: the later doSpreading of a moving spread keeps this order.
                pairsDue = true;
                spreadsDue = true;
            }
        }
        // The spread slews like the angle: from 0 to 0.12 in steps of 0.05, 0.05 and the rest.
        // Landing exactly on the target ends the recalculation, since this test is for inequality.
        if (settings.targetSpread[j] != currentSpread[j]) {
            const float ds = settings.targetSpread[j] - currentSpread[j];
            if (ds > 0.05f) {
                currentSpread[j] += 0.05f;
            } else if (ds < -0.05f) {
                currentSpread[j] -= 0.05f;
            } else {
                currentSpread[j] = settings.targetSpread[j];
            }
            spreadsDue = true;
        }
    }
    catchUp();
}

void VstEngine::calcCoefs(float cutoff) {
    // The host's sample rate; the normalised frequency and pi - w are formed in single precision.
    const float w = kVstTwoPi * cutoff / sampleRate;
    // The coefficients depend on the cutoff and the sample rate, so a change of either must come
    // back here. For 80 Hz at 48000 Hz, w is about 0.01047.
    crossoverCoeffs(w, std::cos(static_cast<double>(kVstPi - w)), lowPassCoeffs, highPassCoeffs);
}

void VstEngine::applyOutputFormat() {
    const VstLayoutRow& row = vstLayoutRow(settings.outputFormat);
    formatDisplayName = row.displayName;
    numSpeakers = row.numSpeakers;
    hasLfe = row.hasLfe;
    // A layout with an LFE has one more entry after its speakers: for five speakers, channelMap[5]
    // is the output that receives the LFE.
    const int32_t written = row.hasLfe ? row.numSpeakers + 1 : row.numSpeakers;
    for (int32_t k = 0; k < written; ++k) {
        speakerAngle[k] = row.speakerAngle[k];
        channelMap[k] = row.channelMap[k];
    }
}

void VstEngine::selectIR(float angle, int32_t slot) {
    // A switch copies and realigns the objects' histories: they must hold what the runs did.
    if (roundToDegree(angle) != currentIr[slot]) {
        // This happens just when the rounded degree changes, so small moves keep the lines in use.
        // It relies on selectImpulseResponse leaving the histories alone when the degree stays the
        // same.
        returnHistories(slot);
    }
    const BinauralVoice voice{hrirFilter[slot],       previousHrirFilter[slot], itdDelay[slot],
                              previousItdDelay[slot], currentIr[slot],          crossfadeCounter[slot]};
    selectImpulseResponse(voice, BinauralTables{hrirTable.get(), itdTable.get()}, angle);
}

bool VstEngine::anySyncedActiveSlot() const {
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (settings.sourceActive[j] && settings.tempoSync[j]) {
            return true;
        }
    }
    return false;
}

void VstEngine::motionStep() {
    incOffsetAngles();
    // The counter runs from 0 to kVstSlewFrames before the next update resets it, so updates lie
    // kVstSlewFrames + 1 frames apart.
    if (angleUpdateCounter > kVstSlewFrames - 1) {
        updateAngles();
        angleUpdateCounter = 0;
    } else {
        ++angleUpdateCounter;
    }
}

void VstEngine::render(const float* const* inputs, float* const* outputs, int32_t frames, float hostTempo) {
    if (!settings.arrangementSet) {
        // Until the host has set an arrangement, the source count follows the number of speakers.
        settings.numSources = numSpeakers;
    }
    calcLfoInc(hostTempo);
    // Reached even for a call with no frames, so such a call also moves the mixdown gains one
    // step.
    calcMixdown();
    applyOutputFormat();
    if (outputs == nullptr || frames <= 0) {
        return;
    }
    // Input selection: solo shuts every other slot out (it reads silence).
    const float* in[kVstNumSlots] = {};
    const int32_t sources = settings.numSources < 0 ? 0 : (settings.numSources > 8 ? 8 : settings.numSources);
    // The limited count is written back because activeSlots uses it to index the slot arrays.
    settings.numSources = sources;
    for (int32_t i = 0; i < sources; ++i) {
        const bool shutOut = settings.soloFlag && i != settings.selectedSource;
        // A slot shut out by solo stays active and is fed zeros, so its motion and its binaural
        // histories run on and are current when solo ends.
        in[i] = shutOut || inputs == nullptr ? nullptr : inputs[i];
    }
    switch (settings.outputFormat) {
    case kOutputFormatStereoMixdown:
        renderMixdown(in, outputs, frames);
        break;
    case kOutputFormatBinaural:
        renderBinaural(in, outputs, frames);
        break;
    // This list of cases, not the layout row's hasLfe, chooses the crossover path; a new layout
    // with an LFE must be added here as well.
    case kOutputFormat51Itu:
    case kOutputFormat51Dts:
    case kOutputFormat51Film:
    case kOutputFormat61Itu:
    case kOutputFormat71Itu:
        renderLoudspeakers(in, outputs, frames, true);
        break;
    default:
        if (settings.outputFormat > 1 && settings.outputFormat < static_cast<int32_t>(kNumOutputFormats)) {
            renderLoudspeakers(in, outputs, frames, false);
        } else {
            // No format to render: every output still gets a defined block.
            for (int32_t f = 0; f < frames; ++f) {
                silenceFrom(outputs, 0, f);
            }
        }
        break;
    }
}

int32_t VstEngine::motionChunk(int32_t remaining) {
    const int32_t limit = remaining < kVstChunkFrames ? remaining : kVstChunkFrames;
    motionStep();
    // The following frames take no slewing step while the counter stays at or below 99: each of
    // them only moves the LFO offsets on, which nothing reads before the next slewing step.
    const int32_t quiet = angleUpdateCounter <= kVstSlewFrames ? kVstSlewFrames - angleUpdateCounter : 0;
    // The first frame was taken by motionStep, hence limit - 1. With kVstSlewFrames = 100, a
    // counter of 40 and a limit of 32, the step makes 41, quiet is 59, extra is 31 and the counter
    // ends at 72. At least one frame is returned, so the render loops always advance.
    const int32_t extra = quiet < limit - 1 ? quiet : limit - 1;
    if (extra > 0) {
        int32_t mode[kVstNumSlots];
        for (int32_t j = 0; j < kVstNumSlots; ++j) {
            // Idle slots must keep their offset, just as incOffsetAngles passes over them.
            mode[j] = !settings.sourceActive[j]
                          ? kLfoIdle
                          : (settings.clockwise[j] ? kLfoClockwise : kLfoCounterClockwise);
        }
        advanceOffsets(lfoOffset, lfoIncrement, mode, extra);
        angleUpdateCounter += extra;
    }
    return 1 + extra;
}

int32_t VstEngine::activeSlots(int32_t* slots) const {
    int32_t count = 0;
    for (int32_t i = 0; i < settings.numSources; ++i) {
        if (settings.sourceActive[i]) {
            // The result is a dense list: mixers count k over active slots and use slots[k] to
            // reach the per-slot tables.
            slots[count++] = i;
        }
    }
    return count;
}

void VstEngine::renderMixdown(const float* const* in, float* const* out, int32_t frames) {
    for (int32_t f = 0; f < frames;) {
        // Motion comes before mixing, so an angle update at the first frame of a chunk already
        // shapes that frame.
        const int32_t count = motionChunk(frames - f);
        mixMixdownChunk(in, out, f, count);
        f += count;
    }
}

void VstEngine::mixMixdownChunk(const float* const* in, float* const* out, int32_t first, int32_t count) {
    const float n = static_cast<float>(numSpeakers);
    const float m = settings.masterGain;
    const int32_t rightBuffer = channelMap[numSpeakers - 1];
    int32_t slots[kVstNumSlots];
    LaneTerms left{};
    left.count = activeSlots(slots);
    for (int32_t k = 0; k < left.count; ++k) {
        const int32_t i = slots[k];
        // The inputs are read before any output is written: a host may hand in one buffer as both.
        std::copy(inputRow(in, i, first), inputRow(in, i, first) + count, stagedDirect[k]);
        left.direct[k] = stagedDirect[k];
        left.spreadAmount[k] = currentSpread[i];
        left.gain[k] = settings.channelGain[i];
    }
    // The copy is made after the shared terms are filled and before the gains, which are the one
    // thing that differs between the two sides.
    LaneTerms right = left;
    for (int32_t k = 0; k < left.count; ++k) {
        left.directGain[k] = mixdownGain[slots[k]][0];
        left.spreadGain[k] = spreadGain[slots[k]][0];
        right.directGain[k] = mixdownGain[slots[k]][1];
        right.spreadGain[k] = spreadGain[slots[k]][1];
    }
    if (out[0] != nullptr) {
        mixMixdownRow(left, n, m, out[0] + first, count);
    }
    if (out[rightBuffer] != nullptr) {
        mixMixdownRow(right, n, m, out[rightBuffer] + first, count);
    }
    silenceRows(out, 2, first, count);
}

void VstEngine::renderBinaural(const float* const* in, float* const* out, int32_t frames) {
    for (int32_t f = 0; f < frames;) {
        const int32_t count = motionChunk(frames - f);
        mixBinauralChunk(in, out, f, count);
        f += count;
    }
    for (int32_t i = 0; i < kVstNumSlots; ++i) {
        // Between blocks the objects alone hold the histories, ready for whatever event comes
        // next. Lines that are not live are passed over at little cost.
        returnHistories(i);
    }
}

namespace {

constexpr int32_t kLongestHistory = 32;

// A circular history whose next input goes to pointer, as a line, oldest first: line[length - k]
// holds the input of k calls ago, k = 1 .. length; that is the buffer read backwards from pointer.
void unrollHistory(const float* buffer, int32_t pointer, int32_t length, float* line) {
    // For length 4 and pointer 1 the line becomes b1, b0, b3, b2: b2, just above the pointer, is
    // the newest, and b1 is the oldest, which the next input overwrites.
    std::reverse_copy(buffer, buffer + pointer + 1, line);
    std::reverse_copy(buffer + pointer + 1, buffer + length, line + pointer + 1);
}

// The history after count more inputs (line[length ..]), as the object keeps it, and its pointer:
// the input of k calls ago, line[length + count - k], at position next + k (mod length).
int32_t rollHistory(const float* line, int32_t count, int32_t length, int32_t pointer, float* buffer) {
    // The pointer moves down by one per input, and % keeps the sign of a negative left side:
    // pointer 1 after 3 inputs at length 4 gives -2, corrected to 2.
    const int32_t shifted = (pointer - count) % length;
    const int32_t next = shifted < 0 ? shifted + length : shifted;
    std::reverse_copy(line + count, line + count + next + 1, buffer);
    std::reverse_copy(line + count + next + 1, line + length + count, buffer + next + 1);
    return next;
}

// The object's history as a line (once per block, or after a switch).
template <class Object> void takeHistory(const Object& object, VstHistoryLine& h) {
    // While live is set the line is the valid history and the object's buffer is stale, so reading
    // the object again would lose the runs since.
    if (!h.live) {
        unrollHistory(object.getBuffer(), object.getPointer(), object.getLength(), h.line);
        h.pointer = object.getPointer();
        h.advanced = 0;
        h.live = true;
    }
}

// The line back into the object, as the calls run on it would have left the object.
template <class Object> void giveHistory(Object& object, VstHistoryLine& h) {
    if (h.live) {
        const int32_t length = object.getLength();
        float buffer[kLongestHistory];
        // The count is 0 because advanceLine has already moved the newest entries to the front;
        // only the pointer still has to catch up with the inputs taken.
        const int32_t next = rollHistory(h.line, 0, length, h.pointer - h.advanced % length, buffer);
        object.setPointer(next);
        object.setBuffer(buffer);
        h.live = false;
    }
}

// The line's newest length entries become its history for the next run.
void advanceLine(VstHistoryLine& h, int32_t length, int32_t count) {
    // memmove, because the two ranges overlap whenever count is below length.
    std::memmove(h.line, h.line + count, sizeof(float) * static_cast<size_t>(length));
    h.advanced += count;
}

} // namespace

void VstEngine::returnHistories(int32_t slot) {
    for (int ear = 0; ear < 2; ++ear) {
        giveHistory(*hrirFilter[slot][ear], historyLines[slot][ear]);
        giveHistory(*itdDelay[slot][ear], historyLines[slot][2 + ear]);
        giveHistory(*previousHrirFilter[slot][ear], historyLines[slot][4 + ear]);
        giveHistory(*previousItdDelay[slot][ear], historyLines[slot][6 + ear]);
    }
}

// count calls of doDelay and then of doFilter on what the delay line gives, in one run: one ear
// of the current or the previous pair.
void VstEngine::earRun(int32_t slot, int32_t ear, bool previousPair, const float* in, float* out,
                       int32_t count) {
    FilterClass& filter = previousPair ? *previousHrirFilter[slot][ear] : *hrirFilter[slot][ear];
    DelayClass& delay = previousPair ? *previousItdDelay[slot][ear] : *itdDelay[slot][ear];
    const int32_t taps = filter.getLength();
    const int32_t held = delay.getLength();
    // Histories too long for the line buffers run call by call on the objects themselves, and
    // their lines never become live.
    if (taps > kLongestHistory || held > kLongestHistory) {
        for (int32_t t = 0; t < count; ++t) {
            out[t] = filter.doFilter(delay.doDelay(in[t]));
        }
        return;
    }
    VstHistoryLine& filterLine = historyLines[slot][(previousPair ? 4 : 0) + ear];
    VstHistoryLine& delayLine = historyLines[slot][(previousPair ? 6 : 2) + ear];
    takeHistory(delay, delayLine);
    takeHistory(filter, filterLine);
    std::copy(in, in + count, delayLine.line + held);
    // The delay line's outputs go straight into the filter's line, after the filter's history.
    const int32_t d = delay.getDelay();
    float* z = filterLine.line + taps;
    // Output t is the input of d calls earlier: with held = 32 and d = 3 the first one is
    // line[29], and d = 0 passes the input straight through. A delay outside the history yields
    // silence.
    if (d >= 0 && d < held) {
        std::copy(delayLine.line + held - d, delayLine.line + held - d + count, z);
    } else {
        std::fill(z, z + count, 0.0f);
    }
    // The lanes past the run read the line's padding: zeros, not what an earlier run left.
    const int32_t padded = (count + 15) / 16 * 16; // a whole vector of the widest lanes
    // For 20 frames padded is 32, so z[20] to z[31] are cleared.
    std::fill(z + count, z + padded, 0.0f);
    firRun(filter.getCoeffs(), taps, filterLine.line, out, count);
    // The lines shift in place, so this waits until firRun has read the filter's line.
    advanceLine(delayLine, held, count);
    advanceLine(filterLine, taps, count);
}

void VstEngine::mixBinauralChunk(const float* const* in, float* const* out, int32_t first, int32_t count) {
    int32_t slots[kVstNumSlots];
    const int32_t active = activeSlots(slots);
    const float* rows[2][kVstNumSlots];
    float gains[kVstNumSlots];
    for (int32_t k = 0; k < active; ++k) {
        // The inputs are read before any output is written: a host may hand in one buffer as both.
        const float* x = inputRow(in, slots[k], first);
        std::copy(x, x + count, stagedDirect[k]);
    }
    for (int32_t k = 0; k < active; ++k) {
        const int32_t i = slots[k];
        for (int ear = 0; ear < 2; ++ear) {
            earRun(i, ear, false, stagedDirect[k], earRows[2 * k + ear], count);
        }
        if (crossfadeCounter[i] < crossfadeLength) {
            // The previous pair runs on the same input for the frames that the blend has left.
            const int32_t left = crossfadeLength - crossfadeCounter[i];
            // With crossfadeLength 100, a counter of 90 and a chunk of 32, ten frames are blended;
            // the other 22 are the current pair alone.
            const int32_t blended = left < count ? left : count;
            for (int ear = 0; ear < 2; ++ear) {
                earRun(i, ear, true, stagedDirect[k], previousEarRow, blended);
                crossfadeRun(previousEarRow, earRows[2 * k + ear], crossfadeCounter[i], crossfadeLength,
                             blended);
            }
            // The counter moves after both ears, so they blend from the same position; once it
            // reaches crossfadeLength the previous pair is no longer run.
            crossfadeCounter[i] += blended;
        }
        rows[kLeftEar][k] = earRows[2 * k + kLeftEar];
        rows[kRightEar][k] = earRows[2 * k + kRightEar];
        gains[k] = settings.channelGain[i];
    }
    const float m = settings.masterGain;
    const int32_t rightBuffer = channelMap[numSpeakers - 1];
    if (out[0] != nullptr) {
        weightedSum(rows[kLeftEar], gains, active, m, out[0] + first, count);
    }
    if (out[rightBuffer] != nullptr) {
        weightedSum(rows[kRightEar], gains, active, m, out[rightBuffer] + first, count);
    }
    silenceRows(out, 2, first, count);
}

void VstEngine::renderLoudspeakers(const float* const* in, float* const* out, int32_t frames, bool withLfe) {
    for (int32_t f = 0; f < frames;) {
        const int32_t count = motionChunk(frames - f);
        mixLoudspeakerChunk(in, out, f, count, withLfe);
        f += count;
    }
}

void VstEngine::mixLoudspeakerChunk(const float* const* in, float* const* out, int32_t first, int32_t count,
                                    bool withLfe) {
    const float n = static_cast<float>(numSpeakers);
    const float m = settings.masterGain;
    int32_t slots[kVstNumSlots];
    LaneTerms terms{};
    terms.count = activeSlots(slots);
    const float* inputs[kVstNumSlots];
    for (int32_t k = 0; k < terms.count; ++k) {
        const int32_t i = slots[k];
        // Staged before any output is written: a host may hand in one buffer as input and output.
        inputs[k] = inputRow(in, i, first);
        // The spread at the chunk's start holds for its whole length, as updateAngles changes it
        // just at a chunk's first frame.
        stageSpeakerTerms(inputs[k], currentSpread[i], stagedDirect[k], stagedSpread[k], count);
        terms.direct[k] = stagedDirect[k];
        terms.spread[k] = stagedSpread[k];
        terms.gain[k] = settings.channelGain[i];
    }
    if (withLfe) {
        // The loudspeakers side by side in lanes, each through its high-pass section.
        sumRows(inputs, static_cast<uint32_t>(terms.count), lfeBus, static_cast<uint32_t>(count));
        // The LFE bus was summed straight from the host's input rows, so that had to happen before
        // mixWithCrossover writes the outputs.
        CrossoverMix mix{};
        mix.terms = terms;
        for (int32_t k = 0; k < terms.count; ++k) {
            mix.pairRow[k] = vbapGain[slots[k]];
            mix.spreadRow[k] = spreadGain[slots[k]];
        }
        mix.n = n;
        // At most seven speakers, so that with the LFE no more than eight rows are filled.
        mix.speakers = numSpeakers < 1 ? 1 : (numSpeakers > 7 ? 7 : numSpeakers);
        mix.highPass = highPassCoeffs;
        mix.lowPass = lowPassCoeffs;
        mix.blockDc = settings.dcBlocker != 0.0f;
        mix.scale = m;
        mix.lfeScale = m * settings.lfeGain;
        float* rows[9];
        // The loop includes c == speakers: that last row is the LFE output, found through the
        // extra channelMap entry.
        for (int32_t c = 0; c <= mix.speakers; ++c) {
            rows[c] = out[channelMap[c]] != nullptr ? out[channelMap[c]] + first : nullptr;
        }
        mixWithCrossover(mix, highPassState, lowPassState, dcBlockState, lfeBus, rows, count);
        // silenceRows counts buffers, not speakers, so it relies on channelMap using buffers 0 to
        // numSpeakers; a higher one would be wiped after mixing.
        silenceRows(out, numSpeakers + 1, first, count);
        return;
    }
    for (int32_t c = 0; c < numSpeakers; ++c) {
        if (out[channelMap[c]] == nullptr) {
            continue;
        }
        for (int32_t k = 0; k < terms.count; ++k) {
            // The gain tables are stored by slot, so the column for speaker c is gathered anew for
            // each output row.
            terms.directGain[k] = vbapGain[slots[k]][c];
            terms.spreadGain[k] = spreadGain[slots[k]][c];
        }
        mixSpeakerRow(terms, n, &m, out[channelMap[c]] + first, count);
    }
    // Without an LFE the speakers occupy the buffers below numSpeakers, and the rest are cleared.
    silenceRows(out, numSpeakers, first, count);
}

} // namespace orbivox
