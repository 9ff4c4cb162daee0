/*
 * Keeps parameter values in relaxed atomics, writes and reads them as bytes, and gives input and
 * output elements the buffer lists through which audio is pulled. The stream format sets the
 * channel count, ResizeBufferList shapes the list to it, AllocateBuffer reserves one block of
 * samples, and PrepareBuffer points the list into that block for a slice. PullInput hands the
 * prepared list to the connected unit or the callback and then checks what came back. Format and
 * allocation have to be settled before rendering, because the render path uses only memory already
 * reserved.
 */
#include "au_element.h"

#include <cstring>

#include "au_base.h"
#include "audio_unit_api.h"

void AUElement::UseIndexedParameters(UInt32 count) {
    mParameters.reset(new std::atomic<float>[count]);
    // Before C++20 a default-constructed atomic float is uninitialised, so each one needs this
    // store.
    for (UInt32 i = 0; i < count; ++i) {
        mParameters[i].store(0.0f, std::memory_order_relaxed);
    }
    mParameterCount = count;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
    if (id >= mParameterCount) {
        throw OSStatus(kAudioUnitErr_InvalidParameter);
    }
    // Relaxed order keeps a single value whole but orders nothing between parameters: a reader may
    // see one new value beside another old one.
    return mParameters[id].load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (id >= mParameterCount) {
        throw OSStatus(kAudioUnitErr_InvalidParameter);
    }
    mParameters[id].store(value, std::memory_order_relaxed);
}

namespace {
void putBigEndian(std::vector<UInt8>& data, UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.push_back(UInt8(v >> shift));
    }
}
UInt32 getBigEndian(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}
} // namespace

void AUElement::SaveState(std::vector<UInt8>& data) const {
    // The size is 4 bytes plus 8 per parameter, so two parameters take 20 bytes.
    putBigEndian(data, mParameterCount);
    for (UInt32 id = 0; id < mParameterCount; ++id) {
        float value = GetParameter(id);
        UInt32 bits;
        // Copies the bit pattern, so the value returns exactly: 1.0f is written as 3F 80 00 00.
        std::memcpy(&bits, &value, 4);
        putBigEndian(data, id);
        putBigEndian(data, bits);
    }
}

const UInt8* AUElement::RestoreState(const UInt8* p, const UInt8* end) {
    if (end - p < 4) {
        return nullptr;
    }
    UInt32 count = getBigEndian(p);
    p += 4;
    for (UInt32 i = 0; i < count; ++i) {
        // The count read above is not bounded beforehand; this check ends the loop once a full
        // pair no longer remains.
        if (end - p < 8) {
            return nullptr;
        }
        UInt32 id = getBigEndian(p);
        UInt32 bits = getBigEndian(p + 4);
        p += 8;
        float value;
        std::memcpy(&value, &bits, 4);
        // An unknown ID is skipped but its 8 bytes are consumed, so data with more parameters
        // still loads. Without the test SetParameter would throw.
        if (id < mParameterCount) {
            SetParameter(id, value);
        }
    }
    return p;
}

AUIOElement::AUIOElement(AUBase* audioUnit)
    : AUElement(audioUnit), mStreamFormat(AUBase::kDefaultSampleRate, AUBase::kDefaultChannels) {
    ResizeBufferList();
}

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format) {
    mStreamFormat = format;
    ResizeBufferList();
    return noErr;
}

void AUIOElement::ResizeBufferList() {
    UInt32 channels = mStreamFormat.mChannelsPerFrame;
    // This may move the storage, so mBufferList is taken anew below. The data pointers stay null
    // until PrepareBuffer runs.
    mBufferListStorage.assign(AudioBufferListBytes(channels), 0);
    mBufferList = reinterpret_cast<AudioBufferList*>(mBufferListStorage.data());
    mBufferList->mNumberBuffers = channels;
    // Memory cut for another channel count is dropped until AllocateBuffer runs again: 2 channels
    // of 512 frames hold 1024 samples, while 1 channel expects 512. A change of rate alone keeps
    // it.
    if (mAllocatedFrames && mMemory.size() != size_t(channels) * mAllocatedFrames) {
        mMemory.clear();
        mAllocatedFrames = 0;
    }
}

void AUIOElement::AllocateBuffer(UInt32 framesToAllocate) {
    AUBase* unit = GetAudioUnit();
    UInt32 frames = framesToAllocate ? framesToAllocate : unit->GetMaxFramesPerSlice();
    if (!unit->IsInitialized() || !NeedsBufferSpace()) {
        // Swapping with an empty vector releases the capacity, which clear() would keep.
        std::vector<float>().swap(mMemory);
        mAllocatedFrames = 0;
        return;
    }
    mMemory.assign(size_t(NumberChannels()) * frames, 0.0f);
    mAllocatedFrames = frames;
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 frames) {
    UInt32 channels = mBufferList->mNumberBuffers;
    // A request above the allocation is cut to it; the byte size is then too small for the slice,
    // and PullInput rejects the list unless the source put in larger buffers.
    UInt32 usable = frames < mAllocatedFrames ? frames : mAllocatedFrames;
    for (UInt32 c = 0; c < channels; ++c) {
        AudioBuffer& b = mBufferList->mBuffers[c];
        b.mNumberChannels = 1;
        // Channels lie mAllocatedFrames apart whatever the slice: with 512 allocated, channel 1
        // starts at sample 512 even for 64 frames.
        b.mData = mMemory.empty() ? nullptr : mMemory.data() + size_t(c) * mAllocatedFrames;
        b.mDataByteSize = mMemory.empty() ? 0 : usable * UInt32(sizeof(float));
    }
    return *mBufferList;
}

void AUInputElement::SetConnection(const AudioUnitConnection& connection) {
    mConnection = connection;
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon) {
    mCallback = {proc, refCon};
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                                   AudioUnitElement element, UInt32 frames) {
    if (!IsActive()) {
        return kAudioUnitErr_NoConnection;
    }
    AudioBufferList& list = PrepareBuffer(frames);
    OSStatus result;
    // A connection takes precedence when a callback is set as well.
    if (mConnection.sourceAudioUnit) {
        result = AudioUnitRender(mConnection.sourceAudioUnit, &flags, &timeStamp,
                                 mConnection.sourceOutputNumber, frames, &list);
    } else {
        result = mCallback.inputProc(mCallback.inputProcRefCon, &flags, &timeStamp, element, frames, &list);
    }
    if (result != noErr) {
        return result;
    }
    return BufferListFits(&list, NumberChannels(), frames, true) ? noErr : OSStatus(paramErr);
}

void AUScope::Initialize(AUElementCreator* creator, AudioUnitScope scope, UInt32 elements) {
    // Destroys the previous elements, so pointers obtained from this scope earlier become invalid.
    mElements.clear();
    for (UInt32 i = 0; i < elements; ++i) {
        std::unique_ptr<AUElement> element(creator->CreateElement(scope, i)); // owned before the list grows
        mElements.push_back(std::move(element));
    }
}

AUElement* AUScope::SafeGetElement(UInt32 index) const {
    AUElement* e = GetElement(index);
    if (!e) {
        throw OSStatus(kAudioUnitErr_InvalidElement);
    }
    return e;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
    // An element that exists but has no stream format gets the same status as a missing one.
    auto* e = dynamic_cast<AUIOElement*>(SafeGetElement(index));
    if (!e) {
        throw OSStatus(kAudioUnitErr_InvalidElement);
    }
    return e;
}

bool BufferListFits(const AudioBufferList* list, UInt32 channels, UInt32 frames, bool needData) {
    if (!list || list->mNumberBuffers != channels) {
        return false;
    }
    for (UInt32 c = 0; c < channels; ++c) {
        const AudioBuffer& b = list->mBuffers[c];
        if (b.mNumberChannels != 1) {
            return false;
        }
        // With needData false a null pointer passes whatever its byte size, but a buffer that is
        // present must still be long enough: 512 frames need 2048 bytes.
        if ((needData || b.mData) && (!b.mData || b.mDataByteSize < frames * sizeof(float))) {
            return false;
        }
    }
    return true;
}
