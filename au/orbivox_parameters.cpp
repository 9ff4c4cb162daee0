/*
 * Makes one constant CF string from the name in each row of kParameterTable and finds the string
 * for a parameter identifier. The text comes straight from the table, so renaming a row needs no
 * change here, while a new row needs its own string and an entry in the lookup.
 */
#include "orbivox_parameters.h"

namespace orbivox {

const CFStringRef sourceGainName = CFSTR(kParameterTable[kParamChannelGain].name);
const CFStringRef inSrcName = CFSTR(kParameterTable[kParamSourceSelection].name);
const CFStringRef muteName = CFSTR(kParameterTable[kParamMute].name);
const CFStringRef soloName = CFSTR(kParameterTable[kParamSolo].name);
const CFStringRef sourceAnglesName = CFSTR(kParameterTable[kParamSourceAngle].name);
const CFStringRef spreadAmountName = CFSTR(kParameterTable[kParamSpreadAmount].name);
const CFStringRef rateName = CFSTR(kParameterTable[kParamLfoRate].name);
const CFStringRef syncName = CFSTR(kParameterTable[kParamTempoSync].name);
const CFStringRef ccwName = CFSTR(kParameterTable[kParamClockwiseSpin].name);
const CFStringRef masterGainName = CFSTR(kParameterTable[kParamMasterGain].name);
const CFStringRef filterCutoffName = CFSTR(kParameterTable[kParamLfeCutoff].name);
const CFStringRef LFEGainName = CFSTR(kParameterTable[kParamLfeGain].name);
const CFStringRef DCBlockerName = CFSTR(kParameterTable[kParamBlockDc].name);
const CFStringRef outputModeName = CFSTR(kParameterTable[kParamOutputFormat].name);
const CFStringRef nonParamName = CFSTR(kParameterTable[kParamNonParam].name);

CFStringRef parameterName(AuParameterId id) {
    // Indexed by identifier, so the order must stay that of AuParameterId: kParamLfoRate is 6 and
    // finds rateName. An entry left out would be a null pointer that the lookup dereferences.
    static const CFStringRef* const names[kNumParameters] = {
        &sourceGainName,   &inSrcName,   &muteName,      &soloName,       &sourceAnglesName,
        &spreadAmountName, &rateName,    &syncName,      &ccwName,        &masterGainName,
        &filterCutoffName, &LFEGainName, &DCBlockerName, &outputModeName, &nonParamName,
    };
    // The identifier is unsigned, so this one comparison bounds the index; 15 already gives null.
    return id < kNumParameters ? *names[id] : nullptr;
}

} // namespace orbivox
