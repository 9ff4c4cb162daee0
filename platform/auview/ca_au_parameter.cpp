/*
 * Takes a snapshot of a parameter's information record and value strings at construction, while
 * the current value is fetched from the unit on each request. Later changes to the range or
 * strings in the unit therefore need a new object to be seen.
 */
#include "ca_au_parameter.h"

#include "audio_unit_api.h"
#include "core_foundation.h"

// With no unit, GetValue returns 0 and SetValue does nothing.
CAAUParameter::CAAUParameter() : AudioUnitParameter{nullptr, 0, kAudioUnitScope_Global, 0} {}

CAAUParameter::CAAUParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                             AudioUnitElement element)
    : AudioUnitParameter{unit, id, scope, element} {
    if (unit == nullptr)
        return;
    UInt32 size = sizeof(mParamInfo);
    // Clearing the record on failure leaves minimum and maximum both 0, which the control bindings
    // treat as an empty range.
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &mParamInfo, &size) != noErr)
        mParamInfo = AudioUnitParameterInfo{};
    // A unit may deliver strings together with an error status (a parameter without value names
    // still gets its placeholder string); the strings delivered are what the controls show.
    CFArrayRef strings = nullptr;
    // The size is passed by address and may have been changed by the previous call, so it is set
    // again.
    size = sizeof(strings);
    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, scope, id, &strings, &size);
    if (strings == nullptr)
        return;
    mHasNamedParams = true;
    const CFIndex count = CFArrayGetCount(strings);
    for (CFIndex i = 0; i < count; ++i) {
        auto text = static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i));
        char buffer[256] = {0};
        // Text that is missing or does not convert is stored as an empty string, so later strings
        // keep their index.
        if (text == nullptr || !CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8))
            buffer[0] = 0;
        mNamedParams.emplace_back(buffer);
    }
    // The array belongs to the caller of the property, and its strings are only borrowed from it,
    // so they are copied before this release.
    CFRelease(strings);
}

Float32 CAAUParameter::GetValue() const {
    Float32 value = 0;
    if (mAudioUnit == nullptr ||
        AudioUnitGetParameter(mAudioUnit, mParameterID, mScope, mElement, &value) != noErr)
        return 0;
    return value;
}

void CAAUParameter::SetValue(AUParameterListenerRef sendingListener, void* sendingObject,
                             Float32 value) const {
    if (mAudioUnit != nullptr)
        AUParameterSet(sendingListener, sendingObject, this, value, 0);
}

std::string CAAUParameter::GetParamName(int index) const {
    if (index < 0 || index >= static_cast<int>(mNamedParams.size()))
        return {};
    return mNamedParams[static_cast<size_t>(index)];
}

bool CAAUParameter::Matches(const AudioUnitParameter& other) const {
    // Only the address of the parameter is compared, not its record or strings.
    return mAudioUnit == other.mAudioUnit && mParameterID == other.mParameterID && mScope == other.mScope &&
           mElement == other.mElement;
}
