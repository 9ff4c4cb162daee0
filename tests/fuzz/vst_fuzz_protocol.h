// How the VST target reads its input: each call begins with one byte choosing the kind of call
// (some kinds are listed twice to weight them), then that call's arguments.
#pragma once

#include <cstdint>

#include "fuzz_table.h"
#include "vst_abi.h"

namespace orbivox::fuzz {

enum class VstCall : uint8_t {
    Dispatch,         // an opcode of kVstKnownOpcodes with the ptr it takes (or null)
    DispatchAnything, // any opcode, ptr null or a random buffer
    SetParameter,
    GetParameter,
    Process,
    Arrangement, // set, then get, the speaker arrangements
    Texts,       // name, display and label of one parameter
};

inline constexpr VstCall kVstCallOfByte[] = {
    VstCall::Dispatch,     VstCall::Dispatch,     VstCall::DispatchAnything, VstCall::SetParameter,
    VstCall::SetParameter, VstCall::GetParameter, VstCall::Process,          VstCall::Process,
    VstCall::Arrangement,  VstCall::Texts,
};
inline constexpr uint32_t kVstCallBytes = sizeof(kVstCallOfByte) / sizeof(kVstCallOfByte[0]);

inline constexpr uint8_t vstCallByte(VstCall call) {
    return positionIn(kVstCallOfByte, call);
}

inline constexpr VstInt32 kVstKnownOpcodes[] = {
    effOpen,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditClose,
    effEditIdle,
    effGetChunk,
    effSetChunk,
    effCanBeAutomated,
    effString2Parameter,
    effGetProgramNameIndexed,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effSetBypass,
    effGetEffectName,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effCanDo,
    effGetTailSize,
    effGetParameterProperties,
    effGetVstVersion,
    effStartProcess,
    effStopProcess,
    effSetProcessPrecision,
};
inline constexpr uint32_t kVstKnownOpcodeCount = sizeof(kVstKnownOpcodes) / sizeof(kVstKnownOpcodes[0]);

inline constexpr uint8_t vstOpcodeByte(VstInt32 opcode) {
    return positionIn(kVstKnownOpcodes, opcode);
}

// Frame counts of a process call are drawn from -3 .. 600 (sometimes any value).
inline constexpr int32_t kVstFramesLow = -3;
inline constexpr int32_t kVstFramesHigh = 600;
// Parameter indices from -2 .. 72, arrangement channel counts from -1 .. 10.
inline constexpr int32_t kVstIndexLow = -2;
inline constexpr int32_t kVstIndexHigh = 72;
inline constexpr int32_t kVstChannelsLow = -1;
inline constexpr int32_t kVstChannelsHigh = 10;

} // namespace orbivox::fuzz
