// The VST engine revision's routines and render loops written out frame by frame, exactly as the
// engine computes them without any shortcut: every moving slot recomputes all pair and spread
// gains, the spread exponent is taken per slot and loudspeaker, each output sample is one scalar
// sum. It runs over a VstEngine's state (settings, layout, tables and binaural objects) and is the
// reference that the engine's render loops must match sample for sample.
#pragma once

#include <cmath>
#include <cstdint>

#include "crossover_filter.h"
#include "impulse_response_switch.h"
#include "panning_laws.h"
#include "vst_engine.h"
#include "vst_format_table.h"

namespace orbivox::testing {

// Events go through apply, which changes the settings and at once carries out what follows from
// the change. Audio goes through render, which prepares the block and hands it to one of four
// loops, each calling motionStep before it mixes a frame. Float results depend on grouping and on
// where doubles are narrowed, so rearranging an expression here can break the sample-for-sample
// match.
class ReferenceVstEngine {
public:
    // The construction steps after the state's own: the gains again, by the routines below.
    ReferenceVstEngine() {
        doVBAP();
        doSpreading();
        zeroOffsetAngles();
        updateAngles();
        doVBAP();
        doSpreading();
    }

    // All state lives in this member; the class adds none of its own. It is fully constructed
    // before the constructor body above starts.
    VstEngine e;

    void apply(const VstEvent& event) {
        switch (event.type) {
        case VstEvent::kParameter:
            carryOut(applyParameter(e.settings, event.index, event.value));
            break;
        case VstEvent::kArrangement:
            // The event's index carries the input count, which also becomes the number of sources.
            // The layout is not rebuilt here, as render calls applyOutputFormat for each block.
            e.settings.arrangementSet = true;
            e.settings.numInputChannels = event.index;
            e.settings.numSources = event.index;
            e.settings.numOutputChannels = event.outputs;
            break;
        case VstEvent::kArrangementRefused:
            // A refusal leaves the counts as they are but still sets the flag, so render stops
            // replacing numSources by the number of loudspeakers.
            e.settings.arrangementSet = true;
            break;
        case VstEvent::kSampleRate:
            // The new rate has to be stored before the coefficients are calculated again.
            e.sampleRate = event.value;
            e.calcCoefs(e.settings.lfeCutoff);
            break;
        case VstEvent::kResume:
            zeroOffsetAngles();
            break;
        }
    }

    // The effects are independent bits, and several may be set in one call. The layout comes last
    // and computes its gains after applyOutputFormat, because they depend on the loudspeaker count
    // and angles; gains made earlier in the same call are overwritten.
    void carryOut(uint32_t effects) {
        if (effects & kEffectPairAndSpreadGains) {
            doVBAP();
            doSpreading();
        }
        if (effects & kEffectCrossover) {
            e.calcCoefs(e.settings.lfeCutoff);
        }
        if (effects & kEffectSelectIrOfActive) {
            for (int32_t k = 0; k < kVstNumSlots; ++k) {
                if (e.settings.sourceActive[k]) {
                    e.selectIR(180.0f * e.effectiveAngle[k] / kVstPi, k);
                }
            }
        }
        if (effects & kEffectLayout) {
            e.applyOutputFormat();
            doVBAP();
            doSpreading();
        }
    }

    // Brings an angle into one turn by adding or subtracting whole turns in single precision: 6.3
    // becomes about 0.0168 and -0.05 becomes about 6.233. std::fmod could round differently.
    static float foldAngleSingle(float theta) {
        while (theta >= kVstTwoPi) {
            theta -= kVstTwoPi;
        }
        while (theta < 0.0f) {
            theta += kVstTwoPi;
        }
        return theta;
    }

    void doVBAP() {
        // Clearing every row first is what silences muted slots, which the loop below skips, and
        // removes the gains of the pair a source has just left.
        for (auto& row : e.vbapGain) {
            for (float& g : row) {
                g = 0.0f;
            }
        }
        const int32_t n = e.numSpeakers;
        const float* s = e.speakerAngle;
        for (int32_t j = 0; j < kVstNumSlots; ++j) {
            if (!e.settings.sourceActive[j]) {
                continue;
            }
            const float theta = foldAngleSingle(e.effectiveAngle[j]);
            // Looks for the neighbouring loudspeakers around the source, so speakerAngle must
            // ascend. With loudspeakers at 0, 1.57, 3.14 and 4.71, an angle of 2.0 lies between
            // entries 1 and 2. An angle of 5.0 fits no such interval and reaches the last round,
            // which pairs entry 3 with entry 0 across the zero point.
            for (int32_t k = 0; k < n; ++k) {
                if (k < n - 1) {
                    if (s[k] <= theta && theta < s[k + 1]) {
                        // The master gain is an input to the stored gains, so they have to be
                        // computed again when it changes.
                        calcVBAPGains(theta, s[k], s[k + 1], e.settings.masterGain, &e.vbapGain[j][k],
                                      &e.vbapGain[j][k + 1]);
                        break;
                    }
                } else if (theta >= s[n - 1] || theta < s[0]) {
                    calcVBAPGains(theta, s[n - 1], s[0], e.settings.masterGain, &e.vbapGain[j][n - 1],
                                  &e.vbapGain[j][0]);
                }
            }
        }
    }

    // The gain is 1 at distance 0 and falls with distance, more slowly for a wide spread. Example:
    // spread 0.5 gives an exponent of 1 / 1.5 = 0.667, and opposite the source the base is 0.9, so
    // the gain is 1 - 0.5 * 0.932 = 0.534. At spread 1 the exponent is about 38.4 and the same
    // place gets 0.991. Spread 0 is a case of its own, since the formula would give about 0.5
    // there.
    static float calcSpreadGain(float d, float spread) {
        if (spread == 0.0f) {
            return 0.0f;
        }
        const float exponentBase = 1.0f - (20.0f * spread - 10.0f);
        const float ex = static_cast<float>(std::pow(1.5, -static_cast<double>(exponentBase)));
        const float base = static_cast<float>(0.9 * static_cast<double>(d) / static_cast<double>(kVstPi));
        const double p = std::pow(static_cast<double>(base), static_cast<double>(ex));
        return static_cast<float>(1.0 - 0.5 * p);
    }

    // Rows of muted slots keep their old values here, unlike in doVBAP. That has no effect on the
    // sound because the mixing loops skip those slots.
    void doSpreading() {
        const float n = static_cast<float>(e.numSpeakers);
        for (int32_t j = 0; j < kVstNumSlots; ++j) {
            if (!e.settings.sourceActive[j]) {
                continue;
            }
            const float theta = foldAngleSingle(e.effectiveAngle[j]);
            for (int32_t k = 0; k < e.numSpeakers; ++k) {
                float d = std::fabs(e.speakerAngle[k] - theta);
                // Takes the shorter way round the circle: a loudspeaker at 0.2 and a source at 6.0
                // are 5.8 apart one way, but only 0.483 the other.
                if (d > kVstPi) {
                    d = std::fabs(kVstTwoPi - d);
                }
                e.spreadGain[j][k] = (calcSpreadGain(d, e.currentSpread[j]) * e.settings.masterGain) / n;
            }
        }
    }

    // Runs once per frame and moves only the offset; the audible angle follows later through
    // updateAngles. Clockwise lowers the angle. Muted slots keep their offset where it is.
    void incOffsetAngles() {
        for (int32_t j = 0; j < kVstNumSlots; ++j) {
            if (!e.settings.sourceActive[j]) {
                continue;
            }
            float offset = e.lfoOffset[j];
            if (e.settings.clockwise[j]) {
                offset -= e.lfoIncrement[j];
                while (offset < 0.0f) {
                    offset += kVstTwoPi;
                }
            } else {
                offset += e.lfoIncrement[j];
                while (offset >= kVstTwoPi) {
                    offset -= kVstTwoPi;
                }
            }
            // An increment of zero drops the offset instead of freezing it, so a source whose LFO
            // is stopped glides back to its set angle.
            e.lfoOffset[j] = e.lfoIncrement[j] == 0.0f ? 0.0f : offset;
        }
    }

    void zeroOffsetAngles() {
        for (float& offset : e.lfoOffset) {
            offset = 0.0f;
        }
    }

    // Moves each active slot one step towards its set angle plus LFO offset, and its spread one
    // step towards the target. Steps are at most 0.05, which avoids jumps in the gains.
    void updateAngles() {
        // The divisor is the float constant widened to double, not a more exact two pi, so the
        // remainder uses the same full turn as foldAngleSingle.
        constexpr double kTwoPiDivisor = static_cast<double>(kVstTwoPi);
        for (int32_t j = 0; j < kVstNumSlots; ++j) {
            if (!e.settings.sourceActive[j]) {
                continue;
            }
            const float sum = e.settings.sourceAngle[j] + e.lfoOffset[j];
            const float target = static_cast<float>(std::fmod(static_cast<double>(sum), kTwoPiDivisor));
            const float cur =
                static_cast<float>(std::fmod(static_cast<double>(e.effectiveAngle[j]), kTwoPiDivisor));
            e.effectiveAngle[j] = cur;
            if (target != cur) {
                const float d = target - cur;
                float moved;
                // Goes the shorter way round and lands on the target once it is within 0.05. From
                // 0.1 to 6.2 the difference is 6.1, more than pi, so the angle falls: 0.05, 0,
                // then -0.05 folded to 6.233, and from there straight to 6.2. A distance of
                // exactly pi is decided by the sign of the difference.
                if (d >= kVstPi || (d < -0.05f && d > -kVstPi)) {
                    moved = cur - 0.05f;
                } else if (d <= -kVstPi || (d > 0.05f && d < kVstPi)) {
                    moved = cur + 0.05f;
                } else {
                    moved = target;
                }
                e.effectiveAngle[j] = foldAngleSingle(moved);
                // Binaural output needs a new impulse response for this slot alone. The
                // loudspeaker formats need new gains, which are computed before the next slot
                // moves.
                if (e.settings.outputFormat == kOutputFormatBinaural) {
                    e.selectIR(e.effectiveAngle[j] * 180.0f / kVstPi, j);
                } else {
                    doVBAP();
                    doSpreading();
                }
            }
            if (e.settings.targetSpread[j] != e.currentSpread[j]) {
                const float ds = e.settings.targetSpread[j] - e.currentSpread[j];
                // From 0 to 0.12 the spread takes three steps: 0.05, 0.10 and then the target
                // itself, so it never overshoots.
                if (ds > 0.05f) {
                    e.currentSpread[j] += 0.05f;
                } else if (ds < -0.05f) {
                    e.currentSpread[j] -= 0.05f;
                } else {
                    e.currentSpread[j] = e.settings.targetSpread[j];
                }
                doSpreading();
            }
        }
    }

    void motionStep() {
        incOffsetAngles();
        // The counter has to reach kVstSlewFrames before a step is taken, and the frame that takes
        // it does not count. Angles therefore move once every kVstSlewFrames + 1 frames, also
        // across block borders, as the counter is never reset by render.
        if (e.angleUpdateCounter > kVstSlewFrames - 1) {
            updateAngles();
            e.angleUpdateCounter = 0;
        } else {
            ++e.angleUpdateCounter;
        }
    }

    void render(const float* const* inputs, float* const* outputs, int32_t frames, float hostTempo) {
        // Without an arrangement each loudspeaker stands for one source. The count read here is
        // the one from before this block's applyOutputFormat.
        if (!e.settings.arrangementSet) {
            e.settings.numSources = e.numSpeakers;
        }
        e.calcLfoInc(hostTempo);
        e.calcMixdown();
        e.applyOutputFormat();
        // The preparation above has run by now, so a block without frames still takes up a new
        // format, tempo or mixdown.
        if (outputs == nullptr || frames <= 0) {
            return;
        }
        const float* in[kVstNumSlots] = {};
        const int32_t sources =
            e.settings.numSources < 0 ? 0 : (e.settings.numSources > 8 ? 8 : e.settings.numSources);
        // The limited count is stored because the render loops read it from the settings to index
        // arrays of eight slots.
        e.settings.numSources = sources;
        for (int32_t i = 0; i < sources; ++i) {
            // Sources shut out by a solo get a null input, which reads as silence. They stay
            // active, so they keep moving and their delay lines and filters run on instead of
            // freezing.
            const bool shutOut = e.settings.soloFlag && i != e.settings.selectedSource;
            in[i] = shutOut || inputs == nullptr ? nullptr : inputs[i];
        }
        switch (e.settings.outputFormat) {
        case kOutputFormatStereoMixdown:
            renderMixdown(in, outputs, frames);
            break;
        case kOutputFormatBinaural:
            renderBinaural(in, outputs, frames);
            break;
        case kOutputFormat51Itu:
        case kOutputFormat51Dts:
        case kOutputFormat51Film:
        case kOutputFormat61Itu:
        case kOutputFormat71Itu:
            renderLoudspeakersWithLfe(in, outputs, frames);
            break;
        default:
            if (e.settings.outputFormat > 1 &&
                e.settings.outputFormat < static_cast<int32_t>(kNumOutputFormats)) {
                renderLoudspeakers(in, outputs, frames);
            } else {
                for (int32_t f = 0; f < frames; ++f) {
                    silenceFrom(outputs, 0, f);
                }
            }
            break;
        }
    }

private:
    // A missing output buffer is skipped only at this last step. The value has been computed by
    // then, so filter states advance the same whichever buffers are connected.
    static void put(float* const* out, int32_t buffer, int32_t f, float value) {
        if (out[buffer] != nullptr) {
            out[buffer][f] = value;
        }
    }

    // Counts host buffers directly, without channelMap, and expects an array of eight pointers.
    static void silenceFrom(float* const* out, int32_t first, int32_t f) {
        for (int32_t b = first; b < 8; ++b) {
            put(out, b, f, 0.0f);
        }
    }

    static float sample(const float* const* in, int32_t slot, int32_t f) {
        return in[slot] != nullptr ? in[slot][f] : 0.0f;
    }

    void renderMixdown(const float* const* in, float* const* out, int32_t frames) {
        const float n = static_cast<float>(e.numSpeakers);
        const float m = e.settings.masterGain;
        // silenceFrom clears buffers 2 to 7 after the right channel is written, so the mapped
        // buffer must be below 2 to be heard.
        const int32_t rightBuffer = e.channelMap[e.numSpeakers - 1];
        for (int32_t f = 0; f < frames; ++f) {
            motionStep();
            float left = 0.0f;
            float right = 0.0f;
            for (int32_t i = 0; i < e.settings.numSources; ++i) {
                if (!e.settings.sourceActive[i]) {
                    continue;
                }
                const float x = sample(in, i, f);
                const float s = e.currentSpread[i];
                const float g = e.settings.channelGain[i];
                // The spread blends two signals: at 0 only the panned one is left, at 1 only the
                // spread one.
                left += ((x * e.mixdownGain[i][0]) * (1.0f - s) + ((x * e.spreadGain[i][0]) * s) / n) * g;
                right += ((x * e.mixdownGain[i][1]) * (1.0f - s) + ((x * e.spreadGain[i][1]) * s) / n) * g;
            }
            put(out, 0, f, m * left);
            put(out, rightBuffer, f, m * right);
            silenceFrom(out, 2, f);
        }
    }

    void renderBinaural(const float* const* in, float* const* out, int32_t frames) {
        const float m = e.settings.masterGain;
        const int32_t rightBuffer = e.channelMap[e.numSpeakers - 1];
        for (int32_t f = 0; f < frames; ++f) {
            motionStep();
            float sumL = 0.0f;
            float sumR = 0.0f;
            for (int32_t i = 0; i < e.settings.numSources; ++i) {
                if (!e.settings.sourceActive[i]) {
                    continue;
                }
                // Each ear: its delay line, then its filter.
                const float x = sample(in, i, f);
                const float dL = e.itdDelay[i][kLeftEar]->doDelay(x);
                const float dR = e.itdDelay[i][kRightEar]->doDelay(x);
                float left = e.hrirFilter[i][kLeftEar]->doFilter(dL);
                float right = e.hrirFilter[i][kRightEar]->doFilter(dR);
                // While a fade runs, the previous delays and filters get the same input as the new
                // ones. Afterwards they are no longer fed.
                if (e.crossfadeCounter[i] < e.crossfadeLength) {
                    const float pdL = e.previousItdDelay[i][kLeftEar]->doDelay(x);
                    const float pdR = e.previousItdDelay[i][kRightEar]->doDelay(x);
                    const float pL = e.previousHrirFilter[i][kLeftEar]->doFilter(pdL);
                    const float pR = e.previousHrirFilter[i][kRightEar]->doFilter(pdR);
                    left = crossfade(pL, left, e.crossfadeCounter[i], e.crossfadeLength);
                    right = crossfade(pR, right, e.crossfadeCounter[i], e.crossfadeLength);
                    // Advances once per frame and after both ears, so left and right are mixed at
                    // the same point of the fade.
                    ++e.crossfadeCounter[i];
                }
                const float g = e.settings.channelGain[i];
                sumL += left * g;
                sumR += right * g;
            }
            put(out, 0, f, m * sumL);
            put(out, rightBuffer, f, m * sumR);
            silenceFrom(out, 2, f);
        }
    }

    // Returns the sum for one loudspeaker without the master gain and without touching any state.
    // c is a loudspeaker number; the caller turns it into a host buffer through channelMap.
    float speakerMix(const float* const* in, int32_t f, int32_t c) const {
        const float n = static_cast<float>(e.numSpeakers);
        float acc = 0.0f;
        for (int32_t i = 0; i < e.settings.numSources; ++i) {
            if (!e.settings.sourceActive[i]) {
                continue;
            }
            const float x = sample(in, i, f);
            const float s = e.currentSpread[i];
            acc += (((1.0f - s) * x) * e.vbapGain[i][c] + ((x * s) * e.spreadGain[i][c]) / n) *
                   e.settings.channelGain[i];
        }
        return acc;
    }

    void renderLoudspeakers(const float* const* in, float* const* out, int32_t frames) {
        const float m = e.settings.masterGain;
        for (int32_t f = 0; f < frames; ++f) {
            motionStep();
            for (int32_t c = 0; c < e.numSpeakers; ++c) {
                put(out, e.channelMap[c], f, m * speakerMix(in, f, c));
            }
            // Runs after the loudspeakers are written, so channelMap must place them all in the
            // first numSpeakers buffers.
            silenceFrom(out, e.numSpeakers, f);
        }
    }

    void renderLoudspeakersWithLfe(const float* const* in, float* const* out, int32_t frames) {
        const float m = e.settings.masterGain;
        for (int32_t f = 0; f < frames; ++f) {
            motionStep();
            for (int32_t c = 0; c < e.numSpeakers; ++c) {
                const float acc = speakerMix(in, f, c);
                // Each loudspeaker has its own filter state, selected by c, and must pass through
                // the filter exactly once per frame.
                put(out, e.channelMap[c], f, m * crossoverFilter(e.highPassCoeffs, e.highPassState, c, acc));
            }
            // The low-frequency bus sums the input samples of the active sources before any
            // panning or spread, so its level does not depend on where they stand.
            float bus = 0.0f;
            for (int32_t i = 0; i < e.settings.numSources; ++i) {
                if (e.settings.sourceActive[i]) {
                    bus += sample(in, i, f);
                }
            }
            float y = crossoverFilter(e.lowPassCoeffs, e.lowPassState, bus);
            // While the blocker is off its state stays as it was, and it goes on from there when
            // switched on again.
            if (e.settings.dcBlocker != 0.0f) {
                y = dcBlock(e.dcBlockState, y);
            }
            // The map entry after the last loudspeaker belongs to the LFE. With five loudspeakers
            // that is entry 5, and the buffers from 6 on are silenced.
            put(out, e.channelMap[e.numSpeakers], f, (m * e.settings.lfeGain) * y);
            silenceFrom(out, e.numSpeakers + 1, f);
        }
    }
};

} // namespace orbivox::testing
