/*
 * Turns component selector calls into work on a unit made of global, input and output elements.
 * Property calls pass one checking step that also yields size and writability, and only then read
 * or write. Initialising builds the buffers and opens a gate for rendering; cleanup closes the
 * gate and waits for the render flag to clear. Control calls share a mutex, while rendering and
 * event scheduling exclude each other through that flag without waiting. Scheduled events stay
 * queued until the next accepted render, where they cut the block into slices. The elements must
 * be created before any of this can use them.
 */
#include "au_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
// Upper bound for the slice size a host may set. At this limit one channel of floats takes 4 MiB,
// far from overflowing a 32-bit byte count.
constexpr UInt32 kMaxFramesLimit = 1u << 20;

// These properties may be read into a buffer that is too short, and then yield the whole entries
// that fit. A short buffer for any other property is an error.
bool isListProperty(AudioUnitPropertyID id) {
    return id == kAudioUnitProperty_ParameterList || id == kAudioUnitProperty_SupportedNumChannels ||
           id == kAudioUnitProperty_GetUIComponentList;
}
// The default branch stands for the UI component list, so this may only be asked about ids that
// isListProperty accepts.
UInt32 listEntrySize(AudioUnitPropertyID id) {
    switch (id) {
    case kAudioUnitProperty_ParameterList:
        return sizeof(AudioUnitParameterID);
    case kAudioUnitProperty_SupportedNumChannels:
        return sizeof(AUChannelInfo);
    default:
        return sizeof(ComponentDescription);
    }
}

void setNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, CFSTR(key), n);
    // The dictionary retains the number, so the reference from the create call is given up here.
    CFRelease(n);
}

// A missing key, a value of another type or a number that does not convert exactly gives false.
// Both sides are sign-extended from 32 bits, so a four-byte code with its top bit set still
// compares equal.
bool numberIs(CFDictionaryRef dict, const char* key, SInt64 expected) {
    auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR(key)));
    SInt64 v = 0;
    return n && CFGetTypeID(n) == CFNumberGetTypeID() && CFNumberGetValue(n, kCFNumberSInt64Type, &v) &&
           v == expected;
}

// Counterpart of the byte loop in SaveState: the bytes 0, 0, 0, 2 give 2 on any processor.
UInt32 readBigEndian(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}
} // namespace

AUBase::AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements)
    : ComponentBase(instance), mInitialInputs(numInputElements), mInitialOutputs(numOutputElements) {
    // ScheduleParameter never lets the queue grow past this capacity, so its pushes do not
    // allocate while it holds the render flag.
    mScheduledEvents.reserve(kMaxScheduledEvents);
    // An event adds at most two offsets, the start and end of a ramp, and the block start adds one
    // more. Slicing therefore stays within this reserve and allocates nothing during a render.
    mSliceOffsets.reserve(2 * kMaxScheduledEvents + 2);
}

AUBase::~AUBase() = default;

// Cleanup runs here because ~AUBase does none, and by then the members of a derived class would
// already be destroyed.
void AUBase::PreDestructor() {
    DoCleanup();
}

// Makes the elements once, from the counts noted in the constructor; the flag keeps a later call
// from initialising the scopes again. It is set last, so a throw on the way leaves it false.
void AUBase::CreateElements() {
    if (mElementsCreated) {
        return;
    }
    mGlobalScope.Initialize(this, kAudioUnitScope_Global, 1);
    mInputScope.Initialize(this, kAudioUnitScope_Input, mInitialInputs);
    mOutputScope.Initialize(this, kAudioUnitScope_Output, mInitialOutputs);
    mElementsCreated = true;
}

// The type made for each scope is what the casts elsewhere rely on: GetInput treats input elements
// as AUInputElement, and global elements have no stream format or buffer.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement) {
    switch (scope) {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

AUScope& AUBase::GetScope(AudioUnitScope scope) {
    switch (scope) {
    case kAudioUnitScope_Global:
        return mGlobalScope;
    case kAudioUnitScope_Input:
        return mInputScope;
    case kAudioUnitScope_Output:
        return mOutputScope;
    default:
        // Thrown rather than returned, and ComponentEntryDispatch does not catch it, so the caller
        // of the dispatch has to turn it into a status.
        throw OSStatus(kAudioUnitErr_InvalidScope);
    }
}

// Unlike GetScope, an unknown scope gives null here. ScheduleParameter and RestoreState depend on
// that to answer a bad address with a status of their own choice.
AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
    switch (scope) {
    case kAudioUnitScope_Global:
        return mGlobalScope.GetElement(element);
    case kAudioUnitScope_Input:
        return mInputScope.GetElement(element);
    case kAudioUnitScope_Output:
        return mOutputScope.GetElement(element);
    default:
        return nullptr;
    }
}

AUInputElement* AUBase::GetInput(AudioUnitElement element) {
    return static_cast<AUInputElement*>(mInputScope.GetIOElement(element));
}

AUIOElement* AUBase::GetOutput(AudioUnitElement element) {
    return mOutputScope.GetIOElement(element);
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element) {
    // Global elements are plain AUElement objects, so they must not be handed out as I/O elements.
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) {
        throw OSStatus(kAudioUnitErr_InvalidScope);
    }
    return GetScope(scope).GetIOElement(element);
}

// Every caller changes mInitialized first, so the elements are asked again under the new state,
// both when the unit comes up and when it goes down.
void AUBase::ReallocateBuffers() {
    for (AUScope* scope : {&mInputScope, &mOutputScope}) {
        for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i) {
            scope->GetIOElement(i)->AllocateBuffer(0);
        }
    }
}

// The order matters: Initialize, then the flag, then the buffers, and the render gate last, so a
// render cannot meet a half-built unit. A repeated call succeeds without doing anything, and a
// failing Initialize leaves the gate closed.
OSStatus AUBase::DoInitialize() {
    std::lock_guard<std::mutex> lock(mControlMutex);
    if (mInitialized) {
        return noErr;
    }
    OSStatus result = Initialize();
    if (result != noErr) {
        return result;
    }
    mInitialized = true;
    try {
        ReallocateBuffers();
    } catch (...) {
        // Takes the steps back before passing the exception on, so the host can try to initialise
        // again. The gate was not opened yet, so there is no render to wait for.
        mInitialized = false;
        Cleanup();
        ReallocateBuffers();
        throw;
    }
    mRenderOpen = true;
    return noErr;
}

// Does nothing on a unit that is not initialised, so an explicit uninitialise followed by
// PreDestructor cleans up once.
void AUBase::DoCleanup() {
    std::lock_guard<std::mutex> lock(mControlMutex);
    if (!mInitialized) {
        return;
    }
    // Close the gate, then let a render call in flight finish before anything is torn down.
    mRenderOpen = false;
    // DoRender raises the busy flag before it reads the gate. So either this loop sees the flag
    // and waits, or the render sees the closed gate and leaves with an error; no render can slip
    // through between the two. ScheduleParameter holds the same flag and is waited for as well.
    while (mRenderBusy.load()) {
        std::this_thread::yield();
    }
    Cleanup();
    mInitialized = false;
    ReallocateBuffers();
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    return noErr;
}

// Serves as the checking step for reads and writes as well as for size queries: it rejects a wrong
// scope or an unsupported property. A new property needs a case here first, otherwise neither get
// nor set reaches its own switch.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, UInt32& size, Boolean& writable) {
    auto requireGlobal = [&] {
        if (scope != kAudioUnitScope_Global) {
            throw OSStatus(kAudioUnitErr_InvalidScope);
        }
    };
    // Read-only is the default; just the cases that DispatchSetProperty can handle raise it.
    writable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        requireGlobal();
        size = sizeof(CFPropertyListRef);
        writable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input) {
            return kAudioUnitErr_InvalidScope;
        }
        GetInput(element);
        size = id == kAudioUnitProperty_MakeConnection ? sizeof(AudioUnitConnection)
                                                       : sizeof(AURenderCallbackStruct);
        writable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        GetIOElement(scope, element);
        size = id == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription);
        writable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        GetScope(scope);
        UInt32 count = 0;
        // A null list asks only for the number of parameters, which then gives the byte size: 5
        // parameters take 20 bytes.
        OSStatus r = GetParameterList(scope, nullptr, count);
        size = count * sizeof(AudioUnitParameterID);
        return r;
    }
    // For this property the element argument carries a parameter id, so it is not looked up as an
    // element; only the scope is checked.
    case kAudioUnitProperty_ParameterInfo:
        GetScope(scope);
        size = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_ElementCount:
        GetScope(scope);
        size = sizeof(UInt32);
        return noErr;
    case kAudioUnitProperty_Latency:
        requireGlobal();
        size = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        requireGlobal();
        UInt32 n = SupportedNumChannels(nullptr);
        if (n == 0) {
            return kAudioUnitErr_InvalidProperty;
        }
        size = n * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        requireGlobal();
        size = sizeof(UInt32);
        writable = true;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        // Here too the element argument is a parameter id. The null pointer asks for the status
        // alone, which tells the host whether the parameter has value strings.
        OSStatus r = GetParameterValueStrings(scope, element, nullptr);
        size = sizeof(CFArrayRef);
        return r;
    }
    case kAudioUnitProperty_GetUIComponentList: {
        requireGlobal();
        int n = GetNumCustomUIComponents();
        if (n <= 0) {
            return kAudioUnitErr_InvalidProperty;
        }
        size = UInt32(n) * sizeof(ComponentDescription);
        return noErr;
    }
    case kAudioUnitProperty_TailTime:
        requireGlobal();
        if (!SupportsTail()) {
            return kAudioUnitErr_InvalidProperty;
        }
        size = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        requireGlobal();
        size = sizeof(HostCallbackInfo);
        writable = true;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Checks neither scope nor room: the caller must have passed DispatchGetPropertyInfo with the same
// arguments and supply at least the size it reported.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* data) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        return SaveState(static_cast<CFPropertyListRef*>(data));
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        return kAudioUnitErr_InvalidProperty; // write-only
    case kAudioUnitProperty_SampleRate:
        *static_cast<Float64*>(data) = GetIOElement(scope, element)->GetStreamFormat().mSampleRate;
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        *static_cast<AudioStreamBasicDescription*>(data) = GetIOElement(scope, element)->GetStreamFormat();
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        // The count is also the capacity of the second call, so it has to be fetched first; left
        // at zero, no id would be written.
        GetParameterList(scope, nullptr, count);
        return GetParameterList(scope, static_cast<AudioUnitParameterID*>(data), count);
    }
    case kAudioUnitProperty_ParameterInfo: {
        auto* info = static_cast<AudioUnitParameterInfo*>(data);
        *info = AudioUnitParameterInfo{};
        return GetParameterInfo(scope, element, *info);
    }
    case kAudioUnitProperty_ElementCount:
        *static_cast<UInt32*>(data) = GetScope(scope).GetNumberOfElements();
        return noErr;
    case kAudioUnitProperty_Latency:
        *static_cast<Float64*>(data) = GetLatency();
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* info = nullptr;
        UInt32 n = SupportedNumChannels(&info);
        if (n && info) {
            std::memcpy(data, info, n * sizeof(AUChannelInfo));
        }
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *static_cast<UInt32*>(data) = mMaxFramesPerSlice;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        // The array reaches the caller even with a failing status (the caller releases it).
        *static_cast<CFArrayRef*>(data) = nullptr;
        return GetParameterValueStrings(scope, element, static_cast<CFArrayRef*>(data));
    case kAudioUnitProperty_GetUIComponentList:
        GetUIComponentDescs(static_cast<ComponentDescription*>(data));
        return noErr;
    case kAudioUnitProperty_TailTime:
        *static_cast<Float64*>(data) = GetTailTime();
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        *static_cast<HostCallbackInfo*>(data) = mHostCallbackInfo;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Errors come in a fixed order: the property's own status, then not writable, then null or too
// short data. Data longer than needed is accepted.
OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, UInt32 size) {
    UInt32 infoSize = 0;
    Boolean writable = false;
    OSStatus r = DispatchGetPropertyInfo(id, scope, element, infoSize, writable);
    if (r != noErr) {
        return r;
    }
    if (!writable) {
        return kAudioUnitErr_PropertyNotWritable;
    }
    if (!data || size < infoSize) {
        return paramErr;
    }
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef plist = *static_cast<const CFPropertyListRef*>(data);
        return plist ? RestoreState(plist) : OSStatus(paramErr);
    }
    case kAudioUnitProperty_MakeConnection:
        // Inputs, slice size and host callbacks are fixed while the unit is initialised, so a
        // running render does not see them change.
        if (IsInitialized()) {
            return kAudioUnitErr_PropertyNotWritable;
        }
        GetInput(element)->SetConnection(*static_cast<const AudioUnitConnection*>(data));
        return noErr;
    case kAudioUnitProperty_SetRenderCallback: {
        if (IsInitialized()) {
            return kAudioUnitErr_PropertyNotWritable;
        }
        auto* cb = static_cast<const AURenderCallbackStruct*>(data);
        GetInput(element)->SetInputCallback(cb->inputProc, cb->inputProcRefCon);
        return noErr;
    }
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        AUIOElement* io = GetIOElement(scope, element);
        // Starting from a copy of the current format lets a sample rate change touch one field:
        // going from 44100 to 48000 keeps the channel count and sample layout.
        CAStreamBasicDescription previous = io->GetStreamFormat();
        CAStreamBasicDescription next = previous;
        if (id == kAudioUnitProperty_SampleRate) {
            next.mSampleRate = *static_cast<const Float64*>(data);
        } else {
            next = *static_cast<const AudioStreamBasicDescription*>(data);
        }
        // Validity is tested before the state, so an unsupported format is reported as such even
        // when the format could not be changed at the moment.
        if (!ValidFormat(scope, element, next)) {
            return kAudioUnitErr_FormatNotSupported;
        }
        if (next.IsEqual(previous)) {
            return noErr; // the same format is accepted in every state
        }
        if (!StreamFormatWritable(scope, element)) {
            return kAudioUnitErr_PropertyNotWritable;
        }
        return ChangeStreamFormat(scope, element, previous, next);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (IsInitialized()) {
            return kAudioUnitErr_PropertyNotWritable;
        }
        UInt32 frames = *static_cast<const UInt32*>(data);
        // Accepts 1 to 1048576 frames. DoRender later refuses any block longer than the value
        // stored here.
        if (frames == 0 || frames > kMaxFramesLimit) {
            return paramErr;
        }
        mMaxFramesPerSlice = frames;
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
        if (IsInitialized()) {
            return kAudioUnitErr_PropertyNotWritable;
        }
        HostCallbackInfo info{};
        // A shorter block was refused above, and the minimum stops a longer one from running past
        // the struct.
        std::memcpy(&info, data, std::min<size_t>(size, sizeof info));
        mHostCallbackInfo = info;
        return noErr;
    }
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& value) {
    AUElement* e = GetScope(scope).SafeGetElement(element);
    value = e->GetParameter(id);
    return noErr;
}

// The unnamed last argument is the buffer offset. It is ignored here: the value takes effect at
// once, also when ScheduleParameter calls this for an immediate event.
OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, UInt32) {
    AUElement* e = GetScope(scope).SafeGetElement(element);
    e->SetParameter(id, value);
    return noErr;
}

// On entry count is the room in the list, on return the full number of parameters, even if fewer
// were written. With 5 parameters and room for 3, the list gets 0, 1, 2 and count becomes 5. Ids
// must therefore run from 0 without gaps.
OSStatus AUBase::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count) {
    AUScope& s = GetScope(scope);
    // Parameters of element 0 of the scope (the global element holds the unit's parameters).
    AUElement* e = s.GetElement(0);
    UInt32 n = e ? e->GetNumberOfParameters() : 0;
    if (list) {
        for (UInt32 i = 0; i < n && i < count; ++i) {
            list[i] = i;
        }
    }
    count = n;
    return noErr;
}

// Adds its flags to those already in info, so a caller that assigns flags afterwards would lose
// them. With releaseWhenDone the host is told to release the string, and the caller must own a
// reference to give away.
void AUBase::FillInParameterName(AudioUnitParameterInfo& info, CFStringRef name, bool releaseWhenDone) {
    info.cfNameString = name;
    info.flags |= kAudioUnitParameterFlag_HasCFNameString;
    if (releaseWhenDone) {
        info.flags |= kAudioUnitParameterFlag_CFNameRelease;
    }
    CFStringGetCString(name, info.name, sizeof(info.name), kCFStringEncodingUTF8);
}

// Checks the entire batch before it applies any event, so one bad address or type leaves
// parameters and queue as they were. It takes the render flag without waiting: during a render the
// call fails at once instead of touching the queue in use.
OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count) {
    if (count && !events) {
        return paramErr;
    }
    if (mRenderBusy.exchange(true)) {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
    OSStatus result = noErr;
    // The batch is taken whole or not at all, and the queue stays within the memory reserved in
    // the constructor.
    if (mScheduledEvents.size() + count > kMaxScheduledEvents) {
        result = kAudioUnitErr_CannotDoInCurrentContext;
    }
    for (UInt32 i = 0; i < count && result == noErr; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        // Global, input and output are the scopes 0, 1 and 2, so this admits just the three that
        // have elements here.
        if (e.scope > kAudioUnitScope_Output) {
            result = kAudioUnitErr_InvalidScope;
        } else if (AUElement* element = GetElement(e.scope, e.element); !element) {
            result = kAudioUnitErr_InvalidElement;
        } else if (!element->HasParameterID(e.parameter)) {
            result = kAudioUnitErr_InvalidParameter;
        } else if (e.eventType != kParameterEvent_Immediate && e.eventType != kParameterEvent_Ramped) {
            result = paramErr;
        }
    }
    for (UInt32 i = 0; i < count && result == noErr; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        // An immediate event sets its value now and is queued only to mark a cut in the block. A
        // ramp is merely queued; its values are worked out slice by slice.
        if (e.eventType == kParameterEvent_Immediate) {
            OSStatus r = SetParameter(e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                                      e.eventValues.immediate.bufferOffset);
            if (r != noErr) {
                result = r;
                break;
            }
        }
        mScheduledEvents.push_back(e);
    }
    mRenderBusy = false;
    return result;
}

// Cuts the block wherever an event begins or ends. With 512 frames, an immediate event at 100 and
// a ramp from 0 to 1 starting at 128 over 256 frames, the slices start at 0, 100, 128 and 384. The
// ramp parameter is 0 for the slice at 128 and 1 from 384 on, since a value holds for a whole
// slice.
OSStatus AUBase::ProcessForScheduledParams(UInt32 frames, void* userData) {
    mSliceOffsets.clear();
    mSliceOffsets.push_back(0);
    auto addOffset = [&](SInt64 offset) {
        // Offset 0 is already in the list and a cut at the block's end would leave nothing after
        // it. Signed 64-bit values keep negative starts and long ramps from wrapping around.
        if (offset > 0 && offset < SInt64(frames)) {
            mSliceOffsets.push_back(UInt32(offset));
        }
    };
    for (const AudioUnitParameterEvent& e : mScheduledEvents) {
        if (e.eventType == kParameterEvent_Immediate) {
            addOffset(e.eventValues.immediate.bufferOffset);
        } else {
            addOffset(e.eventValues.ramp.startBufferOffset);
            addOffset(SInt64(e.eventValues.ramp.startBufferOffset) + e.eventValues.ramp.durationInFrames);
        }
    }
    std::sort(mSliceOffsets.begin(), mSliceOffsets.end());
    // unique removes only neighbours, hence the sort before it. Two events at the same frame would
    // otherwise produce an empty slice.
    mSliceOffsets.erase(std::unique(mSliceOffsets.begin(), mSliceOffsets.end()), mSliceOffsets.end());

    for (size_t s = 0; s < mSliceOffsets.size(); ++s) {
        UInt32 start = mSliceOffsets[s];
        UInt32 end = s + 1 < mSliceOffsets.size() ? mSliceOffsets[s + 1] : frames;
        // Events are applied in queue order, so where two ramps cover the same parameter at a
        // slice start, the later one in the queue wins.
        for (const AudioUnitParameterEvent& e : mScheduledEvents) {
            if (e.eventType != kParameterEvent_Ramped) {
                continue;
            }
            const auto& ramp = e.eventValues.ramp;
            SInt64 rampStart = ramp.startBufferOffset;
            SInt64 rampEnd = rampStart + ramp.durationInFrames;
            // A slice starting exactly at the ramp's end is let through, because that is where the
            // end value is set.
            if (SInt64(start) < rampStart || SInt64(start) > rampEnd) {
                continue; // not begun, or ended before this slice (its end value already landed)
            }
            double value = ramp.endValue;
            // Being before the end implies a duration above zero, so the division is defined; a
            // ramp of zero length goes straight to its end value. A ramp that starts at -64 and
            // lasts 128 frames is at t = 0.5 when the block begins.
            if (SInt64(start) < rampEnd) {
                double t = double(SInt64(start) - rampStart) / double(ramp.durationInFrames);
                value = ramp.startValue + (double(ramp.endValue) - ramp.startValue) * t;
            }
            GetElement(e.scope, e.element)->SetParameter(e.parameter, AudioUnitParameterValue(value));
        }
        // After the duplicates are gone, this is false only for a block of zero frames.
        if (end > start) {
            OSStatus r = ProcessScheduledSlice(userData, start, end - start, frames);
            if (r != noErr) {
                return r;
            }
        }
    }
    return noErr;
}

// The caller passes its own user data, the first frame of the slice, the slice's length and the
// length of the full block, in that order. An override must render just that range.
OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) {
    return noErr;
}

// Builds a dictionary that the caller owns and must release. Its data entry is a chain of records,
// each an 8-byte address of scope and element followed by whatever the element writes;
// RestoreState walks the same layout.
OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    if (!outData) {
        return paramErr;
    }
    ComponentDescription desc = GetComponentDescription();
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    setNumber(dict, kAUPresetVersionKey, 0);
    setNumber(dict, kAUPresetTypeKey, SInt32(desc.componentType));
    setNumber(dict, kAUPresetSubtypeKey, SInt32(desc.componentSubType));
    setNumber(dict, kAUPresetManufacturerKey, SInt32(desc.componentManufacturer));

    std::vector<UInt8> bytes;
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AUScope& s = GetScope(scope);
        for (UInt32 i = 0; i < s.GetNumberOfElements(); ++i) {
            AUElement* e = s.GetElement(i);
            // Elements without parameters leave no record. That is no problem on reading, because
            // each record names its own element.
            if (e->GetNumberOfParameters() == 0) {
                continue;
            }
            for (UInt32 word : {scope, i}) {
                // Writes the highest byte first, so the saved state does not depend on the
                // processor's byte order.
                for (int shift = 24; shift >= 0; shift -= 8) {
                    bytes.push_back(UInt8(word >> shift));
                }
            }
            e->SaveState(bytes);
        }
    }
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFDictionarySetValue(dict, CFSTR(kAUPresetDataKey), data);
    CFRelease(data);
    CFDictionarySetValue(dict, CFSTR(kAUPresetNameKey), CFSTR("Untitled"));
    *outData = dict;
    return noErr;
}

// Version, subtype and manufacturer must match this unit; the saved type is not compared. Elements
// are restored as their records are read, so an error further on leaves the earlier ones already
// changed.
OSStatus AUBase::RestoreState(CFPropertyListRef plist) {
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    auto dict = static_cast<CFDictionaryRef>(plist);
    ComponentDescription desc = GetComponentDescription();
    if (!numberIs(dict, kAUPresetVersionKey, 0) ||
        !numberIs(dict, kAUPresetSubtypeKey, SInt32(desc.componentSubType)) ||
        !numberIs(dict, kAUPresetManufacturerKey, SInt32(desc.componentManufacturer))) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR(kAUPresetDataKey)));
    // A preset without a data entry is accepted and changes nothing.
    if (!data) {
        return noErr;
    }
    if (CFGetTypeID(data) != CFDataGetTypeID()) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    const UInt8* p = CFDataGetBytePtr(data);
    const UInt8* end = p + CFDataGetLength(data);
    while (p && p < end) {
        // Both address words must be present before they are read, so one to seven left-over bytes
        // make the preset invalid.
        if (end - p < 8) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        AUElement* e = GetElement(readBigEndian(p), readBigEndian(p + 4));
        if (!e) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        // The element returns the position after its own data, where the next record starts. A
        // null result ends the loop and becomes the error below.
        p = e->RestoreState(p + 8, end);
    }
    return p ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidPropertyValue);
}

// Checks the call, lets Render fill the output element's buffers and hands the result to the
// host's list. From the moment the busy flag is taken, the error cases fall through to the end,
// where the flag is released, instead of returning early.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                          UInt32 outputBus, UInt32 frames, AudioBufferList* ioData) {
    if (!timeStamp || !ioData) {
        return paramErr;
    }
    // Raised before the gate is read, which DoCleanup depends on. A second render, or a schedule
    // call in progress, makes this one fail rather than wait, and the queued events stay.
    if (mRenderBusy.exchange(true)) {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
    OSStatus result = noErr;
    AudioUnitRenderActionFlags localFlags = 0;
    AudioUnitRenderActionFlags& f = flags ? *flags : localFlags;
    auto* output = static_cast<AUIOElement*>(mOutputScope.GetElement(outputBus));
    if (!mRenderOpen.load()) {
        result = kAudioUnitErr_Uninitialized;
    } else if (frames > mMaxFramesPerSlice) {
        result = kAudioUnitErr_TooManyFramesToProcess;
    } else if (!output) {
        result = kAudioUnitErr_InvalidElement;
    } else if (!BufferListFits(ioData, output->NumberChannels(), frames, false)) {
        result = paramErr;
    } else {
        AudioBufferList& own = output->PrepareBuffer(frames);
        if (!output->HasBufferMemory()) {
            // An output without memory of its own renders straight into the host's buffers.
            for (UInt32 c = 0; c < own.mNumberBuffers; ++c) {
                // With no memory on either side there is nowhere to render to, so Render is
                // skipped.
                if (!ioData->mBuffers[c].mData) {
                    result = paramErr;
                }
                own.mBuffers[c].mData = ioData->mBuffers[c].mData;
                own.mBuffers[c].mDataByteSize = frames * UInt32(sizeof(float));
            }
        }
        if (result == noErr) {
            result = Render(f, *timeStamp, frames);
        }
        if (result == noErr) {
            for (UInt32 c = 0; c < own.mNumberBuffers; ++c) {
                AudioBuffer& dst = ioData->mBuffers[c];
                // There are three cases per channel. A host buffer apart from ours gets a copy, a
                // host buffer that was rendered into directly needs none, and a null pointer is
                // set to the element's own memory, which the host then reads.
                if (dst.mData) {
                    if (own.mBuffers[c].mData && dst.mData != own.mBuffers[c].mData) {
                        std::memcpy(dst.mData, own.mBuffers[c].mData, frames * sizeof(float));
                    }
                } else {
                    dst.mData = own.mBuffers[c].mData;
                }
                dst.mDataByteSize = frames * UInt32(sizeof(float));
            }
        }
    }
    // Offsets count from the start of this block, so events must not survive it, even when the
    // render failed. The queue is emptied before the flag is released, since ScheduleParameter may
    // push as soon as it is free.
    mScheduledEvents.clear();
    mRenderBusy = false;
    return result;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) {
    return noErr;
}

// Zero makes DispatchGetPropertyInfo report the channel property as invalid. An override must
// return a count and, when given a pointer, set it to that many entries.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo**) {
    return 0;
}

// DispatchSetProperty calls this only for a valid format that differs from the current one and may
// be changed now. An override that reacts to the change still has to store the format.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const CAStreamBasicDescription&, const CAStreamBasicDescription& next) {
    return GetIOElement(scope, element)->SetStreamFormat(next);
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const CAStreamBasicDescription& format) {
    return format.IsCanonicalNonInterleaved();
}

// Property and reset calls take the control mutex here. Initialise and uninitialise take it inside
// DoInitialize and DoCleanup, so locking it here too would deadlock, and so would calling either
// of them from a property handler. Parameter, render and schedule calls do not take it, so the
// audio thread does not wait for a slow control call.
ComponentResult AUBase::ComponentEntryDispatch(ComponentParameters* p, AUBase* This) {
    if (!p) {
        return paramErr;
    }
    if (!This) {
        return invalidComponentID;
    }
    // Counts arguments in pointer-sized slots: on a 64-bit system five arguments need 40 bytes. It
    // must hold before ComponentArgument reads that many.
    auto needs = [&](int n) { return p->paramSize >= n * int(sizeof(intptr_t)); };
    switch (p->what) {
    case kAudioUnitInitializeSelect:
        return This->DoInitialize();
    case kAudioUnitUninitializeSelect:
        This->DoCleanup();
        return noErr;
    case kAudioUnitGetPropertyInfoSelect: {
        if (!needs(5)) {
            return paramErr;
        }
        UInt32 size = 0;
        Boolean writable = false;
        OSStatus r;
        {
            std::lock_guard<std::mutex> lock(This->mControlMutex);
            r = This->DispatchGetPropertyInfo(ComponentArgument<UInt32>(p, 0),
                                              ComponentArgument<UInt32>(p, 1),
                                              ComponentArgument<UInt32>(p, 2), size, writable);
        }
        // Size and writability reach the caller only on success, and either pointer may be null.
        if (r == noErr) {
            if (auto* s = ComponentArgument<UInt32*>(p, 3)) {
                *s = size;
            }
            if (auto* w = ComponentArgument<Boolean*>(p, 4)) {
                *w = writable;
            }
        }
        return r;
    }
    case kAudioUnitGetPropertySelect: {
        if (!needs(5)) {
            return paramErr;
        }
        auto id = ComponentArgument<UInt32>(p, 0);
        auto scope = ComponentArgument<UInt32>(p, 1);
        auto element = ComponentArgument<UInt32>(p, 2);
        void* out = ComponentArgument<void*>(p, 3);
        auto* ioSize = ComponentArgument<UInt32*>(p, 4);
        if (!ioSize) {
            return paramErr;
        }
        std::lock_guard<std::mutex> lock(This->mControlMutex);
        UInt32 size = 0;
        Boolean writable = false;
        // Gives the required size before anything is written to the caller's buffer, and stops
        // unsupported requests.
        OSStatus r = This->DispatchGetPropertyInfo(id, scope, element, size, writable);
        if (r != noErr) {
            return r;
        }
        // Without a buffer this is a size query.
        if (!out) {
            *ioSize = size;
            return noErr;
        }
        // On success the caller's size is lowered to what was written; on failure it stays as it
        // was.
        if (*ioSize >= size) {
            r = This->DispatchGetProperty(id, scope, element, out);
            if (r == noErr) {
                *ioSize = size;
            }
            return r;
        }
        if (!isListProperty(id)) {
            return paramErr;
        }
        // A short list place receives the entries that fit.
        std::vector<unsigned char> whole(size);
        r = This->DispatchGetProperty(id, scope, element, whole.data());
        if (r == noErr) {
            // Rounds down to whole entries: 10 bytes of room for 4-byte parameter ids give 8, so
            // two ids are copied. The result stays below the full size, so the copy cannot read
            // past the temporary list.
            UInt32 fit = *ioSize / listEntrySize(id) * listEntrySize(id);
            std::memcpy(out, whole.data(), fit);
            *ioSize = fit;
        }
        return r;
    }
    case kAudioUnitSetPropertySelect: {
        if (!needs(5)) {
            return paramErr;
        }
        std::lock_guard<std::mutex> lock(This->mControlMutex);
        return This->DispatchSetProperty(
            ComponentArgument<UInt32>(p, 0), ComponentArgument<UInt32>(p, 1), ComponentArgument<UInt32>(p, 2),
            ComponentArgument<const void*>(p, 3), ComponentArgument<UInt32>(p, 4));
    }
    case kAudioUnitGetParameterSelect: {
        if (!needs(4)) {
            return paramErr;
        }
        auto* value = ComponentArgument<AudioUnitParameterValue*>(p, 3);
        if (!value) {
            return paramErr;
        }
        return This->GetParameter(ComponentArgument<UInt32>(p, 0), ComponentArgument<UInt32>(p, 1),
                                  ComponentArgument<UInt32>(p, 2), *value);
    }
    case kAudioUnitSetParameterSelect:
        if (!needs(5)) {
            return paramErr;
        }
        return This->SetParameter(ComponentArgument<UInt32>(p, 0), ComponentArgument<UInt32>(p, 1),
                                  ComponentArgument<UInt32>(p, 2), ComponentArgument<Float32>(p, 3),
                                  ComponentArgument<UInt32>(p, 4));
    case kAudioUnitResetSelect: {
        if (!needs(2)) {
            return paramErr;
        }
        std::lock_guard<std::mutex> lock(This->mControlMutex);
        return This->Reset(ComponentArgument<UInt32>(p, 0), ComponentArgument<UInt32>(p, 1));
    }
    case kAudioUnitRenderSelect:
        if (!needs(5)) {
            return paramErr;
        }
        return This->DoRender(ComponentArgument<AudioUnitRenderActionFlags*>(p, 0),
                              ComponentArgument<const AudioTimeStamp*>(p, 1), ComponentArgument<UInt32>(p, 2),
                              ComponentArgument<UInt32>(p, 3), ComponentArgument<AudioBufferList*>(p, 4));
    case kAudioUnitScheduleParametersSelect:
        if (!needs(2)) {
            return paramErr;
        }
        return This->ScheduleParameter(ComponentArgument<const AudioUnitParameterEvent*>(p, 0),
                                       ComponentArgument<UInt32>(p, 1));
    default:
        // Selectors without a case above are left to the base class.
        return ComponentBase::ComponentEntryDispatch(p, This);
    }
}
