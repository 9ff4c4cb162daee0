// Opens the effect through its component entry and drives it through the property and parameter
// interface only, the way a host does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "au_host.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace orbivox::test {

using host::AuHost;
using host::ParameterRecorder;

// Non-interleaved audio: one row per channel.
struct Audio {
    std::vector<std::vector<float>> rows;
    Audio(UInt32 channels, UInt32 frames) : rows(channels, std::vector<float>(frames, 0.0f)) {}
    // The pointers refer to this object's rows, so they hold only while the Audio lives and its
    // rows are not resized.
    std::vector<const float*> in() const {
        std::vector<const float*> p;
        for (auto& r : rows) {
            p.push_back(r.data());
        }
        return p;
    }
    std::vector<float*> out() {
        std::vector<float*> p;
        for (auto& r : rows) {
            p.push_back(r.data());
        }
        return p;
    }
};

// Deterministic test signal: a different decaying tone per channel.
inline Audio testSignal(UInt32 channels, UInt32 frames, UInt32 start = 0) {
    Audio a(channels, frames);
    for (UInt32 c = 0; c < channels; ++c) {
        for (UInt32 f = 0; f < frames; ++f) {
            const double t = double(start + f);
            // Channel 0 advances 0.03 radians per frame and channel 1 0.06, so swapped channels
            // show up. The sum stays within 0.6 in magnitude.
            a.rows[c][f] =
                static_cast<float>(0.5 * std::sin(t * 0.03 * (c + 1)) + 0.1 * std::cos(t * 0.0071));
        }
    }
    return a;
}

inline std::unique_ptr<AuHost> openEffect() {
    OSStatus status = noErr;
    auto host = AuHost::open(&OrbivoxEntry, kOrbivoxComponentDescription, &status);
    EXPECT_EQ(status, noErr);
    // EXPECT does not stop the function, so a failed open can arrive here too and must not be
    // dereferenced.
    if (host) {
        host->setStrictOutputs(true);
    }
    return host;
}

// Opens, sets the formats and, when asked, initialises.
inline std::unique_ptr<AuHost> openConfigured(UInt32 inputs, UInt32 outputs, bool initialise = true,
                                              double rate = 44100.0) {
    auto host = openEffect();
    EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, rate, inputs), noErr);
    EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Output, rate, outputs), noErr);
    // Passing false leaves room for settings that have to come first; the maximum slice size, for
    // one, is refused after initialisation.
    if (initialise) {
        EXPECT_EQ(host->initialize(), noErr);
    }
    return host;
}

// Renders `blocks` blocks of `frames` of the test signal and returns all output.
inline Audio renderSignal(AuHost& host, UInt32 frames, UInt32 blocks = 1, UInt32 start = 0) {
    Audio all(host.outputChannels(), frames * blocks);
    for (UInt32 b = 0; b < blocks; ++b) {
        // The signal continues across blocks: with 256 frames and start 0, block 1 begins at t =
        // 256.
        Audio in = testSignal(host.inputChannels(), frames, start + b * frames);
        Audio out(host.outputChannels(), frames);
        // The pointer vectors are temporaries that live until the end of this full expression,
        // which covers the render call.
        EXPECT_EQ(host.render(in.in().data(), out.out().data(), frames), noErr);
        for (UInt32 c = 0; c < host.outputChannels(); ++c) {
            std::copy(out.rows[c].begin(), out.rows[c].end(), all.rows[c].begin() + b * frames);
        }
    }
    EXPECT_TRUE(host.faults().empty()) << host.faults().front();
    return all;
}

inline AudioUnitParameterEvent immediateEvent(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate = {offset, value};
    return e;
}

// A start below zero describes a ramp that began before the block: start -10 with 50 frames ends
// at frame 40. Zero initialisation leaves the event on element 0.
inline AudioUnitParameterEvent rampEvent(AudioUnitParameterID id, SInt32 start, UInt32 frames, float from,
                                         float to) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp = {start, frames, from, to};
    return e;
}

// Compares bit patterns, so 0.0 and -0.0 differ while NaNs with equal bits match. The length check
// comes first to keep memcmp inside both rows.
inline bool sameBits(const Audio& a, const Audio& b) {
    if (a.rows.size() != b.rows.size()) {
        return false;
    }
    for (size_t c = 0; c < a.rows.size(); ++c) {
        if (a.rows[c].size() != b.rows[c].size() ||
            std::memcmp(a.rows[c].data(), b.rows[c].data(), a.rows[c].size() * sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

// Squares are summed in double, where even the smallest float does not vanish, so 0.0 means that
// each sample is exactly zero.
inline double energy(const std::vector<float>& row) {
    double e = 0;
    for (float v : row) {
        e += double(v) * v;
    }
    return e;
}

} // namespace orbivox::test
