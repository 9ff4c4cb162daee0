// A strict Audio Unit host: opens an effect component through its entry, negotiates formats,
// initialises, feeds input through a render callback, renders blocks into caller buffers,
// answers the beat-and-tempo callback, schedules parameter events, listens to parameters and
// reads and writes the class info (also as XML preset files).
//
// Strictness: the call order is checked (open, formats, initialise, render, uninitialise, close);
// output buffers can be filled with a marker before every render call, and the host records as a
// fault every sample left unwritten or not finite, a render of more frames than the maximum that
// the unit accepted, and an input pull of the wrong size.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_unit_types.h"
#include "parameter_listener.h"

namespace orbivox::host {

class AuHost {
public:
    // Registers the entry under the description and opens one instance (control thread).
    static std::unique_ptr<AuHost> open(ComponentRoutine entry, const ComponentDescription& description,
                                        OSStatus* status = nullptr);
    // Loads a bundle (shared library) and opens the component its entry symbol names.
    static std::unique_ptr<AuHost> openBundle(const std::string& path, const char* entryName,
                                              const ComponentDescription& description, std::string* error);
    ~AuHost(); // uninitialises and closes
    AuHost(const AuHost&) = delete;
    AuHost& operator=(const AuHost&) = delete;

    AudioUnit unit() const { return unit_; }
    bool initialized() const { return initialized_; }

    // Control thread, before initialise.
    OSStatus setStreamFormat(AudioUnitScope scope, double sampleRate, UInt32 channels);
    OSStatus setMaxFramesPerSlice(UInt32 frames);
    // Installs the host callbacks; a tempo reports that many beats per minute, none removes the
    // beat-and-tempo callback. failing makes the callback answer an error.
    OSStatus setTempo(std::optional<double> beatsPerMinute, bool failing = false);
    void changeTempo(double beatsPerMinute) { tempo_.store(beatsPerMinute); }
    int tempoCalls() const { return tempoCalls_.load(); }
    // Whether the host sets a render callback on initialise (off: the unit has no input).
    void connectInput(bool connect) { connectInput_ = connect; }

    OSStatus initialize();
    OSStatus uninitialize();

    // Render thread: one block, one buffer per input channel and per output channel.
    OSStatus render(const float* const* inputs, float* const* outputs, UInt32 frames);
    // Fill outputs with the marker before each render call and check them afterwards.
    void setStrictOutputs(bool strict) { strictOutputs_ = strict; }
    // The input callback marks the block as silence.
    void setInputSilent(bool silent) { inputSilent_ = silent; }
    const std::vector<std::string>& faults() const { return faults_; }

    // Any thread.
    OSStatus setParameter(AudioUnitParameterID id, float value, AudioUnitScope scope = kAudioUnitScope_Global,
                          AudioUnitElement element = 0);
    float parameter(AudioUnitParameterID id) const;
    // Render thread, just before render.
    OSStatus scheduleParameters(const std::vector<AudioUnitParameterEvent>& events);

    // Properties (control thread).
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                         UInt32 size, UInt32* written = nullptr) const;
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size);
    OSStatus parameterInfo(AudioUnitParameterID id, AudioUnitParameterInfo& info,
                           AudioUnitScope scope = kAudioUnitScope_Global) const;
    // The strings and the status; the array the unit hands over is released here.
    OSStatus valueStrings(AudioUnitParameterID id, std::vector<std::string>& strings,
                          AudioUnitScope scope = kAudioUnitScope_Global) const;
    double latency() const;
    UInt32 maxFramesPerSlice() const;
    UInt32 outputChannels() const { return outputChannels_; }
    UInt32 inputChannels() const { return inputChannels_; }
    OSStatus setBypass(bool bypass);

    // The class info; the caller releases it.
    CFPropertyListRef copyClassInfo() const;
    OSStatus restoreClassInfo(CFPropertyListRef state);
    // Writes through OutputFile (a temporary file replaces a regular file only once it is whole).
    OSStatus savePreset(const std::string& path, std::string* error = nullptr) const;
    OSStatus loadPreset(const std::string& path, std::string* error = nullptr);

private:
    explicit AuHost(AudioUnit unit);
    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* flags,
                                  const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                  AudioBufferList* data);
    static OSStatus beatAndTempo(void* userData, Float64* beat, Float64* tempo);
    void fault(std::string what) { faults_.push_back(std::move(what)); }
    UInt32 queryChannels(AudioUnitScope scope) const;

    AudioUnit unit_ = nullptr;
    void* library_ = nullptr;
    bool initialized_ = false;
    bool connectInput_ = true;
    bool strictOutputs_ = false;
    bool inputSilent_ = false;
    UInt32 inputChannels_ = 0;
    UInt32 outputChannels_ = 0;
    UInt32 maxFrames_ = 0;
    double sampleTime_ = 0;
    const float* const* currentInputs_ = nullptr;
    UInt32 currentFrames_ = 0;
    std::vector<unsigned char> outputList_;
    std::vector<std::string> faults_;
    std::atomic<double> tempo_{120.0};
    std::atomic<bool> tempoFails_{false};
    std::atomic<int> tempoCalls_{0};
};

// Hears every parameter of a unit through a parameter listener; delivery happens in pump(), on
// the caller's thread (the listener's own thread).
class ParameterRecorder {
public:
    explicit ParameterRecorder(AudioUnit unit, float notificationInterval = 0.0f);
    ~ParameterRecorder();
    struct Notice {
        AudioUnitParameterID id;
        float value;
    };
    // Delivers what is pending and returns it (also kept in notices()).
    std::vector<Notice> pump();
    std::vector<AudioUnitParameterID> pumpIds();

private:
    static void callback(void* refCon, void* object, const AudioUnitParameter* parameter, float value);
    AUParameterListenerRef listener_ = nullptr;
    std::vector<Notice> delivered_;
};

} // namespace orbivox::host
