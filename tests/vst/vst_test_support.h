// A minimal host callback and helpers for tests that construct OrbivoxVST directly.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "orbivox_vst.h"

namespace orbivox::testing {

// What the callback answers; tests set it before they render.
struct FakeHost {
    std::optional<double> tempo;
    std::atomic<int> timeRequests{0};
    VstTimeInfo time{};
};

inline FakeHost& fakeHost() {
    static FakeHost host;
    return host;
}

inline VstIntPtr fakeCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
    FakeHost& host = fakeHost();
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        ++host.timeRequests;
        host.time = VstTimeInfo{};
        host.time.sampleRate = 44100.0;
        if (host.tempo && (value & kVstTempoValid)) {
            host.time.tempo = *host.tempo;
            host.time.flags = kVstTempoValid;
        }
        return reinterpret_cast<VstIntPtr>(&host.time);
    default:
        return 0;
    }
}

inline std::unique_ptr<OrbivoxVST> makeEffect() {
    return std::make_unique<OrbivoxVST>(&fakeCallback);
}

// A host-owned arrangement of 8 + 112 x channels bytes.
struct HostArrangement {
    explicit HostArrangement(int32_t channels, int32_t type = kSpeakerArrUserDefined)
        : bytes(std::max<size_t>(sizeof(VstSpeakerArrangement),
                                 8 + 112 * static_cast<size_t>(channels > 0 ? channels : 0))) {
        record()->type = type;
        record()->numChannels = channels;
        for (int32_t i = 0; i < channels; ++i) {
            record()->speakers[i].type = 100 + i;
        }
    }
    VstSpeakerArrangement* record() { return reinterpret_cast<VstSpeakerArrangement*>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

inline bool arrange(OrbivoxVST& effect, int32_t inputs, int32_t outputs) {
    HostArrangement in(inputs);
    HostArrangement out(outputs);
    return effect.setSpeakerArrangement(in.record(), out.record());
}

// Eight channels of frames samples each, and the pointer arrays a host hands in.
struct Buffers {
    explicit Buffers(int32_t frames, float fill = 0.0f)
        : frames(frames), data(8, std::vector<float>(static_cast<size_t>(frames > 0 ? frames : 1), fill)) {
        for (int c = 0; c < 8; ++c) {
            pointers[c] = data[c].data();
        }
    }
    int32_t frames;
    std::vector<std::vector<float>> data;
    std::array<float*, 8> pointers{};
    float** ptrs() { return pointers.data(); }
};

// A garbage value no arithmetic makes, to see which samples the renderer writes.
inline float garbage() {
    return std::numeric_limits<float>::quiet_NaN();
}

// Slot k's parameter for setting j.
constexpr int32_t slotParam(int32_t k, int32_t j) {
    return kVstParamSourceBlock + 7 * k + j;
}

} // namespace orbivox::testing
