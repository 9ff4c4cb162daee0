// The stream description helper: the canonical format of this kit is 32-bit float, one buffer
// per channel (not interleaved).
#pragma once

#include <cmath>

#include "audio_unit_types.h"

class CAStreamBasicDescription : public AudioStreamBasicDescription {
public:
    CAStreamBasicDescription() : AudioStreamBasicDescription() {}
    CAStreamBasicDescription(const AudioStreamBasicDescription& d) : AudioStreamBasicDescription(d) {}
    // Canonical format with the given rate and channel count.
    CAStreamBasicDescription(double sampleRate, UInt32 channels) : AudioStreamBasicDescription() {
        mSampleRate = sampleRate;
        mFormatID = kAudioFormatLinearPCM;
        mFormatFlags = kAudioFormatFlagsCanonicalNonInterleaved;
        mBytesPerPacket = 4;
        mFramesPerPacket = 1;
        mBytesPerFrame = 4;
        mChannelsPerFrame = channels;
        mBitsPerChannel = 32;
    }

    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    bool IsInterleaved() const { return !(mFormatFlags & kAudioFormatFlagIsNonInterleaved); }

    // The only layout this kit renders: float, packed, native-endian, non-interleaved, 1..64
    // channels, a finite positive rate.
    bool IsCanonicalNonInterleaved() const {
        return mFormatID == kAudioFormatLinearPCM &&
               mFormatFlags == kAudioFormatFlagsCanonicalNonInterleaved && mBytesPerPacket == 4 &&
               mFramesPerPacket == 1 && mBytesPerFrame == 4 && mBitsPerChannel == 32 &&
               mChannelsPerFrame >= 1 && mChannelsPerFrame <= 64 && std::isfinite(mSampleRate) &&
               mSampleRate > 0;
    }

    bool IsEqual(const AudioStreamBasicDescription& o) const {
        return mSampleRate == o.mSampleRate && mFormatID == o.mFormatID && mFormatFlags == o.mFormatFlags &&
               mBytesPerPacket == o.mBytesPerPacket && mFramesPerPacket == o.mFramesPerPacket &&
               mBytesPerFrame == o.mBytesPerFrame && mChannelsPerFrame == o.mChannelsPerFrame &&
               mBitsPerChannel == o.mBitsPerChannel;
    }
};
