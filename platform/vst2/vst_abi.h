// The VST 2.x binary interface of Linux hosts: the host record, the entry and callback shapes, the
// records that cross the interface and the opcode numbers. Sizes and offsets are pinned below for
// x86_64 and i386.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Fixes the memory layout and the numbers that a host and the plug-in, built separately, must
// agree on. The host calls through the function pointers in AEffect, passing the record itself as
// first argument, and the plug-in calls back through audioMasterCallback in the same shape. An
// opcode decides what index, value, ptr and opt mean, so pointers may travel in value as well as
// in ptr. Reordering a member or renumbering a constant breaks every host, and the assertions at
// the end catch only layout changes.
struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

constexpr VstInt32 kEffectMagic = 0x56737450; // 'VstP'

// Packs a four-character code, first character in the highest byte.
constexpr VstInt32 vstFourCharCode(const char (&code)[5]) {
    // The array parameter of 5 accepts a literal of four characters plus its terminator. Going
    // through unsigned char stops a character above 127 from sign-extending over its neighbours,
    // and shifting as uint32_t keeps the top byte out of signed overflow. "VstP" gives 0x56, 0x73,
    // 0x74, 0x50, which is kEffectMagic.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

// The plug-in's host record.
struct AEffect {
    // On x86_64 four bytes of padding follow, so the dispatcher pointer sits at 8; on i386 it sits
    // at 4.
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // An OR of VstAEffectFlags. AudioEffect changes single bits through setFlag, so the others
    // keep their state.
    VstInt32 flags;
    // Pointer-sized, not 32-bit: the two reserved slots take 16 bytes on x86_64 and 8 on i386,
    // which moves everything after them.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // The latency of the effect in samples, which a host can use to line up its tracks.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // By VST convention this leads from the C record back to the C++ effect object, since the
    // host's calls bring only the record.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to its full size: 136 + 56 = 192 bytes on x86_64 and 88 + 56 = 144 on i386.
    // A new field would have to be taken out of this space.
    char future[56];
};

// Each value is one bit and the gaps must stay. An effect with an editor, replacing processing and
// program chunks shows 1 + 16 + 32 = 49.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in requests (the dispatcher).
enum AEffectOpcodes : VstInt32 {
    // These numbers arrive from the host, so the gaps must stay. AudioEffectX::dispatcher answers
    // some of them and passes the others to the base class.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    // Both value and ptr hold the address of a pointer to fill, unlike effSetSpeakerArrangement,
    // where they point to the arrangements themselves.
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Plug-in to host requests (the callback).
enum AudioMasterOpcodes : VstInt32 {
    audioMasterAutomate = 0,
    // createPlugin sends this with a null effect, before any record exists, and gives up if the
    // answer is 0.
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    // value carries the wanted kVst...Valid flags, and the answer is a VstTimeInfo address.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Buffer sizes, terminator included.
enum VstStringLimits : VstInt32 {
    // vst_strncpy copies at most size - 1 characters, so a limit of 24 leaves room for 23.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxEffectNameLen = 32,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    // Parameter names, labels and display texts longer than the nominal 8 that hosts accept.
    kVstExtMaxParamStrLen = 24,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategSpacializer = 5,
};

// Eight doubles come first and six 32-bit integers after them, 64 + 24 = 88 bytes, so neither
// platform adds padding. Read a field that has a Valid flag only when that bit is set in flags.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes. At a steady 120 beats per minute and 44100 Hz, sample 44100 is one
    // second in and lies at 2.0.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// The Valid bits serve twice: ORed as the filter of getTimeInfo, and in VstTimeInfo::flags as the
// host's answer. Asking for tempo and time signature is 1024 + 8192 = 9216. The two transport bits
// report state and vouch for no field.
enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    // One bit covers both cycleStartPos and cycleEndPos, as kVstTimeSigValid does for the
    // numerator and denominator.
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// 16 bytes of floats, 64 of name, 4 of type and 28 spare make the 112-byte step between speakers
// in an arrangement.
struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

// Declared with 8 speakers; hosts allocate 8 + 112 x numChannels bytes.
struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;
    // The real length is numChannels, not 8. A mono record from a host may be just 8 + 112 = 120
    // bytes, so copying sizeof(VstSpeakerArrangement), 904 bytes, would read past its end.
    VstSpeakerProperties speakers[8];
};

// Values of VstSpeakerArrangement::type, which must stay signed because two of them are negative.
enum VstSpeakerArrangementType : VstInt32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArr71Music = 23,
};

// The effect writes straight into the host's record, without the scratch buffer used for plain
// strings, so it must itself keep label to 63 characters and shortLabel to 7, plus terminators.
struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

// Filled in place like VstPinProperties. The four 16-bit fields take 8 bytes together, which puts
// categoryLabel at 112 without padding.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[24];
    char future[16];
};

// Editor rectangle: width = right - left, height = bottom - top.
struct ERect {
    // The order is top, left, bottom, right, so a brace list of 0, 0, 300, 400 is 400 wide and 300
    // high.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// The layouts of the fact sheet.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
// allocateArrangement and matchArrangement compute their sizes from this step and from the
// speakers offset of 8.
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(sizeof(VstSpeakerArrangement) == 904);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, right) == 6);
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// Pointers are 8-byte aligned here, which adds gaps after magic and after flags (56 + 4, rounded
// up to 64).
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
#else
// All members before future are 4 bytes wide here, so the offsets run on without gaps.
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, future) == 88);
#endif
