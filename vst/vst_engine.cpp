/*
 * Applies queued changes to the renderer's settings and turns up to eight source signals into
 * output blocks. apply() updates the settings, and carryOut() recomputes the gains, coefficients
 * or layout that the returned effect bits name. render() runs once per block: it refreshes the
 * per-block values and the layout, picks the inputs and hands over to a render loop for the
 * format. The loops call motionStep() once per frame, so angles and spreads glide while the block
 * is mixed. doVBAP() and doSpreading() derive their gain tables from the loaded layout, so
 * applyOutputFormat() has to come before them.
 */
#include "vst_engine.h"

#include <cmath>

#include "crossover_filter.h"
#include "impulse_response_switch.h"
#include "panning_laws.h"
#include "vst_format_table.h"

namespace orbivox {

namespace {

// The VST build's fold into [0, 2 pi): comparisons and steps in single precision.
float foldAngleSingle(float theta) {
    // Works in whole turns, so -0.05 becomes about 6.233, and an angle already in range comes back
    // unchanged. Each pass removes one turn, so the input should be finite and near the range.
    while (theta >= kVstTwoPi) {
        theta -= kVstTwoPi;
    }
    while (theta < 0.0f) {
        theta += kVstTwoPi;
    }
    return theta;
}

// The null check sits here so that the render loops can write by buffer number without testing
// pointers themselves.
inline void put(float* const* out, int32_t buffer, int32_t f, float value) {
    if (out[buffer] != nullptr) {
        out[buffer][f] = value;
    }
}

// Runs up to buffer 7 whatever the channel count, so the pointer array needs eight entries, with
// null for absent buffers. With first = 6, buffers 6 and 7 are zeroed for frame f.
inline void silenceFrom(float* const* out, int32_t first, int32_t f) {
    for (int32_t b = first; b < 8; ++b) {
        put(out, b, f, 0.0f);
    }
}

// render() leaves the pointer null for slots shut out by solo; reading zero lets the filters of
// such slots keep running.
inline float sample(const float* const* in, int32_t slot, int32_t f) {
    return in[slot] != nullptr ? in[slot][f] : 0.0f;
}

} // namespace

VstEngine::VstEngine() : hrirTable(new float[kHrirTableSize]), itdTable(new int32_t[kItdTableSize]) {
    fillIrData(hrirTable.get());
    fillDelayData(itdTable.get());
    for (int32_t i = 0; i < kVstNumSlots; ++i) {
        for (int ear = 0; ear < 2; ++ear) {
            // Each slot owns four delays and four filters: entries 0 and 1 serve the current
            // impulse response per ear, 2 and 3 the previous one. The raw pointers set below only
            // refer to them, and ownership stays in the two arrays.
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
        // One past the fade length, 16 + 1 = 17, so the counter starts beyond the end of a fade.
        crossfadeCounter[i] = crossfadeLength + 1;
    }
    vstLayoutRow(0); // builds the table before any block renders
    calcCoefs(80.0f);
    // numSpeakers is still 0 here, so the gain passes in this constructor find no loudspeaker and
    // leave the tables at zero.
    doVBAP();
    doSpreading();
    zeroOffsetAngles();
    updateAngles();
    doVBAP();
    doSpreading();
}

VstEngine::~VstEngine() = default;

void VstEngine::apply(const VstEvent& event) {
    switch (event.type) {
    case VstEvent::kParameter:
        // applyParameter() changes only the settings; the bits it returns must be carried out at
        // once, or the derived gains and coefficients would lag behind.
        carryOut(applyParameter(settings, event.index, event.value));
        break;
    case VstEvent::kArrangement:
        settings.arrangementSet = true;
        settings.numInputChannels = event.index;
        settings.numSources = event.index;
        settings.numOutputChannels = event.outputs;
        break;
    case VstEvent::kArrangementRefused:
        // A refused arrangement leaves the counts alone, but the flag still stops render() from
        // deriving the source count from the layout.
        settings.arrangementSet = true;
        break;
    case VstEvent::kSampleRate:
        // The rate must be stored first, because calcCoefs() divides by it. The LFO increments
        // follow at the next render(), which recomputes them per block.
        sampleRate = event.value;
        calcCoefs(settings.lfeCutoff);
        break;
    case VstEvent::kResume:
        // Only the LFO offsets restart. The effective angles stay where they are and glide back to
        // the set angles through updateAngles().
        zeroOffsetAngles();
        break;
    }
}

// Several bits may be set at once, and each is tested on its own. The layout comes last and
// repeats the gain passes, because gains computed before it would belong to the old loudspeaker
// angles.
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
                // selectIR() takes degrees, while the engine keeps radians: an effective angle of
                // pi / 2 is passed as 90.
                selectIR(180.0f * effectiveAngle[k] / kVstPi, k);
            }
        }
    }
    if (effects & kEffectLayout) {
        applyOutputFormat();
        doVBAP();
        doSpreading();
    }
}

// Clearing the whole table first removes the gains of the pair a source has just left and those of
// muted slots. Then each active source feeds just the two neighbouring loudspeakers around its
// angle, which requires ascending speaker angles.
void VstEngine::doVBAP() {
    for (auto& row : vbapGain) {
        for (float& g : row) {
            g = 0.0f;
        }
    }
    const int32_t n = numSpeakers;
    const float* s = speakerAngle;
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float theta = foldAngleSingle(effectiveAngle[j]);
        for (int32_t k = 0; k < n; ++k) {
            if (k < n - 1) {
                // The lower bound is inclusive and the upper one exclusive, so a source exactly on
                // a loudspeaker matches one pair only. With speakers at 45, 135, 225 and 315
                // degrees, a source at 100 degrees uses speakers 0 and 1.
                if (s[k] <= theta && theta < s[k + 1]) {
                    calcVBAPGains(theta, s[k], s[k + 1], settings.masterGain, &vbapGain[j][k],
                                  &vbapGain[j][k + 1]);
                    break;
                }
            } else if (theta >= s[n - 1] || theta < s[0]) {
                // The gap across zero lies between the last and the first loudspeaker. In the same
                // example both 350 and 20 degrees end up here.
                calcVBAPGains(theta, s[n - 1], s[0], settings.masterGain, &vbapGain[j][n - 1],
                              &vbapGain[j][0]);
            }
        }
    }
}

// The gain falls from 1 at the source's own direction to a floor set by the spread, and stays
// between 0.5 and 1 for any spread above zero. For a loudspeaker opposite the source (d = pi, base
// 0.9), a spread of 0.5 gives e = 1.5^-1 = 0.667 and a gain of about 0.534; a spread of 1 gives e
// = 1.5^9 = 38.4 and about 0.991, nearly even all round.
float VstEngine::calcSpreadGain(float d, float spread) const {
    if (spread == 0.0f) {
        return 0.0f;
    }
    const float exponentBase = 1.0f - (20.0f * spread - 10.0f);
    const float e = static_cast<float>(std::pow(1.5, -static_cast<double>(exponentBase)));
    const float base = static_cast<float>(0.9 * static_cast<double>(d) / static_cast<double>(kVstPi));
    const double p = std::pow(static_cast<double>(base), static_cast<double>(e));
    return static_cast<float>(1.0 - 0.5 * p);
}

void VstEngine::doSpreading() {
    const float n = static_cast<float>(numSpeakers);
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float theta = foldAngleSingle(effectiveAngle[j]);
        for (int32_t k = 0; k < numSpeakers; ++k) {
            float d = std::fabs(speakerAngle[k] - theta);
            // Takes the shorter way round: a speaker at 5.5 and a source at 0.2 are 5.3 apart one
            // way, but only about 0.98 across zero.
            if (d > kVstPi) {
                d = std::fabs(kVstTwoPi - d);
            }
            // The master gain is multiplied in here, so a later change of it reaches this table at
            // the next pass. Entries of muted slots keep old values, which the mixing code does
            // not read.
            spreadGain[j][k] = (calcSpreadGain(d, currentSpread[j]) * settings.masterGain) / n;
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
        // The limits are 30 and 330 degrees. In front, the left gain climbs from 0 at -30 degrees
        // through 0.5 at 0 to 1 at +30; behind, it falls from 1 at 30 degrees through 0.5 at 180
        // to 0 at 330. The two lines meet at the limits, and left and right add up to 1.
        if (theta <= 0.5235988f || theta >= 5.759586811065674f) {
            const float a = theta <= 0.5235988f ? theta : theta - kVstTwoPi;
            left = static_cast<float>(0.5 + 0.95492965855 * static_cast<double>(a));
            right = 1.0f - left;
        } else {
            left = 1.1f - 0.19098593f * theta;
            right = 0.19098593f * theta - 0.1f;
        }
        // Averaging with the previous value halves the remaining gap at each call, which softens
        // jumps between blocks. The glide therefore depends on the number of blocks, not on their
        // length.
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
        // Radians per frame: a rate of 1 at 44100 frames per second gives about 0.000142. With
        // tempo sync the rate counts turns per beat, so 120 beats per minute doubles the
        // increment.
        const float increment = ((settings.lfoRate[j] + settings.lfoRate[j]) * kVstPi) / sampleRate;
        lfoIncrement[j] = settings.tempoSync[j] ? increment * beatsPerSecond : increment;
    }
}

void VstEngine::incOffsetAngles() {
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        float offset = lfoOffset[j];
        // Clockwise motion lowers the angle. Both directions keep the offset within one turn, so
        // it does not grow and lose precision over a long run.
        if (settings.clockwise[j]) {
            offset -= lfoIncrement[j];
            while (offset < 0.0f) {
                offset += kVstTwoPi;
            }
        } else {
            offset += lfoIncrement[j];
            while (offset >= kVstTwoPi) {
                offset -= kVstTwoPi;
            }
        }
        // A zero increment, from a zero rate or a zero tempo on a synced slot, drops the offset,
        // so the source glides back to its set angle instead of stopping where it was.
        lfoOffset[j] = lfoIncrement[j] == 0.0f ? 0.0f : offset;
    }
}

void VstEngine::zeroOffsetAngles() {
    for (float& offset : lfoOffset) {
        offset = 0.0f;
    }
}

// Moves each active source at most 0.05 radians towards its set angle plus LFO offset. A half turn
// thus takes about 63 steps, at one step per 101 frames. Spread is slewed by the same amount per
// step.
void VstEngine::updateAngles() {
    constexpr double kTwoPiDivisor = static_cast<double>(kVstTwoPi);
    for (int32_t j = 0; j < kVstNumSlots; ++j) {
        if (!settings.sourceActive[j]) {
            continue;
        }
        const float sum = settings.sourceAngle[j] + lfoOffset[j];
        const float target = static_cast<float>(std::fmod(static_cast<double>(sum), kTwoPiDivisor));
        const float cur =
            static_cast<float>(std::fmod(static_cast<double>(effectiveAngle[j]), kTwoPiDivisor));
        effectiveAngle[j] = cur;
        if (target != cur) {
            const float d = target - cur;
            float moved;
            // A difference of half a turn or more means the other way round is shorter. From 0.1
            // to 6.0 the difference is 5.9, so the angle steps down to 0.05 and later through
            // zero. Within 0.05 it lands on the target, so it cannot oscillate around it.
            if (d >= kVstPi || (d < -0.05f && d > -kVstPi)) {
                moved = cur - 0.05f;
            } else if (d <= -kVstPi || (d > 0.05f && d < kVstPi)) {
                moved = cur + 0.05f;
            } else {
                moved = target;
            }
            effectiveAngle[j] = foldAngleSingle(moved);
            // Binaural output needs a new impulse response for this slot; the other formats need
            // their gain tables rebuilt from the new angle.
            if (settings.outputFormat == kOutputFormatBinaural) {
                selectIR(effectiveAngle[j] * 180.0f / kVstPi, j);
            } else {
                doVBAP();
                doSpreading();
            }
        }
        if (settings.targetSpread[j] != currentSpread[j]) {
            const float ds = settings.targetSpread[j] - currentSpread[j];
            if (ds > 0.05f) {
                currentSpread[j] += 0.05f;
            } else if (ds < -0.05f) {
                currentSpread[j] -= 0.05f;
            } else {
                currentSpread[j] = settings.targetSpread[j];
            }
            doSpreading();
        }
    }
}

void VstEngine::calcCoefs(float cutoff) {
    // The host's sample rate; the normalised frequency and pi - w are formed in single precision.
    const float w = kVstTwoPi * cutoff / sampleRate;
    // The cutoff becomes an angle per frame: 80 at a rate of 44100 gives w of about 0.0114. Only
    // coefficients change here; the filter states run on.
    crossoverCoeffs(w, std::cos(static_cast<double>(kVstPi - w)), lowPassCoeffs, highPassCoeffs);
}

void VstEngine::applyOutputFormat() {
    const VstLayoutRow& row = vstLayoutRow(settings.outputFormat);
    formatDisplayName = row.displayName;
    numSpeakers = row.numSpeakers;
    hasLfe = row.hasLfe;
    // An LFE layout has one more entry than it has loudspeakers: with five loudspeakers, six
    // entries are copied, and channelMap[5] is the LFE buffer. The gain tables are not touched, so
    // a format change must also rerun the gain passes, as carryOut() does.
    const int32_t written = row.hasLfe ? row.numSpeakers + 1 : row.numSpeakers;
    for (int32_t k = 0; k < written; ++k) {
        speakerAngle[k] = row.speakerAngle[k];
        channelMap[k] = row.channelMap[k];
    }
}

void VstEngine::selectIR(float angle, int32_t slot) {
    const BinauralVoice voice{hrirFilter[slot],       previousHrirFilter[slot], itdDelay[slot],
                              previousItdDelay[slot], currentIr[slot],          crossfadeCounter[slot]};
    selectImpulseResponse(voice, BinauralTables{hrirTable.get(), itdTable.get()}, angle);
}

// Muted slots do not count, since calcLfoInc() skips them. When the result is false, the tempo
// passed to render() has no influence on the motion.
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
    // The counter runs from 0 to 100 and keeps its value between blocks, so the slewing rhythm
    // does not depend on the block size.
    if (angleUpdateCounter > kVstSlewFrames - 1) {
        updateAngles();
        angleUpdateCounter = 0;
    } else {
        ++angleUpdateCounter;
    }
}

void VstEngine::render(const float* const* inputs, float* const* outputs, int32_t frames, float hostTempo) {
    // Until an arrangement was set or refused, as many sources are mixed as the layout loaded so
    // far has loudspeakers.
    if (!settings.arrangementSet) {
        settings.numSources = numSpeakers;
    }
    calcLfoInc(hostTempo);
    calcMixdown();
    applyOutputFormat();
    // The per-block steps above have run by now, so even a call without frames refreshes the
    // increments, mixdown gains and layout.
    if (outputs == nullptr || frames <= 0) {
        return;
    }
    // Input selection: solo shuts every other slot out (it reads silence).
    const float* in[kVstNumSlots] = {};
    // The clamped count is written back because the mixing loops use it as their bound on arrays
    // with one entry per slot.
    const int32_t sources = settings.numSources < 0 ? 0 : (settings.numSources > 8 ? 8 : settings.numSources);
    settings.numSources = sources;
    for (int32_t i = 0; i < sources; ++i) {
        const bool shutOut = settings.soloFlag && i != settings.selectedSource;
        in[i] = shutOut || inputs == nullptr ? nullptr : inputs[i];
    }
    switch (settings.outputFormat) {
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
        if (settings.outputFormat > 1 && settings.outputFormat < static_cast<int32_t>(kNumOutputFormats)) {
            renderLoudspeakers(in, outputs, frames);
        } else {
            // No format to render: every output still gets a defined block.
            for (int32_t f = 0; f < frames; ++f) {
                silenceFrom(outputs, 0, f);
            }
        }
        break;
    }
}

void VstEngine::renderMixdown(const float* const* in, float* const* out, int32_t frames) {
    const float n = static_cast<float>(numSpeakers);
    const float m = settings.masterGain;
    // The layout's last loudspeaker is the right channel; its buffer comes from the map, while
    // left goes to buffer 0.
    const int32_t rightBuffer = channelMap[numSpeakers - 1];
    for (int32_t f = 0; f < frames; ++f) {
        motionStep();
        float left = 0.0f;
        float right = 0.0f;
        for (int32_t i = 0; i < settings.numSources; ++i) {
            if (!settings.sourceActive[i]) {
                continue;
            }
            const float x = sample(in, i, f);
            const float s = currentSpread[i];
            const float g = settings.channelGain[i];
            // Spread blends two signals: at 0 only the panned one is heard, at 1 only the spread
            // one.
            left += ((x * mixdownGain[i][0]) * (1.0f - s) + ((x * spreadGain[i][0]) * s) / n) * g;
            right += ((x * mixdownGain[i][1]) * (1.0f - s) + ((x * spreadGain[i][1]) * s) / n) * g;
        }
        put(out, 0, f, m * left);
        put(out, rightBuffer, f, m * right);
        silenceFrom(out, 2, f);
    }
}

void VstEngine::renderBinaural(const float* const* in, float* const* out, int32_t frames) {
    const float m = settings.masterGain;
    const int32_t rightBuffer = channelMap[numSpeakers - 1];
    for (int32_t f = 0; f < frames; ++f) {
        motionStep();
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int32_t i = 0; i < settings.numSources; ++i) {
            if (!settings.sourceActive[i]) {
                continue;
            }
            const BinauralVoice voice{hrirFilter[i],       previousHrirFilter[i], itdDelay[i],
                                      previousItdDelay[i], currentIr[i],          crossfadeCounter[i]};
            float left = 0.0f;
            float right = 0.0f;
            // A slot shut out by solo still passes through here with silence, so its delays and
            // filters run empty. A muted slot is skipped above, and its state stands still. Spread
            // has no effect in this format.
            renderBinauralSample(voice, crossfadeLength, sample(in, i, f), left, right);
            const float g = settings.channelGain[i];
            sumL += left * g;
            sumR += right * g;
        }
        put(out, 0, f, m * sumL);
        put(out, rightBuffer, f, m * sumR);
        silenceFrom(out, 2, f);
    }
}

// Mixes one frame for loudspeaker c, counted in layout order and not by output buffer; the callers
// translate it through channelMap. It changes no state.
float VstEngine::speakerMix(const float* const* in, int32_t f, int32_t c) const {
    const float n = static_cast<float>(numSpeakers);
    float acc = 0.0f;
    for (int32_t i = 0; i < settings.numSources; ++i) {
        if (!settings.sourceActive[i]) {
            continue;
        }
        const float x = sample(in, i, f);
        const float s = currentSpread[i];
        acc +=
            (((1.0f - s) * x) * vbapGain[i][c] + ((x * s) * spreadGain[i][c]) / n) * settings.channelGain[i];
    }
    return acc;
}

void VstEngine::renderLoudspeakers(const float* const* in, float* const* out, int32_t frames) {
    const float m = settings.masterGain;
    for (int32_t f = 0; f < frames; ++f) {
        motionStep();
        for (int32_t c = 0; c < numSpeakers; ++c) {
            put(out, channelMap[c], f, m * speakerMix(in, f, c));
        }
        silenceFrom(out, numSpeakers, f);
    }
}

void VstEngine::renderLoudspeakersWithLfe(const float* const* in, float* const* out, int32_t frames) {
    const float m = settings.masterGain;
    for (int32_t f = 0; f < frames; ++f) {
        motionStep();
        for (int32_t c = 0; c < numSpeakers; ++c) {
            const float acc = speakerMix(in, f, c);
            // Each loudspeaker has its own high-pass state, selected by c, so the filter must run
            // exactly once per loudspeaker and frame.
            put(out, channelMap[c], f, m * crossoverFilter(highPassCoeffs, highPassState, c, acc));
        }
        float bus = 0.0f;
        for (int32_t i = 0; i < settings.numSources; ++i) {
            if (settings.sourceActive[i]) {
                // The LFE bus sums the active sources directly: channel gain, panning and spread
                // do not enter, but solo does, through the null inputs.
                bus += sample(in, i, f);
            }
        }
        float y = crossoverFilter(lowPassCoeffs, lowPassState, bus);
        if (settings.dcBlocker != 0.0f) {
            y = dcBlock(dcBlockState, y);
        }
        put(out, channelMap[numSpeakers], f, (m * settings.lfeGain) * y);
        // Loudspeakers and LFE together fill numSpeakers + 1 buffers, so silence starts after
        // them.
        silenceFrom(out, numSpeakers + 1, f);
    }
}

} // namespace orbivox
