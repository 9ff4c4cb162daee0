// Base of effects with one input and one output element: channel check at initialisation,
// bypass, and the render call that pulls the input and processes buffer lists.
#pragma once

#include "au_base.h"

class AUEffectBase : public AUBase {
public:
    AUEffectBase(ComponentInstance instance, bool processesInPlace = true);

    // Checks the channel pair against SupportedNumChannels (-10868 when it is not listed).
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& size, Boolean& writable) override;
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* data) override;
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, UInt32 size) override;

    // Render thread: -10876 without input; pulls; bypass copies; otherwise ProcessBufferLists
    // (once, or per slice of scheduled events); a silent input clears the output.
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    // Default: copies input to output.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 frames);

    bool IsBypassEffect() const { return mBypass.load(std::memory_order_relaxed); }
    void SetBypassEffect(bool bypass) { mBypass.store(bypass, std::memory_order_relaxed); }
    bool ProcessesInPlace() const { return mProcessesInPlace; }

protected:
    OSStatus ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames,
                                   UInt32 totalFrames) override;

private:
    bool mProcessesInPlace;
    std::atomic<bool> mBypass{false};
};
