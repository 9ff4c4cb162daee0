// Audio Unit data types, selectors, properties, scopes, units, flags and statuses, with the
// numbers of the Audio Unit standard.
#pragma once

#include <cstddef>

#include "component_manager.h"
#include "core_foundation.h"

// A unit is simply a component instance, so the handle goes to the component dispatch without
// conversion.
typedef ComponentInstance AudioUnit;
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;

// In this kit a buffer holds one channel, and mDataByteSize counts bytes: 512 float frames make
// 2048.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// Variable length: mNumberBuffers entries follow (allocate with AudioBufferListBytes).
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};
// Using offsetof keeps the padding before the pointer-aligned array. With 8-byte pointers, two
// buffers take 8 + 2 * 16 = 40 bytes. Zero buffers still reserve one entry, so the memory covers
// the whole declared struct.
constexpr size_t AudioBufferListBytes(UInt32 buffers) {
    return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers ? buffers : 1);
}

// For non-interleaved data the byte fields describe a single channel, so stereo float has 4 bytes
// per frame, not 8.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

constexpr UInt32 kAudioFormatLinearPCM = FourCharCode("lpcm");
enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    // The value is 1 + 8 + 32 = 41. IsCanonicalNonInterleaved compares for equality, so one
    // additional flag bit makes a format fail.
    kAudioFormatFlagsCanonicalNonInterleaved =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
};

// Only the fields whose bits are set in mFlags hold meaningful values; test
// kAudioTimeStampSampleTimeValid before using mSampleTime.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    UInt32 mFlags;
    UInt32 mReserved;
};
enum : UInt32 { kAudioTimeStampSampleTimeValid = 1u << 0 };

enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    // Marks the buffers as silent. A source sets it through the flags pointer, so it travels from
    // the input up to the effect that pulled.
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// inBusNumber is the input element being filled. The callback may write to the buffers it is given
// or replace their pointers, but the list must still have the expected mono buffers, each long
// enough for inNumberFrames, or PullInput fails.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);
// A null inputProc means that no callback is set, which is how AUInputElement::IsActive reads it.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// A null sourceAudioUnit means no connection. PullInput asks the source for sourceOutputNumber;
// destInputNumber names the input element on the receiving side.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// Signed because negative counts act as wildcards: -1 on both sides accepts any count as long as
// input and output match.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
struct HostCallbackInfo {
    void* hostUserData;
    // A host may leave this null, so test it before calling.
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    void* musicalTimeLocationProc; // not called by this kit
    void* transportStateProc;      // not called by this kit
};

typedef UInt32 AudioUnitParameterUnit;
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_Degrees = 15,
};

enum : UInt32 {
    // Whoever receives the parameter info must release cfNameString when this bit is set.
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    // clumpID has meaning only with this bit.
    kAudioUnitParameterFlag_HasClump = 1u << 20,
    kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
    kAudioUnitParameterFlag_CanRamp = 1u << 25,
    // cfNameString may be read only when this bit is set; otherwise the name is in the char array.
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28,
    kAudioUnitParameterFlag_IsElementMeta = 1u << 29,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

struct AudioUnitParameterInfo {
    // Holds at most 51 characters and the terminating zero.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    UInt32 flags;
};

// Names one parameter of one unit (what listeners are told).
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

typedef UInt32 AUParameterEventType;
enum : AUParameterEventType { kParameterEvent_Immediate = 1, kParameterEvent_Ramped = 2 };

// eventType decides which union member is valid: immediate for kParameterEvent_Immediate, ramp for
// kParameterEvent_Ramped. Reading the other one yields unrelated bits.
struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union {
        struct {
            // Signed because a ramp may have begun in an earlier slice: offset -128 with a
            // duration of 512 leaves 384 frames from the start of this slice.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    // The default size of AllocateBuffer comes from this limit, so longer slices do not fit the
    // reserved memory.
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_GetUIComponentList = 18,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_HostCallbacks = 27,
};

// Component selectors of an Audio Unit.
enum : SInt16 {
    // These are positive, while the generic component selectors are negative, so both share one
    // dispatch. ComponentEntryDispatch lists them for its can-do answer, with 3 to 7 as one range;
    // a new selector has to be added there too.
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitRenderSelect = 14,
    kAudioUnitScheduleParametersSelect = 17,
};

// Element lookups and parameter access throw these as OSStatus values, so a caller has to catch
// that type to return them as a status.
enum : OSStatus {
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_InvalidParameterValue = -66743,
};

constexpr OSType kAudioUnitType_Effect = FourCharCode("aufx");
constexpr OSType kAudioUnitCarbonViewComponentType = FourCharCode("auvw");

// Keys of the class-info dictionary (Audio Unit preset files).
#define kAUPresetVersionKey "version"
// Type, subtype and manufacturer together identify the unit a preset belongs to.
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
// Holds the parameter bytes, in the layout written by AUElement::SaveState.
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
