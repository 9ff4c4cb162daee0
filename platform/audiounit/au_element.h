// Elements and scopes of an Audio Unit: indexed parameter storage that any thread may read and
// write, stream formats and buffer lists of input and output elements, and input pulling.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "ca_stream_basic_description.h"

class AUBase;
class AUElement;

// Creates the element of a scope (implemented by AUBase and its subclasses).
class AUElementCreator {
public:
    virtual ~AUElementCreator() = default;
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) = 0;
};

class AUElement {
public:
    explicit AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit) {}
    virtual ~AUElement() = default;
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase* GetAudioUnit() const { return mAudioUnit; }

    // Reserves parameters 0..count-1, all 0.0 (construction only).
    void UseIndexedParameters(UInt32 count);
    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    bool HasParameterID(AudioUnitParameterID id) const { return id < mParameterCount; }
    // Any thread. Both throw the status -10878 for an ID the element does not hold.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

    // Parameter data of the class-info dictionary: count, then (ID, value bits), big-endian.
    void SaveState(std::vector<UInt8>& data) const;
    // Reads what SaveState wrote; returns the end of the data read, or null when it is malformed
    // (the pairs read before the fault stay written).
    const UInt8* RestoreState(const UInt8* begin, const UInt8* end);

private:
    AUBase* mAudioUnit;
    std::unique_ptr<std::atomic<float>[]> mParameters;
    UInt32 mParameterCount = 0;
};

class AUIOElement : public AUElement {
public:
    explicit AUIOElement(AUBase* audioUnit);

    const CAStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    UInt32 NumberChannels() const { return mStreamFormat.mChannelsPerFrame; }
    // Control thread, while uninitialised. Resizes the buffer list to the channel count.
    virtual OSStatus SetStreamFormat(const CAStreamBasicDescription& format);
    // Whether the element owns sample memory of its own.
    virtual bool NeedsBufferSpace() const { return false; }

    // Reserves channels x frames samples (0 frames: the unit's maximum per slice), but only while
    // the unit is initialised and NeedsBufferSpace answers true; otherwise the memory goes.
    void AllocateBuffer(UInt32 framesToAllocate = 0);
    bool HasBufferMemory() const { return !mMemory.empty(); }
    UInt32 AllocatedFrames() const { return mAllocatedFrames; }

    // Render thread: points each buffer at the element's memory (null without memory) and sizes
    // it for frames (at most the allocated frames).
    AudioBufferList& PrepareBuffer(UInt32 frames);
    AudioBufferList& GetBufferList() { return *mBufferList; }

protected:
    CAStreamBasicDescription mStreamFormat;

private:
    void ResizeBufferList();
    std::vector<float> mMemory;
    UInt32 mAllocatedFrames = 0;
    std::vector<unsigned char> mBufferListStorage;
    AudioBufferList* mBufferList = nullptr;
};

class AUInputElement : public AUIOElement {
public:
    explicit AUInputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

    // Control thread, while uninitialised.
    void SetConnection(const AudioUnitConnection& connection);
    void SetInputCallback(AURenderCallback proc, void* refCon);
    bool IsActive() const { return mCallback.inputProc != nullptr || mConnection.sourceAudioUnit != nullptr; }
    bool NeedsBufferSpace() const override { return true; }

    // Render thread: fills the element's buffer list from the callback or the connection. Fails
    // with -50 when the source hands back a buffer list that does not fit the format and frames.
    OSStatus PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                       AudioUnitElement element, UInt32 frames);

private:
    AURenderCallbackStruct mCallback{};
    AudioUnitConnection mConnection{};
};

class AUOutputElement : public AUIOElement {
public:
    explicit AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}
};

class AUScope {
public:
    void Initialize(AUElementCreator* creator, AudioUnitScope scope, UInt32 elements);
    UInt32 GetNumberOfElements() const { return UInt32(mElements.size()); }
    AUElement* GetElement(UInt32 index) const {
        return index < mElements.size() ? mElements[index].get() : nullptr;
    }
    // Throws -10877 when the element is missing.
    AUElement* SafeGetElement(UInt32 index) const;
    AUIOElement* GetIOElement(UInt32 index) const;

private:
    std::vector<std::unique_ptr<AUElement>> mElements;
};

// True when the list has `channels` mono buffers of at least `frames` samples with data.
bool BufferListFits(const AudioBufferList* list, UInt32 channels, UInt32 frames, bool needData);
