// A strict VST 2 host of our own: loads a plug-in with dlopen, calls its entry with a host
// callback that answers version, sample rate, block size and time info (with an optional tempo),
// and drives it through the dispatcher, processReplacing and the parameter slots. It checks its
// own call order (entry, open, sample rate, block size, resume, process, suspend, close), hands
// in garbage-filled output buffers and reports every output sample the plug-in left unwritten,
// every host text it wrote past its limit or without a terminator, and every misuse it sees.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vst_abi.h"

namespace orbivox::host {

class VstHost {
public:
    struct Options {
        double sampleRate = 44100.0;
        int32_t maxBlockFrames = 512;
        std::optional<double> tempoBpm; // time info reports it as valid; none: no tempo flag
        bool garbageOutputs = true;
    };

    // Loads and opens the plug-in (entry, effOpen, sample rate, block size); null with error set
    // when that fails.
    static std::unique_ptr<VstHost> load(const std::string& path, const Options& options, std::string& error);
    ~VstHost(); // suspends if needed, closes the effect, unloads the library
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Sends input and output arrangements of these channel counts (type from the count); the
    // plug-in's answer.
    bool setSpeakerArrangement(int32_t inputs, int32_t outputs);
    void setSampleRate(double rate); // only while suspended
    void resume();                   // effMainsChanged 1, then effStartProcess
    void suspend();                  // effStopProcess, then effMainsChanged 0

    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    // Text requests through a sentinel-filled buffer; limit is the size the text must fit in.
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::string programName();
    // True when the plug-in wrote anything into the buffer at the last text request.
    bool lastTextWritten() const { return lastTextWritten_; }

    // One block: inputs holds numInputs buffers (null: silence), outputs numOutputs buffers of
    // frames samples. Outputs are filled with a garbage pattern first when the options say so.
    void process(const float* const* inputs, float* const* outputs, int32_t frames);

    void setTempo(std::optional<double> tempoBpm) { options_.tempoBpm = tempoBpm; }
    int32_t timeInfoRequests() const { return timeInfoRequests_; }
    const Options& options() const { return options_; }

    // Every misuse found so far (the host's own call order and the plug-in's behaviour).
    const std::vector<std::string>& errors() const { return errors_; }

private:
    VstHost() = default;
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string text(VstInt32 opcode, VstInt32 index, size_t limit, const char* what);
    void fail(std::string message);

    enum class State { Opened, Resumed, Suspended };

    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    Options options_;
    State state_ = State::Opened;
    VstTimeInfo timeInfo_{};
    int32_t timeInfoRequests_ = 0;
    bool lastTextWritten_ = false;
    std::vector<std::string> errors_;
};

// The bit pattern with which output buffers are filled before every block (a NaN that no
// arithmetic produces).
constexpr uint32_t kGarbagePattern = 0x7FBADBADu;

} // namespace orbivox::host
