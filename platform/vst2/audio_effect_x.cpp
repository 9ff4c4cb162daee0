/*
 * Turns the VST 2 requests of the host into calls of virtual methods, one per opcode, and hands
 * every opcode it does not list to AudioEffect::dispatcher. Text answers pass through a scratch
 * buffer, while pin and parameter records are filled directly in the host's memory. The remaining
 * methods fetch time info from the host and manage heap copies of speaker arrangements, where
 * matchArrangement relies on allocateArrangement to release the old record and check the count.
 */
#include "audio_effect_x.h"

#include <cstdlib>
#include <cstring>

#include "vst_host_strings.h"

AudioEffectX::AudioEffectX(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : AudioEffect(host, programs, params) {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effGetProgramNameIndexed:
        // value carries the category and index the program, so they reach the method in the
        // opposite order to the request.
        return writeAnsweredHostText(ptr, kVstMaxProgNameLen, [&](char* t) {
            return getProgramNameIndexed(static_cast<VstInt32>(value), index, t);
        });
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetInputProperties:
        return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // The input arrangement travels in value and the output one in ptr. Neither is checked for
        // null here, so an override has to do it.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement: {
        auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
        auto** output = static_cast<VstSpeakerArrangement**>(ptr);
        // The default getSpeakerArrangement stores nullptr through both pointers, so both must be
        // present.
        if (input == nullptr || output == nullptr) {
            return 0;
        }
        return getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case effGetEffectName:
        return writeAnsweredHostText(ptr, kVstMaxEffectNameLen, [&](char* t) { return getEffectName(t); });
    case effGetVendorString:
        return writeAnsweredHostText(ptr, kVstMaxVendorStrLen, [&](char* t) { return getVendorString(t); });
    case effGetProductString:
        return writeAnsweredHostText(ptr, kVstMaxProductStrLen, [&](char* t) { return getProductString(t); });
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        if (ptr == nullptr) {
            return 0;
        } else {
            // canDo takes a writable char*, so it gets a local copy of at most 255 characters
            // instead of the host's string.
            HostText text(static_cast<const char*>(ptr));
            return canDo(text.data());
        }
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        return ptr != nullptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1
                                                                                                          : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The filter goes in value, and the host's integer answer is the address of its record.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels) {
    if (arrangement == nullptr) {
        return false;
    }
    // Released before the count is checked, so a refused count also leaves *arrangement null. On
    // entry it must be null or a block that free accepts.
    deallocateArrangement(arrangement);
    if (channels < 0 || channels > kMaxArrangementChannels) {
        return false;
    }
    const VstInt32 entries = channels > 8 ? channels : 8;
    // Two channels still reserve 8 entries, 8 + 112 x 8 = 904 bytes, so the whole declared struct
    // is backed by memory; 10 channels take 1128.
    const size_t size = offsetof(VstSpeakerArrangement, speakers) + sizeof(VstSpeakerProperties) * entries;
    auto* record = static_cast<VstSpeakerArrangement*>(std::calloc(1, size));
    if (record == nullptr) {
        return false;
    }
    record->numChannels = channels;
    *arrangement = record;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (arrangement == nullptr) {
        return false;
    }
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (to == nullptr || from == nullptr) {
        return false;
    }
    // from must not be the record held in *to, which the next call frees before the copy.
    const VstInt32 channels = from->numChannels;
    if (!allocateArrangement(to, channels)) {
        return false;
    }
    (*to)->type = from->type;
    // The host allocates 8 + 112 x numChannels bytes: copy no further than its channels.
    std::memcpy((*to)->speakers, from->speakers,
                sizeof(VstSpeakerProperties) * static_cast<size_t>(channels));
    return true;
}
