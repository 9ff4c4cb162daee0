// OrbivoxVST: the VST 2.4 effect. The control side (any thread) keeps the parameter store, the
// read-backs, the display texts and the arrangement records and answers the host at once; every
// change also goes, as an event, through a lock-free queue to the render side (VstEngine), which
// applies the events at the start of each block through the same code path.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio_effect_x.h"
#include "event_queue.h"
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

    static constexpr const char* kEffectName = "Orbivox 1.1.1";
    static constexpr const char* kVendor = "Quillmark";
    static constexpr VstInt32 kUniqueId = vstFourCharCode("Orbv");

    // The render side, for tests that look inside; only while no block renders.
    const VstEngine& renderState() const { return *engine; }
    // A copy of the parameter store (any thread).
    VstSettings controlState();

private:
    void post(const VstEvent& event);
    void handOver(const VstEvent& event);

    std::mutex controlMutex; // serialises the control side's callers; never taken by the renderer
    VstSettings settings;
    char programName[32] = "Orbivox";
    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
    OutputChannelCountListener* outputCountListener = nullptr;

    std::unique_ptr<VstEngine> engine;
    EventQueue<VstEvent> events;
    std::atomic<bool> renderBusy{false}; // the render side's state is in use (a block, or an overflow drain)
};

} // namespace orbivox
