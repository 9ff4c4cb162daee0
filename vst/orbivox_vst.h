// OrbivoxVST: the VST 2.4 effect. The control side (any thread) keeps the parameter store, the
// read-backs, the display texts and the arrangement records and answers the host at once; every
// change also goes, as an event, through the lock-free hand-over to the render side (VstEngine),
// which applies the events at the start of each block through the same code path.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio_effect_x.h"
#include "orbivox_identity.h"
#include "parameter_hand_over.h"
#include "vst_engine.h"
#include "vst_parameters.h"

namespace orbivox {

// What the effect tells its editor: the output channel count that the host's arrangement set.
class OutputChannelCountListener {
public:
    virtual void setOutputChannelCount(VstInt32 count) = 0;

protected:
    ~OutputChannelCountListener() = default;
};

class OrbivoxVST;

// The control side's complete settings after its last operation.
struct VstHandOverSettings {
    VstSettings settings;
    float sampleRate;
    uint32_t resumes; // host resumes so far
};

// Defined by the editor's sources when they are linked in: creates the editor, which attaches
// itself to the effect (AEffEditor), and returns where the effect sends the output count.
OutputChannelCountListener* createOrbivoxEditor(OrbivoxVST* effect) __attribute__((weak));

class OrbivoxVST : public AudioEffectX {
public:
    explicit OrbivoxVST(audioMasterCallback audioMaster);
    ~OrbivoxVST() override;

    void resume() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getPlugCategory() override;
    void setSampleRate(float newSampleRate) override;

    // Read-backs for the editor (any thread).
    virtual VstInt32 getOutputChannelCount();
    virtual VstInt32 getOutputFormat();
    virtual VstInt32 getInputChannelCount();

    // The loaded layout has an LFE channel (read by the editor).
    std::atomic<bool> hasLfe{false};

    static constexpr const char* kEffectName = kProductNameAndVersion;
    static constexpr const char* kVendor = kVendorName;
    static constexpr VstInt32 kUniqueId = static_cast<VstInt32>(kVstUniqueId);

    // The render side, for tests that look inside; only while no block renders.
    const VstEngine& renderState() const { return *engine; }
    // A copy of the parameter store (any thread).
    VstSettings controlState();

private:
    void handOver(const VstEvent& event);
    void takeSettings(const VstHandOverSettings& published);

    std::mutex controlMutex; // serialises the control side's callers; never taken by the renderer
    VstSettings settings;
    char programName[32] = "Orbivox";
    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
    OutputChannelCountListener* outputCountListener = nullptr;

    uint32_t resumes = 0;

    std::unique_ptr<VstEngine> engine;
    using HandOver = ParameterHandOver<VstEvent, VstHandOverSettings, 1 << 14>;
    std::unique_ptr<HandOver> handOvers;
    uint32_t resumesApplied = 0; // render side
};

} // namespace orbivox
