// AudioEffectX: the VST 2 extensions of AudioEffect: speaker arrangements, time info, identity
// strings, category and the newer requests, with the standard's defaults.
#pragma once

#include "audio_effect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
        *input = nullptr;
        *output = nullptr;
        return false;
    }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual VstInt32 canDo(char*) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
    virtual bool getInputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual bool getParameterProperties(VstInt32, VstParameterProperties*) { return false; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < numParams; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual VstInt32 getVstVersion() { return 2400; }
    void resume() override {}

    // Asks the host for its time info; the filter is the OR of the ...Valid flags needed.
    // Returns nullptr when the host has none. Render thread, once per block.
    VstTimeInfo* getTimeInfo(VstInt32 filter);

    // Replaces *arrangement by a zeroed record for channels speakers (at least the declared 8
    // entries), numChannels = channels. False, with *arrangement emptied, for a count below 0
    // or above kMaxArrangementChannels.
    bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels);
    // Releases *arrangement and empties it.
    bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // Replaces *to by a copy of from (type, count and every speaker entry). False when from is
    // absent or its count is refused by allocateArrangement.
    bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);

    static constexpr VstInt32 kMaxArrangementChannels = 1024;
};
