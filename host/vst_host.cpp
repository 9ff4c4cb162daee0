/*
 * Loads a VST 2 plug-in and drives it through its C interface while checking that both sides keep
 * to the rules. load opens the library, obtains the effect and announces rate and block size;
 * after that the order is arrangement, resume, process, suspend. The plug-in's calls back arrive
 * in callback, which finds the host object and passes them to answer. Violations are added to
 * errors_ and the call still goes ahead, so the caller has to look at that list.
 */
#include "vst_host.h"

#include <dlfcn.h>

#include <cstring>

namespace orbivox::host {

namespace {

using EntryProc = AEffect* (*)(audioMasterCallback);

// The host that is calling an entry; the plug-in may call back with a null effect meanwhile.
thread_local VstHost* loadingHost = nullptr;

// Larger than the length limits need, so that a text somewhat over its limit still lands in the
// buffer and can be measured.
constexpr size_t kTextBuffer = 256;
// Fills the text buffer beforehand; the bytes at the end that still hold it count as not written.
constexpr char kSentinel = '\x7f';

// Channel counts without a case of their own, such as 3, 5 or 7, are sent as user defined.
VstInt32 arrangementType(int32_t channels) {
    switch (channels) {
    case 0:
        return kSpeakerArrEmpty;
    case 1:
        return kSpeakerArrMono;
    case 2:
        return kSpeakerArrStereo;
    case 4:
        return 11;
    case 6:
        return 15;
    case 8:
        return kSpeakerArr71Music;
    default:
        return kSpeakerArrUserDefined;
    }
}

// A host-owned arrangement of 8 + 112 x channels bytes, as hosts allocate them.
std::vector<unsigned char> makeArrangement(int32_t channels) {
    const int32_t entries = channels > 0 ? channels : 0;
    // The size follows the channel count and not the declared struct: 2 channels take 8 + 224 =
    // 232 bytes. The vector zeroes them, so fields not set below are 0. A count of zero or less
    // leaves only the header.
    std::vector<unsigned char> bytes(offsetof(VstSpeakerArrangement, speakers) +
                                     sizeof(VstSpeakerProperties) * static_cast<size_t>(entries));
    auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(bytes.data());
    arrangement->type = arrangementType(channels);
    arrangement->numChannels = channels;
    for (int32_t i = 0; i < entries; ++i) {
        arrangement->speakers[i].type = i + 1;
    }
    return bytes;
}

} // namespace

std::unique_ptr<VstHost> VstHost::load(const std::string& path, const Options& options, std::string& error) {
    std::unique_ptr<VstHost> host(new VstHost());
    host->options_ = options;
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a render; RTLD_LOCAL
    // keeps the plug-in's symbols out of later symbol lookups by other libraries.
    host->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (host->library_ == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + path + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryProc>(dlsym(host->library_, "VSTPluginMain"));
    if (entry == nullptr) {
        // Older VST 2 plug-ins export their entry point under this name.
        entry = reinterpret_cast<EntryProc>(dlsym(host->library_, "main"));
    }
    if (entry == nullptr) {
        error = path + " exports neither VSTPluginMain nor main";
        return nullptr;
    }
    // During the entry call the effect has no user pointer yet, so callbacks find the host through
    // this variable. It is per thread and is cleared right after the call.
    loadingHost = host.get();
    AEffect* effect = entry(&VstHost::callback);
    loadingHost = nullptr;
    // On failure effect_ is still null, so the destructor closes the library without sending
    // effClose.
    if (effect == nullptr || effect->magic != kEffectMagic || effect->dispatcher == nullptr) {
        error = path + " returned no valid effect";
        return nullptr;
    }
    // Both links must stand before effOpen: dispatch goes through effect_, and callbacks made
    // while opening find the host through user.
    effect->user = host.get();
    host->effect_ = effect;
    host->dispatch(effOpen);
    host->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(options.sampleRate));
    host->dispatch(effSetBlockSize, 0, options.maxBlockFrames);
    return host;
}

VstHost::~VstHost() {
    if (effect_ != nullptr) {
        // Stops processing first, so that the effect is closed in the suspended state.
        if (state_ == State::Resumed) {
            suspend();
        }
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;
    }
    if (library_ != nullptr) {
        // Comes last, because the effect's code lives in the library and has to be mapped while
        // effClose runs.
        dlclose(library_);
    }
}

void VstHost::fail(std::string message) {
    errors_.push_back(std::move(message));
}

VstIntPtr VstHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                            float opt) {
    // The user pointer comes first; the loading host covers calls with a null effect or one not
    // yet linked. With neither, only the version query gets a real answer.
    VstHost* host =
        effect != nullptr && effect->user != nullptr ? static_cast<VstHost*>(effect->user) : loadingHost;
    if (host == nullptr) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr VstHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(options_.sampleRate);
    case audioMasterGetBlockSize:
        return options_.maxBlockFrames;
    case audioMasterGetTime: {
        ++timeInfoRequests_;
        // Counted as an error, but answered all the same. Because resume sets the state only after
        // its two dispatches, a request made during them is recorded too.
        if (state_ != State::Resumed) {
            fail("time info requested while not processing");
        }
        timeInfo_ = VstTimeInfo{};
        timeInfo_.sampleRate = options_.sampleRate;
        timeInfo_.flags = kVstTransportPlaying;
        // Tempo is filled in only if the plug-in asked for it in value and the options have one;
        // the flag tells the plug-in whether the field is valid.
        if (options_.tempoBpm && (value & kVstTempoValid)) {
            timeInfo_.tempo = *options_.tempoBpm;
            timeInfo_.flags |= kVstTempoValid;
        }
        // Points to a member because the plug-in reads it after this call returns; the next
        // request overwrites it.
        return reinterpret_cast<VstIntPtr>(&timeInfo_);
    }
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        // effect_ is null until load has linked it, so a gesture made during the entry call is
        // recorded as an error.
        if (index < 0 || effect_ == nullptr || index >= effect_->numParams) {
            fail("parameter gesture or automation for index " + std::to_string(index));
        }
        return 1;
    default:
        return 0;
    }
}

VstIntPtr VstHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

bool VstHost::setSpeakerArrangement(int32_t inputs, int32_t outputs) {
    if (state_ == State::Resumed) {
        fail("speaker arrangement sent while processing");
    }
    auto input = makeArrangement(inputs);
    auto output = makeArrangement(outputs);
    // The input arrangement travels as an integer in value, the output one in ptr. Both buffers
    // are locals that live until the call returns. Only an answer of 1 counts as accepted.
    return dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(input.data()), output.data()) ==
           1;
}

void VstHost::setSampleRate(double rate) {
    if (state_ == State::Resumed) {
        fail("sample rate changed while processing");
    }
    // Stored before the dispatch, so a plug-in that asks for the rate during the call gets the new
    // one.
    options_.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void VstHost::resume() {
    if (state_ == State::Resumed) {
        fail("resumed twice");
    }
    // Switches the effect on before starting processing; suspend undoes the two in reverse order.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    state_ = State::Resumed;
}

void VstHost::suspend() {
    if (state_ != State::Resumed) {
        fail("suspended while not processing");
    }
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    // Set after the dispatches, so time info requested while the effect is stopping still counts
    // as requested during processing.
    state_ = State::Suspended;
}

void VstHost::setParameter(int32_t index, float value) {
    effect_->setParameter(effect_, index, value);
}

float VstHost::getParameter(int32_t index) {
    return effect_->getParameter(effect_, index);
}

// Measures how much the plug-in wrote by stripping untouched sentinels from the end, then checks
// that length against limit, terminator included: "Gain" counts as 5 bytes. An empty text still
// writes its terminator, so lastTextWritten_ tells it apart from an opcode that wrote nothing.
std::string VstHost::text(VstInt32 opcode, VstInt32 index, size_t limit, const char* what) {
    char buffer[kTextBuffer];
    std::memset(buffer, kSentinel, sizeof(buffer));
    dispatch(opcode, index, 0, buffer);
    size_t written = sizeof(buffer);
    while (written > 0 && buffer[written - 1] == kSentinel) {
        --written;
    }
    lastTextWritten_ = written > 0;
    if (written == 0) {
        return {};
    }
    const void* end = std::memchr(buffer, '\0', written);
    if (end == nullptr) {
        fail(std::string(what) + " written without a terminator");
        // Uses the measured length, as there is no terminator to stop at.
        return std::string(buffer, written);
    }
    if (written > limit) {
        fail(std::string(what) + " wrote " + std::to_string(written) + " bytes into a buffer of " +
             std::to_string(limit));
    }
    return std::string(buffer);
}

std::string VstHost::parameterName(int32_t index) {
    return text(effGetParamName, index, kVstExtMaxParamStrLen, "parameter name");
}
std::string VstHost::parameterLabel(int32_t index) {
    return text(effGetParamLabel, index, kVstExtMaxParamStrLen, "parameter label");
}
std::string VstHost::parameterDisplay(int32_t index) {
    return text(effGetParamDisplay, index, kVstExtMaxParamStrLen, "parameter display");
}
std::string VstHost::effectName() {
    return text(effGetEffectName, 0, kVstMaxEffectNameLen, "effect name");
}
std::string VstHost::vendorString() {
    return text(effGetVendorString, 0, kVstMaxVendorStrLen, "vendor string");
}
std::string VstHost::productString() {
    return text(effGetProductString, 0, kVstMaxProductStrLen, "product string");
}
std::string VstHost::programName() {
    return text(effGetProgramName, 0, kVstMaxProgNameLen, "program name");
}

void VstHost::process(const float* const* inputs, float* const* outputs, int32_t frames) {
    if (state_ != State::Resumed) {
        fail("process called while not resumed");
    }
    if (frames > options_.maxBlockFrames) {
        fail("block of " + std::to_string(frames) + " frames above the announced maximum");
    }
    // The caller must supply as many output buffers as the effect declares, since the loops below
    // touch each of them.
    const int32_t numOutputs = effect_->numOutputs;
    if (options_.garbageOutputs) {
        for (int32_t b = 0; b < numOutputs; ++b) {
            for (int32_t f = 0; f < frames; ++f) {
                // memcpy moves the exact bit pattern without going through float arithmetic or
                // breaking the aliasing rules.
                std::memcpy(&outputs[b][f], &kGarbagePattern, sizeof(float));
            }
        }
    }
    effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
    for (int32_t b = 0; b < numOutputs; ++b) {
        for (int32_t f = 0; f < frames; ++f) {
            uint32_t bits = 0;
            std::memcpy(&bits, &outputs[b][f], sizeof(bits));
            // Compares bits and not floats, since a NaN never equals itself. The scan also runs
            // when garbageOutputs is off.
            if (bits == kGarbagePattern) {
                fail("output " + std::to_string(b) + " frame " + std::to_string(f) + " left unwritten");
                // Stops at the first hit, so a block adds at most one such error instead of one
                // per frame.
                return;
            }
        }
    }
}

} // namespace orbivox::host
