/*
 * One run copies the global settings into the engine, then moves the shared per-source parameters
 * one way only: from the engine's arrays to the parameters when the selection has changed,
 * otherwise from the parameters into the arrays. The previous-value fields it leaves behind decide
 * the direction and the solo and mute edges of the next run.
 */
#include "edit_slot.h"

namespace orbivox {

void runEditSlot(SpatialEngine& e, ParameterValues& v, SlotSink& sink) {
    auto put = [&](AuParameterId id, float value) {
        v[id] = value;
        sink.write(id, value);
        sink.announce(id);
    };

    e.selectedSource = sourceIndexFromValue(v[kParamSourceSelection], e.numSources);
    e.outputFormat = outputFormatFromValue(v[kParamOutputFormat]);
    if (static_cast<int32_t>(e.outputFormat) != e.prevOutputFormat) {
        e.loadLayout(e.outputFormat);
    }
    e.lfeCutoff = v[kParamLfeCutoff];
    e.dcBlocker = flagFromValue(v[kParamBlockDc]);
    e.lfeGain = v[kParamLfeGain];
    e.masterGain = v[kParamMasterGain];

    const int32_t s = e.selectedSource;
    // Going from source 0 to source 2, the slot still carries source 0's angle and gain; reading
    // it in now would overwrite source 2's own settings.
    if (s != e.prevSelectedSource) {
        // Slot out: the new source's settings go into the slot; nothing is read this run.
        e.soloFlag = false;
        sink.announce(kParamSolo);
        sink.announce(kParamSourceSelection);
        put(kParamSpreadAmount, e.targetSpread[s]);
        put(kParamSourceAngle, degreesFromRadians(e.sourceAngle[s]));
        put(kParamLfoRate, e.lfoRate[s]);
        put(kParamTempoSync, valueFromFlag(e.tempoSync[s]));
        put(kParamClockwiseSpin, valueFromFlag(e.clockwise[s]));
        put(kParamChannelGain, e.channelGain[s]);
        put(kParamSolo, valueFromFlag(e.soloFlag));
        put(kParamMute, valueFromFlag(e.sourceMute[s]));
        e.prevSelectedSource = s;
        return;
    }

    // Slot in.
    e.sourceAngle[s] = radiansFromDegrees(v[kParamSourceAngle]);
    e.targetSpread[s] = v[kParamSpreadAmount];
    e.channelGain[s] = v[kParamChannelGain];
    e.lfoRate[s] = v[kParamLfoRate];
    e.tempoSync[s] = flagFromValue(v[kParamTempoSync]);
    e.clockwise[s] = flagFromValue(v[kParamClockwiseSpin]);
    e.soloFlag = flagFromValue(v[kParamSolo]);
    e.sourceMute[s] = flagFromValue(v[kParamMute]);
    e.updateAngles();
    // Solo and mute exclude each other; when both arrive switched on, solo wins.
    if (e.soloFlag && e.soloFlag != e.prevSolo) {
        put(kParamMute, 0.0f);
        e.sourceMute[s] = false;
    }
    // A mute that gets this far was just switched on with no solo switched on in the same run, so
    // it ends a solo that was already active.
    if (e.sourceMute[s] && e.sourceMute[s] != e.prevMute[s]) {
        put(kParamSolo, 0.0f);
        e.soloFlag = false;
    }
    // Taken after the exclusion, so the next run compares against the settled pair.
    e.prevSolo = e.soloFlag;
    e.prevMute[s] = e.sourceMute[s];
}

} // namespace orbivox
