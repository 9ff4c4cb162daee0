/*
 * Turns typed host calls into component calls. Each function passes its arguments and a selector
 * to one template, which packs them with MakeComponentParameters and sends the block through
 * CallComponentDispatch. Nothing is checked or stored on the way, so the caller receives the
 * status of the dispatch unchanged.
 */
#include "audio_unit_api.h"

namespace {
// The argument types are deduced from the callers' declared parameters, so changing a type in one
// of the functions below also changes what is packed.
template <typename... Args> OSStatus call(AudioUnit unit, SInt16 selector, Args... args) {
    // The block lives in this stack frame and is valid only until the dispatch returns.
    ComponentParameters p = MakeComponentParameters(selector, args...);
    return CallComponentDispatch(unit, &p);
}
} // namespace

OSStatus AudioUnitInitialize(AudioUnit unit) {
    return call(unit, kAudioUnitInitializeSelect);
}
OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return call(unit, kAudioUnitUninitializeSelect);
}
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outSize, Boolean* outWritable) {
    return call(unit, kAudioUnitGetPropertyInfoSelect, id, scope, element, outSize, outWritable);
}
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    // The size travels as a pointer so that it can be updated, whereas the set call passes it by
    // value.
    return call(unit, kAudioUnitGetPropertySelect, id, scope, element, outData, ioDataSize);
}
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    return call(unit, kAudioUnitSetPropertySelect, id, scope, element, inData, inDataSize);
}
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
    return call(unit, kAudioUnitGetParameterSelect, id, scope, element, outValue);
}
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset) {
    return call(unit, kAudioUnitSetParameterSelect, id, scope, element, value, bufferOffset);
}
OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events, UInt32 count) {
    return call(unit, kAudioUnitScheduleParametersSelect, events, count);
}
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    return call(unit, kAudioUnitResetSelect, scope, element);
}
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* timeStamp, UInt32 outputBus, UInt32 frames,
                         AudioBufferList* ioData) {
    // The flags go by pointer, so changes made by the rendering unit reach the caller; PullInput
    // forwards its own caller's flags this way.
    return call(unit, kAudioUnitRenderSelect, ioActionFlags, timeStamp, outputBus, frames, ioData);
}
ComponentResult CallComponentVersion(ComponentInstance instance) {
    // ComponentEntryDispatch answers this selector with the object's Version(), or with
    // invalidComponentID when there is no object.
    return call(instance, kComponentVersionSelect);
}
