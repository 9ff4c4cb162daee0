/*
 * Plays the host for one Audio Unit instance: it opens the component, describes the stream and
 * answers the unit's questions during a render. The constructor installs the callbacks,
 * configure() sets the formats, and the caller then initialises the unit before calling render().
 * Each render pulls its input through inputCallback, which reads the source chosen through the
 * public fields and setInput(). These fields carry no locking.
 */
#include "au_host_unit.h"

#include <algorithm>
#include <cmath>

#include "orbivox_component.h"

namespace orbivox::validation {

AuHostUnit::AuHostUnit() {
    // A function-local static registers the component once per process, and later instances open
    // the same registration.
    static Component component = RegisterComponent(&kOrbivoxComponentDescription, OrbivoxEntry);
    // A null handle is how failure is reported: callers test unit(), and the destructor then has
    // nothing to close.
    if (component == nullptr || OpenAComponent(component, &au) != noErr) {
        au = nullptr;
        return;
    }
    // The unit keeps this object's address as callback context, so the object must stay where it
    // is while the unit is open.
    AURenderCallbackStruct input{&AuHostUnit::inputCallback, this};
    AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                         sizeof input);
    // The two null entries are the musical-time and transport callbacks, which this host does not
    // offer.
    HostCallbackInfo callbacks{this, &AuHostUnit::beatAndTempo, nullptr, nullptr};
    AudioUnitSetProperty(au, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                         sizeof callbacks);
}

AuHostUnit::~AuHostUnit() {
    if (au != nullptr)
        CloseComponent(au);
}

AudioStreamBasicDescription AuHostUnit::canonicalFormat(Float64 rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsCanonicalNonInterleaved;
    // In a non-interleaved format the byte counts describe a single channel, so they stay at 4
    // however many channels there are.
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// Must run before the unit is initialised. Each step runs only if the one before it succeeded, so
// later settings stay unset after an error.
OSStatus AuHostUnit::configure(Float64 rate, UInt32 inputs, UInt32 outputs, UInt32 maxFrames) {
    const auto in = canonicalFormat(rate, inputs);
    const auto out = canonicalFormat(rate, outputs);
    OSStatus s =
        AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof in);
    if (s == noErr)
        s = AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &out,
                                 sizeof out);
    if (s == noErr)
        s = AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                 &maxFrames, sizeof maxFrames);
    return s;
}

UInt32 AuHostUnit::channels(AudioUnitScope scope) {
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    // A failed query gives 0 channels, which callers can tell from a real format.
    if (AudioUnitGetProperty(au, kAudioUnitProperty_StreamFormat, scope, 0, &f, &size) != noErr)
        return 0;
    return f.mChannelsPerFrame;
}

bool AuHostUnit::range(AudioUnitParameterID id, float& minimum, float& maximum) {
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    // On failure both references keep their old values, so the caller must look at the result
    // first.
    if (AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                             &size) != noErr)
        return false;
    minimum = info.minValue;
    maximum = info.maxValue;
    return true;
}

OSStatus AuHostUnit::render(UInt32 frames, AudioBufferList* list, AudioUnitRenderActionFlags* flags) {
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags local = 0;
    const OSStatus status = AudioUnitRender(au, flags ? flags : &local, &stamp, 0, frames, list);
    // Time moves on even after a failed render, so three calls of 512 frames are stamped 0, 512
    // and 1024 whatever they return.
    sampleTime += frames;
    return status;
}

OSStatus AuHostUnit::saveState(std::vector<uint8_t>& xml) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    // The property hands over a reference that the caller owns, hence the release once it has been
    // turned into XML.
    const OSStatus status =
        AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    if (status != noErr)
        return status;
    CFDataRef data = CFPropertyListCreateXMLData(nullptr, state);
    CFRelease(state);
    if (data == nullptr)
        return kAudioUnitErr_InvalidPropertyValue;
    // The bytes belong to the data object, so they are copied out before it is released. On the
    // error paths above, the caller's vector is left unchanged.
    xml.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    return noErr;
}

OSStatus AuHostUnit::restoreState(const std::vector<uint8_t>& xml) {
    CFDataRef data = CFDataCreate(nullptr, xml.data(), static_cast<CFIndex>(xml.size()));
    CFPropertyListRef state =
        CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
    CFRelease(data);
    // Bytes that do not parse as a property list stop here and never reach the unit.
    if (state == nullptr)
        return kAudioUnitErr_InvalidPropertyValue;
    const OSStatus status = AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &state, sizeof state);
    // Setting the property does not take over this reference, so it is released whether or not the
    // unit accepted the state.
    CFRelease(state);
    return status;
}

OSStatus AuHostUnit::inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                                   UInt32, UInt32 frames, AudioBufferList* data) {
    auto* self = static_cast<AuHostUnit*>(refCon);
    // Counted before any refusal, so calls answered with an error are included.
    ++self->inputCalls;
    if (self->inputStatus != noErr)
        return self->inputStatus;
    if (data == nullptr)
        return paramErr;
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        auto* p = static_cast<float*>(data->mBuffers[b].mData);
        // Each buffer must hold the whole slice: 512 frames need 2048 bytes. A refusal may come
        // after earlier buffers have been filled.
        if (p == nullptr || data->mBuffers[b].mDataByteSize < frames * sizeof(float))
            return paramErr;
        for (UInt32 f = 0; f < frames; ++f) {
            float x = 0.0f;
            // Silence wins over explicit input, and explicit input over the tone. An explicit
            // channel that is null or beyond the count reads as zero. The tone restarts with each
            // call and is shifted by 17 frames per buffer, so the channels differ.
            if (self->silentInput)
                x = 0.0f;
            else if (self->explicitInput != nullptr)
                x = b < self->explicitCount && self->explicitInput[b] ? self->explicitInput[b][f] : 0.0f;
            else
                x = 0.8f * std::sin(0.01f * static_cast<float>(f + 17 * b));
            p[f] = x;
            // The peak grows over all calls and is not reset here. A NaN input leaves it
            // unchanged, because the comparison inside max is false.
            self->inputPeak = std::max(self->inputPeak, std::fabs(x));
        }
    }
    // The flag is a hint on top of the zeros already written, so a unit that ignores it still
    // reads silence.
    if (self->silentInput && flags != nullptr)
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus AuHostUnit::beatAndTempo(void* userData, Float64* beat, Float64* tempo) {
    auto* self = static_cast<AuHostUnit*>(userData);
    // Either pointer may be null when the unit wants only one value. The values are filled in even
    // if tempoStatus reports an error, and the beat stays at 0.
    if (beat != nullptr)
        *beat = 0.0;
    if (tempo != nullptr)
        *tempo = self->tempo;
    return self->tempoStatus;
}

} // namespace orbivox::validation
