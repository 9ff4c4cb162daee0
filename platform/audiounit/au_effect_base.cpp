/*
 * Runs an effect with one input and one output element, from the channel check to the finished
 * output. Initialize accepts or refuses the channel pair; Render pulls input 0, then copies it
 * across when bypassed, hands the whole buffer to ProcessBufferLists, or, with parameter events
 * waiting, lets AUBase cut the call into slices. Those slices return through ProcessScheduledSlice
 * to the same ProcessBufferLists, so a subclass's processing there must cope with varying frame
 * counts. Bypass is answered here as a property, and other properties go on to AUBase.
 */
#include "au_effect_base.h"

#include <cstring>

namespace {
// Buffer lists that view a slice of other lists (no allocation: at most 64 channels).
struct SlicedList {
    // AudioBufferList ends in a variable-length array, so raw bytes give it room for 64 buffers,
    // and alignas makes the cast in list() correctly aligned.
    alignas(AudioBufferList) unsigned char storage[AudioBufferListBytes(64)];
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage); }
    void view(const AudioBufferList& whole, UInt32 start, UInt32 frames) {
        list().mNumberBuffers = whole.mNumberBuffers;
        for (UInt32 c = 0; c < whole.mNumberBuffers; ++c) {
            const AudioBuffer& b = whole.mBuffers[c];
            list().mBuffers[c].mNumberChannels = b.mNumberChannels;
            // The offset counts floats, not bytes: start 128 moves the pointer by 512 bytes. This
            // relies on one channel per buffer, not interleaved.
            list().mBuffers[c].mData = b.mData ? static_cast<float*>(b.mData) + start : nullptr;
            list().mBuffers[c].mDataByteSize = frames * UInt32(sizeof(float));
        }
    }
};

// Carries Render's arguments through the void* of ProcessForScheduledParams. It only borrows
// pointers, so it must not outlive the render call.
struct RenderLists {
    AudioUnitRenderActionFlags* flags;
    AudioBufferList* input;
    AudioBufferList* output;
};

// A lone -1 accepts any count on its side, but a pair of them demands equal counts: {-1, -1} takes
// 2 in, 2 out and refuses 1 in, 2 out, while {-1, 2} accepts both.
bool channelsMatch(const AUChannelInfo& info, SInt16 in, SInt16 out) {
    if (info.inChannels == -1 && info.outChannels == -1) {
        return in == out;
    }
    return (info.inChannels == -1 || info.inChannels == in) &&
           (info.outChannels == -1 || info.outChannels == out);
}
} // namespace

AUEffectBase::AUEffectBase(ComponentInstance instance, bool processesInPlace)
    : AUBase(instance, 1, 1), mProcessesInPlace(processesInPlace) {}

OSStatus AUEffectBase::Initialize() {
    UInt32 in = GetInput(0)->NumberChannels();
    UInt32 out = GetOutput(0)->NumberChannels();
    const AUChannelInfo* info = nullptr;
    UInt32 count = SupportedNumChannels(&info);
    // Without a table of channel pairs, only equal input and output counts are accepted.
    if (count == 0 || !info) {
        return in == out ? noErr : OSStatus(kAudioUnitErr_FormatNotSupported);
    }
    for (UInt32 i = 0; i < count; ++i) {
        if (channelsMatch(info[i], SInt16(in), SInt16(out))) {
            return noErr;
        }
    }
    return kAudioUnitErr_FormatNotSupported;
}

// Succeeds without calling AUBase::Reset; a subclass that keeps signal history must override this
// to clear it.
OSStatus AUEffectBase::Reset(AudioUnitScope, AudioUnitElement) {
    return noErr;
}

OSStatus AUEffectBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                               AudioUnitElement element, UInt32& size, Boolean& writable) {
    if (id == kAudioUnitProperty_BypassEffect) {
        if (scope != kAudioUnitScope_Global) {
            return kAudioUnitErr_InvalidScope;
        }
        size = sizeof(UInt32);
        writable = true;
        return noErr;
    }
    return AUBase::DispatchGetPropertyInfo(id, scope, element, size, writable);
}

OSStatus AUEffectBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                           AudioUnitElement element, void* data) {
    if (id == kAudioUnitProperty_BypassEffect) {
        *static_cast<UInt32*>(data) = IsBypassEffect() ? 1 : 0;
        return noErr;
    }
    return AUBase::DispatchGetProperty(id, scope, element, data);
}

OSStatus AUEffectBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                           AudioUnitElement element, const void* data, UInt32 size) {
    if (id == kAudioUnitProperty_BypassEffect) {
        if (scope != kAudioUnitScope_Global) {
            return kAudioUnitErr_InvalidScope;
        }
        if (!data || size < sizeof(UInt32)) {
            return paramErr;
        }
        SetBypassEffect(*static_cast<const UInt32*>(data) != 0);
        return noErr;
    }
    return AUBase::DispatchSetProperty(id, scope, element, data, size);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                              UInt32 frames) {
    // GetInput would throw for a missing element; this lookup lets the test below answer with an
    // error code instead.
    auto* input = static_cast<AUInputElement*>(GetScope(kAudioUnitScope_Input).GetElement(0));
    auto* output = static_cast<AUIOElement*>(GetScope(kAudioUnitScope_Output).GetElement(0));
    if (!input || !input->IsActive()) {
        return kAudioUnitErr_NoConnection;
    }
    // The pull must come before the processing, which reads its result from the input's list.
    OSStatus result = input->PullInput(flags, timeStamp, 0, frames);
    if (result != noErr) {
        return result;
    }
    AudioBufferList& in = input->GetBufferList();
    AudioBufferList& out = output->GetBufferList();
    if (IsBypassEffect()) {
        for (UInt32 c = 0; c < out.mNumberBuffers; ++c) {
            // Outputs beyond the input count repeat the last input channel: with 1 in and 2 out,
            // both outputs get channel 0.
            const AudioBuffer& src = in.mBuffers[c < in.mNumberBuffers ? c : in.mNumberBuffers - 1];
            // Input and output may share memory, where a copy is needless and memcpy must not be
            // given overlapping ranges.
            if (out.mBuffers[c].mData != src.mData) {
                std::memcpy(out.mBuffers[c].mData, src.mData, frames * sizeof(float));
            }
        }
    } else if (HasScheduledEvents()) {
        RenderLists lists{&flags, &in, &out};
        result = ProcessForScheduledParams(frames, &lists);
    } else {
        result = ProcessBufferLists(flags, in, out, frames);
    }
    // Both the pull and the processing receive these flags, so either can report silence; zeroing
    // makes the samples agree with the flag.
    if (result == noErr && (flags & kAudioUnitRenderAction_OutputIsSilence)) {
        for (UInt32 c = 0; c < out.mNumberBuffers; ++c) {
            std::memset(out.mBuffers[c].mData, 0, frames * sizeof(float));
        }
    }
    return result;
}

// For 256 frames split at offset 100, this runs with start 0 and length 100, then start 100 and
// length 156. The views start at the slice, so ProcessBufferLists counts from zero each time.
OSStatus AUEffectBase::ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames, UInt32) {
    auto* lists = static_cast<RenderLists*>(userData);
    SlicedList in, out;
    in.view(*lists->input, startFrame, sliceFrames);
    out.view(*lists->output, startFrame, sliceFrames);
    return ProcessBufferLists(*lists->flags, in.list(), out.list(), sliceFrames);
}

// The default passes audio through, copying just the channels both lists have.
OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 frames) {
    for (UInt32 c = 0; c < outBuffer.mNumberBuffers && c < inBuffer.mNumberBuffers; ++c) {
        std::memcpy(outBuffer.mBuffers[c].mData, inBuffer.mBuffers[c].mData, frames * sizeof(float));
    }
    return noErr;
}
