/*
 * Drives an Audio Unit from the host side and notes contract breaches in a list instead of
 * stopping at them. Formats and the block limit go in as properties, initialize installs the input
 * callback and sizes the output list, and render lends its input pointers to that callback for the
 * length of one call. Channel counts and the frame limit are read back from the unit after a
 * change, so later checks rest on its answer and not on the request. Presets are the unit's class
 * info written as XML property lists, and a separate recorder gathers parameter notifications
 * through a listener.
 */
#include "au_host.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio_unit_api.h"
#include "output_file.h"

namespace orbivox::host {

namespace {
// Bit pattern written into output buffers before a render call; a unit must overwrite it.
constexpr UInt32 kMarkerBits = 0x7fc0beefu;

// Compares bits because the marker is a NaN, and a NaN compares unequal even to itself.
bool isMarker(float v) {
    UInt32 bits;
    std::memcpy(&bits, &v, 4);
    return bits == kMarkerBits;
}
} // namespace

// Reads the unit's defaults, so the counts and the limit mean something before a format is set.
AuHost::AuHost(AudioUnit unit) : unit_(unit) {
    inputChannels_ = queryChannels(kAudioUnitScope_Input);
    outputChannels_ = queryChannels(kAudioUnitScope_Output);
    maxFrames_ = maxFramesPerSlice();
}

// status, when given, is written on success as well as on failure. The constructor is private,
// which is why make_unique cannot be used for the result.
std::unique_ptr<AuHost> AuHost::open(ComponentRoutine entry, const ComponentDescription& description,
                                     OSStatus* status) {
    Component component = RegisterComponent(&description, entry);
    ComponentInstance instance = nullptr;
    OSStatus r = OpenAComponent(component, &instance);
    if (status) {
        *status = r;
    }
    if (r != noErr) {
        return nullptr;
    }
    return std::unique_ptr<AuHost>(new AuHost(instance));
}

std::unique_ptr<AuHost> AuHost::openBundle(const std::string& path, const char* entryName,
                                           const ComponentDescription& description, std::string* error) {
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at a first
    // call; RTLD_LOCAL keeps the bundle's symbols from resolving those of libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error) {
            *error = std::string("cannot load ") + path + ": " + dlerror();
        }
        return nullptr;
    }
    auto entry = reinterpret_cast<ComponentRoutine>(dlsym(library, entryName));
    if (!entry) {
        if (error) {
            *error = path + " has no entry " + entryName;
        }
        // Unloading is possible at this point because nothing has been registered yet. Once open
        // has run, the registry holds a pointer into the library.
        dlclose(library);
        return nullptr;
    }
    OSStatus status = noErr;
    auto host = open(entry, description, &status);
    if (!host) {
        if (error) {
            *error = "opening the component failed with status " + std::to_string(status);
        }
        return nullptr; // the library stays loaded: the registry still names its entry
    }
    host->library_ = library;
    return host;
}

AuHost::~AuHost() {
    // Checking the flag keeps a host that was never initialised from recording a fault, and puts
    // uninitialise before close.
    if (initialized_) {
        uninitialize();
    }
    // The registration stays: other instances of the same component may still be open.
    CloseComponent(unit_);
    // A loaded bundle stays loaded: the registry keeps naming its entry.
}

// Zero stands for a failed query.
UInt32 AuHost::queryChannels(AudioUnitScope scope) const {
    AudioStreamBasicDescription format{};
    if (getProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format) != noErr) {
        return 0;
    }
    return format.mChannelsPerFrame;
}

// Setting a format while initialised is noted, yet the request still goes to the unit, so the
// caller sees how the unit answers.
OSStatus AuHost::setStreamFormat(AudioUnitScope scope, double sampleRate, UInt32 channels) {
    if (initialized_) {
        fault("stream format set while initialised");
    }
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsCanonicalNonInterleaved;
    // In a non-interleaved format the byte sizes describe a single channel: one 32-bit float per
    // frame, one frame per packet. Six channels therefore still give 4 bytes per frame, spread
    // over six buffers.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    OSStatus r = setProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    // Re-read whatever the status was, so a refused format leaves the counts at what the unit
    // really uses.
    inputChannels_ = queryChannels(kAudioUnitScope_Input);
    outputChannels_ = queryChannels(kAudioUnitScope_Output);
    return r;
}

OSStatus AuHost::setMaxFramesPerSlice(UInt32 frames) {
    OSStatus r = setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                             sizeof frames);
    // render compares block sizes with the limit the unit reports, which may differ from the one
    // requested.
    maxFrames_ = maxFramesPerSlice();
    return r;
}

// The values are stored before the property is set, so a callback arriving at once already finds
// them. Without a tempo the procedure stays null. The unit is given this object's address as user
// data.
OSStatus AuHost::setTempo(std::optional<double> beatsPerMinute, bool failing) {
    HostCallbackInfo info{};
    info.hostUserData = this;
    if (beatsPerMinute) {
        tempo_.store(*beatsPerMinute);
        info.beatAndTempoProc = &AuHost::beatAndTempo;
    }
    tempoFails_.store(failing);
    return setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info, sizeof info);
}

// Counts the call before deciding on failure, so refused queries show up in tempoCalls too. The
// tempo and flags are atomic because changeTempo may run on another thread during a render. On the
// failing path the beat is written but the tempo is not.
OSStatus AuHost::beatAndTempo(void* userData, Float64* beat, Float64* tempo) {
    auto* self = static_cast<AuHost*>(userData);
    self->tempoCalls_.fetch_add(1);
    if (beat) {
        *beat = 0.0;
    }
    if (self->tempoFails_.load()) {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
    if (tempo) {
        *tempo = self->tempo_.load();
    }
    return noErr;
}

OSStatus AuHost::initialize() {
    // The callback is installed before the unit initialises; if it is refused, the unit is left
    // uninitialised.
    if (connectInput_) {
        AURenderCallbackStruct callback{&AuHost::inputCallback, this};
        OSStatus r = setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                 sizeof callback);
        if (r != noErr) {
            return r;
        }
    }
    OSStatus r = AudioUnitInitialize(unit_);
    if (r == noErr) {
        initialized_ = true;
        inputChannels_ = queryChannels(kAudioUnitScope_Input);
        outputChannels_ = queryChannels(kAudioUnitScope_Output);
        maxFrames_ = maxFramesPerSlice();
        // Allocating here spares render an allocation as long as the channel count does not grow.
        // Raw bytes are used because AudioBufferList ends in an array whose length depends on that
        // count.
        outputList_.assign(AudioBufferListBytes(outputChannels_), 0);
    }
    return r;
}

OSStatus AuHost::uninitialize() {
    if (!initialized_) {
        fault("uninitialise without initialise");
    }
    // Cleared before the call, so even a failed uninitialise is not repeated by the destructor.
    initialized_ = false;
    return AudioUnitUninitialize(unit_);
}

// Called by the unit from inside render. It insists on the whole block in one pull: while 512
// frames are being rendered, a request for 256 is a fault and gets paramErr.
OSStatus AuHost::inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                               UInt32 bus, UInt32 frames, AudioBufferList* data) {
    auto* self = static_cast<AuHost*>(refCon);
    if (bus != 0 || frames != self->currentFrames_ || !data || data->mNumberBuffers != self->inputChannels_) {
        self->fault("input pulled with the wrong bus, size or channel count");
        return paramErr;
    }
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
        AudioBuffer& b = data->mBuffers[c];
        // A larger buffer is accepted, and only the block is written: 512 frames need at least
        // 2048 bytes.
        if (!b.mData || b.mDataByteSize < frames * sizeof(float)) {
            self->fault("input buffer too small");
            return paramErr;
        }
        // Missing inputs become zeros. A block marked silent is zeroed as well, so a unit that
        // ignores the flag still reads silence.
        if (self->inputSilent_ || !self->currentInputs_ || !self->currentInputs_[c]) {
            std::memset(b.mData, 0, frames * sizeof(float));
        } else {
            std::memcpy(b.mData, self->currentInputs_[c], frames * sizeof(float));
        }
    }
    if (self->inputSilent_ && flags) {
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    return noErr;
}

OSStatus AuHost::render(const float* const* inputs, float* const* outputs, UInt32 frames) {
    if (!initialized_) {
        fault("render before initialise");
    }
    // Covers a channel count that has grown since the list was allocated, or a render before
    // initialise.
    if (outputList_.size() < AudioBufferListBytes(outputChannels_)) {
        outputList_.assign(AudioBufferListBytes(outputChannels_), 0);
    }
    auto* list = reinterpret_cast<AudioBufferList*>(outputList_.data());
    list->mNumberBuffers = outputChannels_;
    for (UInt32 c = 0; c < outputChannels_; ++c) {
        // One channel per buffer, pointing straight at the caller's memory; 512 frames make 2048
        // bytes.
        list->mBuffers[c] = {1, frames * UInt32(sizeof(float)), outputs[c]};
        if (strictOutputs_) {
            for (UInt32 f = 0; f < frames; ++f) {
                std::memcpy(&outputs[c][f], &kMarkerBits, 4);
            }
        }
    }
    // Set before AudioUnitRender because the unit pulls its input within that call, and
    // inputCallback checks the pull against these two members.
    currentInputs_ = inputs;
    currentFrames_ = frames;
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime_;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    OSStatus r = AudioUnitRender(unit_, &flags, &timeStamp, 0, frames, list);
    // The caller's pointers are only good for this block, so they are not kept past it.
    currentInputs_ = nullptr;
    if (r == noErr) {
        // Time advances only for a block that was rendered: two blocks of 512 start at 0 and 512,
        // while a failed block leaves its start time to the next one. An oversized block is a
        // fault only if the unit accepted it.
        sampleTime_ += frames;
        if (frames > maxFrames_) {
            fault("the unit rendered more frames than its maximum");
        }
        for (UInt32 c = 0; c < outputChannels_; ++c) {
            // A unit may point the list at its own memory, and the caller's buffer would then lack
            // the output. The sample check is skipped for such a channel.
            if (list->mBuffers[c].mData != outputs[c]) {
                fault("the unit replaced a host buffer");
                continue;
            }
            if (!strictOutputs_) {
                continue;
            }
            for (UInt32 f = 0; f < frames; ++f) {
                if (isMarker(outputs[c][f]) || !std::isfinite(outputs[c][f])) {
                    fault("output " + std::to_string(c) + " frame " + std::to_string(f) +
                          " not written or not finite");
                    // One fault per channel is enough; a wholly unwritten buffer would otherwise
                    // add one for each frame.
                    break;
                }
            }
        }
    }
    return r;
}

OSStatus AuHost::setParameter(AudioUnitParameterID id, float value, AudioUnitScope scope,
                              AudioUnitElement element) {
    // The final zero is the buffer offset: the change applies from the start of the next block.
    return AudioUnitSetParameter(unit_, id, scope, element, value, 0);
}

float AuHost::parameter(AudioUnitParameterID id) const {
    // Starting from NaN lets the caller recognise a value the unit did not supply, since the
    // status is dropped.
    float value = NAN;
    AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

OSStatus AuHost::scheduleParameters(const std::vector<AudioUnitParameterEvent>& events) {
    return AudioUnitScheduleParameters(unit_, events.data(), UInt32(events.size()));
}

OSStatus AuHost::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* data, UInt32 size, UInt32* written) const {
    // Goes in as the capacity of data and comes back as the size the unit reports; written
    // receives it even when the call fails.
    UInt32 io = size;
    OSStatus r = AudioUnitGetProperty(unit_, id, scope, element, data, &io);
    if (written) {
        *written = io;
    }
    return r;
}

OSStatus AuHost::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt32 size) {
    return AudioUnitSetProperty(unit_, id, scope, element, data, size);
}

OSStatus AuHost::parameterInfo(AudioUnitParameterID id, AudioUnitParameterInfo& info,
                               AudioUnitScope scope) const {
    info = AudioUnitParameterInfo{};
    // For this property the element argument carries the parameter id.
    return getProperty(kAudioUnitProperty_ParameterInfo, scope, id, &info, sizeof info);
}

OSStatus AuHost::valueStrings(AudioUnitParameterID id, std::vector<std::string>& strings,
                              AudioUnitScope scope) const {
    strings.clear();
    CFArrayRef array = nullptr;
    OSStatus r = getProperty(kAudioUnitProperty_ParameterValueStrings, scope, id, &array, sizeof array);
    if (array) {
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            auto s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i));
            const char* text = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
            // A string without a direct UTF-8 pointer becomes an empty entry, so the indices still
            // line up with the array.
            strings.emplace_back(text ? text : "");
        }
        CFRelease(array);
    }
    return r;
}

double AuHost::latency() const {
    // A negative result means that the latency could not be read.
    Float64 seconds = -1;
    getProperty(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, sizeof seconds);
    return seconds;
}

UInt32 AuHost::maxFramesPerSlice() const {
    UInt32 frames = 0;
    getProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, sizeof frames);
    return frames;
}

OSStatus AuHost::setBypass(bool bypass) {
    UInt32 value = bypass ? 1 : 0;
    return setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value, sizeof value);
}

CFPropertyListRef AuHost::copyClassInfo() const {
    CFPropertyListRef state = nullptr;
    if (getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state) != noErr) {
        return nullptr;
    }
    return state;
}

OSStatus AuHost::restoreClassInfo(CFPropertyListRef state) {
    // The property's value is the reference itself, hence the address of state and the size of a
    // pointer.
    return setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state);
}

OSStatus AuHost::savePreset(const std::string& path, std::string* error) const {
    std::string why = "the effect gave no state to save in " + path;
    CFPropertyListRef state = copyClassInfo();
    CFDataRef xml = state ? CFPropertyListCreateXMLData(nullptr, state) : nullptr;
    // The XML data stands on its own, so the state can be released before the file is written.
    if (state) {
        CFRelease(state);
    }
    if (!xml) {
        if (error) {
            *error = why;
        }
        // state serves only as a null test here: it separates a unit that gave no state from a
        // state that could not be turned into XML.
        return state ? kAudioUnitErr_InvalidPropertyValue : kAudioUnitErr_InvalidProperty;
    }
    const bool written =
        writeWholeFile(path, CFDataGetBytePtr(xml), static_cast<size_t>(CFDataGetLength(xml)), why);
    CFRelease(xml);
    if (!written && error) {
        *error = why;
    }
    return written ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidFile);
}

OSStatus AuHost::loadPreset(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read " + path;
        }
        return kAudioUnitErr_InvalidFile;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
    CFStringRef why = nullptr;
    CFPropertyListRef state = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &why);
    // The parsed property list does not depend on the raw bytes.
    CFRelease(data);
    if (!state) {
        if (error) {
            const char* text = CFStringGetCStringPtr(why, kCFStringEncodingUTF8);
            *error = path + " is not a property list" + (text ? std::string(": ") + text : "");
        }
        if (why) {
            CFRelease(why);
        }
        return kAudioUnitErr_InvalidFile;
    }
    OSStatus r = restoreClassInfo(state);
    // The host gives up its reference whether or not the unit accepted the state.
    CFRelease(state);
    if (r != noErr && error) {
        *error = path + " was refused with status " + std::to_string(r);
    }
    return r;
}

// The listener keeps this object's address for its callback, so the recorder must stay where it
// was built.
ParameterRecorder::ParameterRecorder(AudioUnit unit, float notificationInterval) {
    AUListenerCreate(&ParameterRecorder::callback, this, notificationInterval, &listener_);
    UInt32 count = 0;
    AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &count,
                             nullptr);
    // count is a size in bytes: 64 bytes of 4-byte ids make 16 parameters. The ids are taken to
    // run from 0 without gaps. If the query leaves count at 0, nothing is registered.
    for (UInt32 id = 0; id < count / sizeof(AudioUnitParameterID); ++id) {
        AudioUnitParameter p{unit, id, kAudioUnitScope_Global, 0};
        AUListenerAddParameter(listener_, this, &p);
    }
}

ParameterRecorder::~ParameterRecorder() {
    // Disposed while delivered_ still exists, since members are destroyed after this body.
    AUListenerDispose(listener_);
}

void ParameterRecorder::callback(void* refCon, void*, const AudioUnitParameter* parameter, float value) {
    // Runs inside the dispatch that pump starts, so the notices are in delivered_ by the time pump
    // returns them.
    static_cast<ParameterRecorder*>(refCon)->delivered_.push_back({parameter->mParameterID, value});
}

std::vector<ParameterRecorder::Notice> ParameterRecorder::pump() {
    // Clearing first limits the result to this round. The caller receives a copy, which a later
    // pump does not change.
    delivered_.clear();
    AUListenerDispatchPending(listener_);
    return delivered_;
}

// Keeps delivery order and repeats: a parameter notified twice appears twice.
std::vector<AudioUnitParameterID> ParameterRecorder::pumpIds() {
    std::vector<AudioUnitParameterID> ids;
    for (const Notice& n : pump()) {
        ids.push_back(n.id);
    }
    return ids;
}

} // namespace orbivox::host
