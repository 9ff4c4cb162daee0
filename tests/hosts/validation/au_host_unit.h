// An Audio Unit host's side of one instance of the effect: registers the component entry
// OrbivoxEntry with the Component Manager, opens an instance, and serves the input callback and
// the beat-and-tempo callback that a render needs. Shared by the Audio Unit fuzz targets and the
// Audio Unit adapter of the validation suite.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_unit_api.h"

namespace orbivox::validation {

class AuHostUnit {
public:
    AuHostUnit(); // unit() is null when the component would not open
    ~AuHostUnit();
    AuHostUnit(const AuHostUnit&) = delete;
    AuHostUnit& operator=(const AuHostUnit&) = delete;

    AudioUnit unit() const { return au; }

    static AudioStreamBasicDescription canonicalFormat(Float64 rate, UInt32 channels);
    // Input and output stream formats, then the maximum slice; the first failing status.
    OSStatus configure(Float64 rate, UInt32 inputs, UInt32 outputs, UInt32 maxFrames);
    UInt32 channels(AudioUnitScope scope);
    bool range(AudioUnitParameterID id, float& minimum, float& maximum);

    // What the callbacks answer. With no explicit input, the input callback delivers a tone.
    void setInput(const float* const* channels, UInt32 count) {
        explicitInput = channels;
        explicitCount = count;
    }
    OSStatus inputStatus = noErr;
    OSStatus tempoStatus = noErr;
    Float64 tempo = 120.0;
    bool silentInput = false;
    float inputPeak = 0.0f; // largest magnitude the input callback ever delivered
    uint32_t inputCalls = 0;

    // One render call into the host's buffer list, with a running sample time.
    OSStatus render(UInt32 frames, AudioBufferList* list, AudioUnitRenderActionFlags* flags = nullptr);

    // The class-info dictionary as an XML property list (a preset file), and its restore.
    OSStatus saveState(std::vector<uint8_t>& xml);
    OSStatus restoreState(const std::vector<uint8_t>& xml);

private:
    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                                  UInt32, UInt32 frames, AudioBufferList* data);
    static OSStatus beatAndTempo(void* userData, Float64* beat, Float64* tempo);

    AudioUnit au = nullptr;
    const float* const* explicitInput = nullptr;
    UInt32 explicitCount = 0;
    Float64 sampleTime = 0.0;
};

} // namespace orbivox::validation
