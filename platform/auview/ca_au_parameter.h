// A description of one Audio Unit parameter, read from the unit when made: its information record
// and its value strings. Reads and writes the value through the Audio Unit parameter interface.
// User-interface thread.
#pragma once

#include "audio_unit_types.h"
#include "parameter_listener.h"

#include <string>
#include <vector>

class CAAUParameter : public AudioUnitParameter {
public:
    CAAUParameter();
    CAAUParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element);
    CAAUParameter(const CAAUParameter&) = default;
    CAAUParameter& operator=(const CAAUParameter&) = default;
    ~CAAUParameter() = default;

    const AudioUnitParameterInfo& ParamInfo() const { return mParamInfo; }
    // The unit's current value; 0 when the unit cannot be asked.
    Float32 GetValue() const;
    // Sets the value through the listener service, which notifies the other listeners.
    void SetValue(AUParameterListenerRef sendingListener, void* sendingObject, Float32 value) const;

    bool IsIndexedParam() const { return mParamInfo.unit == kAudioUnitParameterUnit_Indexed; }
    bool HasNamedParams() const { return mHasNamedParams; }
    int GetNumIndexedParams() const { return static_cast<int>(mNamedParams.size()); }
    // Value string i; empty when there is none.
    std::string GetParamName(int index) const;
    bool Matches(const AudioUnitParameter& other) const;

private:
    AudioUnitParameterInfo mParamInfo{};
    bool mHasNamedParams = false;
    std::vector<std::string> mNamedParams;
};
