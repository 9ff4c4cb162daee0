// Placeholder until the effect's parameter IDs are merged.
#pragma once
#include <cstdint>
namespace orbivox {
// Numbers fourteen parameters from 0 to 13 as 32-bit values; kParamNonParam, 14, comes after them
// and so equals their count.
enum AuParameterId : uint32_t {
    kParamChannelGain = 0,
    kParamSourceSelection = 1,
    kParamMute = 2,
    kParamSolo = 3,
    kParamSourceAngle = 4,
    kParamSpreadAmount = 5,
    kParamLfoRate = 6,
    kParamTempoSync = 7,
    kParamClockwiseSpin = 8,
    kParamMasterGain = 9,
    kParamLfeCutoff = 10,
    kParamLfeGain = 11,
    kParamBlockDc = 12,
    kParamOutputFormat = 13,
    kParamNonParam = 14,
};
}
