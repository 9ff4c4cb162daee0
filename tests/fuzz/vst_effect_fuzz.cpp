// The VST target: a fresh instance of orbivox_vst.so per input, driven through the binary
// interface by a sequence of calls decoded from the input: dispatcher requests with any opcode,
// index, value and opt (ptr null, or the buffers and records the opcode takes, or a buffer of
// random size and content), setParameter and getParameter with any index and value, and
// processReplacing with any frame count. After every call the invariants are checked.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "invariants.h"
#include "vst_fuzz_protocol.h"
#include "vst_plugin_loader.h"

namespace orbivox::fuzz {
namespace {

using validation::StringProbe;

// The session checks this count and the channel count against the effect record before relying on
// them, because they size the parameter snapshot and the buffer arrays.
constexpr int kParams = 71;
constexpr int kChannels = 8;
constexpr int kMaxFrames = 4096;

// What the host callback serves, and what it saw.
struct HostState {
    // Null while the entry point runs and again once the session is over; in between it is the one
    // effect record a callback may name.
    AEffect* effect = nullptr;
    VstTimeInfo timeInfo{};
    bool serveTime = true;
};
// The callback is a plain function with no user pointer, so its state has to sit at namespace
// scope. Each session resets it before creating its effect.
HostState host;

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
    // The entry point may call back before it has returned its record, so while host.effect is
    // null a callback with any record passes. A null record passes at all times.
    ORBIVOX_FUZZ_CHECK(effect == nullptr || effect == host.effect || host.effect == nullptr,
                       "callback for a foreign effect record");
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        // An automate callback must name a real parameter, 0 to 70, and carry a value the host
        // could store as it is. Testing for a finite value first makes a NaN fail here explicitly.
        ORBIVOX_FUZZ_CHECK(index >= 0 && index < kParams, "automate index %d", index);
        ORBIVOX_FUZZ_CHECK(std::isfinite(opt) && opt >= 0.0f && opt <= 1.0f, "automate value %g", opt);
        return 0;
    case audioMasterGetTime:
        (void)value;
        // The address is that of a namespace-scope object, so it stays valid after the callback
        // returns. Returning 0 is the case of a host that has no time information to give.
        return host.serveTime ? reinterpret_cast<VstIntPtr>(&host.timeInfo) : 0;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

// Peak input sum times the widest filter any path may use (binaural: the head-related
// responses; LFE layouts: the crossover and the DC blocker), at gains of at most one.
float renderBound(float inputPeakSum) {
    // Fields not set here keep the defaults of the struct, so the bound depends only on the input
    // level and the filter headroom.
    validation::OutputBoundInputs in;
    in.inputPeakSum = inputPeakSum;
    in.filterHeadroom = validation::worstFilterHeadroom();
    return validation::outputBound(in);
}

// Drives one effect through its whole life: created and opened, called until the input runs out or
// a close is drawn, then closed. The input reader is held by reference and must outlive the
// session.
class VstSession {
public:
    explicit VstSession(FuzzInput& in) : in(in) {}

    void run() {
        VstEntry entry = loadVstEntry();
        ORBIVOX_FUZZ_CHECK(entry != nullptr, "orbivox_vst.so not loadable (set ORBIVOX_VST_SO)");
        // Reset before the entry point is called, because the effect may already ask for the
        // version, the sample rate or the time while it is being built.
        host = HostState{};
        host.timeInfo.tempo = 120.0;
        host.timeInfo.sampleRate = 48000.0;
        // Only the tempo is flagged as valid, so the effect has no ground to trust the other
        // position fields, which stay zero.
        host.timeInfo.flags = kVstTempoValid;
        effect = entry(hostCallback);
        ORBIVOX_FUZZ_CHECK(effect != nullptr, "entry returned no effect");
        // From here on the callback rejects any other effect record.
        host.effect = effect;
        ORBIVOX_FUZZ_CHECK(effect->magic == kEffectMagic, "magic");
        // These checks come before any other use of the record: the parameter loops and the arrays
        // of eight buffer pointers are correct only if the counts match.
        ORBIVOX_FUZZ_CHECK(effect->numParams == kParams && effect->numInputs == kChannels &&
                               effect->numOutputs == kChannels,
                           "counts %d %d %d", effect->numParams, effect->numInputs, effect->numOutputs);
        ORBIVOX_FUZZ_CHECK((effect->flags & effFlagsCanReplacing) && effect->processReplacing != nullptr,
                           "no processReplacing");
        dispatch(effOpen, 0, 0, nullptr, 0.0f);
        // Keeps effClose to one per session: either a step sends it and the loop ends, or it is
        // sent after the loop when the input has run out.
        bool closed = false;
        while (!in.done() && !closed)
            closed = step();
        if (!closed)
            dispatch(effClose, 0, 0, nullptr, 0.0f);
        // The record may be gone after the close, so the host forgets the pointer instead of
        // comparing later callbacks with it.
        host.effect = nullptr;
    }

private:
    // Dispatcher requests go through here, so the trace shows them in order, each written before
    // its call is made.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        ORBIVOX_FUZZ_TRACE("dispatch %d index %d value %ld ptr %p opt %g", opcode, index,
                           static_cast<long>(value), ptr, static_cast<double>(opt));
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // One call; true when it closed the effect.
    bool step() {
        // The table has ten entries, and dispatch, set and process fill two each, so an even draw
        // picks them twice as often as the others. Entries 6 and 7, for instance, both lead to
        // process.
        switch (kVstCallOfByte[in.below(kVstCallBytes)]) {
        case VstCall::Dispatch:
            // Returns before the read-backs, since after effClose the effect record must not be
            // touched again.
            if (dispatchKnown())
                return true;
            break;
        case VstCall::DispatchAnything:
            dispatchAnything();
            break;
        case VstCall::SetParameter:
            setParameter();
            break;
        case VstCall::GetParameter:
            getParameter();
            break;
        case VstCall::Process:
            process();
            break;
        case VstCall::Arrangement:
            arrangement();
            break;
        case VstCall::Texts:
            texts(in.smallInt(kVstIndexLow, kVstIndexHigh));
            break;
        }
        // Runs after each call that leaves the effect open, so a damaged parameter is reported at
        // the step that caused it and not many calls later.
        checkReadBacks();
        return false;
    }

    // Calls the record's function pointer directly, without a trace line, because each step makes
    // over seventy of these calls.
    float readBack(VstInt32 index) { return effect->getParameter(effect, index); }

    void checkReadBacks() {
        for (VstInt32 i = 0; i < kParams; ++i) {
            const float v = readBack(i);
            ORBIVOX_FUZZ_CHECK(validation::readBackInRange(v, 0.0f, 1.0f), "parameter %d reads %g", i, v);
        }
        // Indices just outside the range, far outside it and at the smallest 32-bit value must
        // read as zero. The smallest value is written as a subtraction because 2147483648 does not
        // fit an int, and the list needs a single element type.
        for (VstInt32 i : {-1, kParams, 1000, -2147483647 - 1})
            ORBIVOX_FUZZ_CHECK(readBack(i) == 0.0f, "parameter %d reads %g", i, readBack(i));
    }

    void setParameter() {
        const VstInt32 index = in.smallInt(kVstIndexLow, kVstIndexHigh);
        const float value = in.value(0.0f, 1.0f);
        // A full snapshot, not just the addressed parameter, so that a stray write to a neighbour
        // is noticed too.
        float before[kParams];
        for (VstInt32 i = 0; i < kParams; ++i)
            before[i] = readBack(i);
        ORBIVOX_FUZZ_TRACE("setParameter %d %g", index, static_cast<double>(value));
        effect->setParameter(effect, index, value);
        // A write with a non-finite value or an index outside 0 to 70 must change nothing. Index
        // 71 with value 0.5 is such a write. Other writes are not compared here; the read-backs
        // after the step only require the results to lie within 0 to 1.
        if (!std::isfinite(value) || index < 0 || index >= kParams) {
            for (VstInt32 i = 0; i < kParams; ++i) {
                const float after = readBack(i);
                // Exact comparison is intended: an ignored write leaves the stored value alone, so
                // both reads must give the same number.
                ORBIVOX_FUZZ_CHECK(after == before[i],
                                   "ignored write (%d, %g) changed parameter %d from %g to %g", index, value,
                                   i, before[i], after);
            }
        }
    }

    void getParameter() {
        // Any 32-bit index can be drawn here, a wider spread than the fixed list in the
        // read-backs. A valid index needs no check of its own, as the read-backs cover its range.
        const VstInt32 index = in.i32();
        const float v = readBack(index);
        if (index < 0 || index >= kParams)
            ORBIVOX_FUZZ_CHECK(v == 0.0f, "parameter %d reads %g", index, v);
    }

    void process() {
        VstInt32 frames = in.smallInt(kVstFramesLow, kVstFramesHigh);
        // Bounds the memory and time of one block: 10000 becomes 1808 and 8192 becomes 0. Counts
        // of zero or below pass through unchanged.
        if (frames > kMaxFrames)
            frames %= kMaxFrames;
        // The buffers get no frames when the count is negative, yet the effect still receives the
        // negative count, so it must not touch any sample.
        const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
        // One byte sets up the whole block: 0x80 makes it loud, 0x40 admits noise, and the low
        // three bits steer the host time. With 0x43 the level is normal, channel 0 gets noise (67
        // % 4 is 3), time is served, the tempo is drawn and flagged as valid.
        const uint8_t style = in.u8();
        float inputPeakSum = 0.0f;
        for (int c = 0; c < kChannels; ++c) {
            inputs[c].assign(n, 0.0f);
            outputs[c].assign(n, 0.0f);
            float peak = 0.0f;
            const float scale = (style & 0x80) ? 1000.0f : 1.0f;
            for (size_t f = 0; f < n; ++f) {
                float x = 0.0f;
                // The waveform moves on by one per channel, so a block mixes silence, sines and
                // impulses. Noise takes an input byte per sample, so it needs its own bit: with
                // modulo 4, two of the eight channels get it, and 600 frames use up to 1200 bytes.
                switch ((style & 0x40) ? (style + c) % 4 : (style + c) % 3) {
                case 0:
                    x = 0.0f;
                    break;
                case 1:
                    // Adding the channel number shifts the phase, so the sine channels are not
                    // copies of each other.
                    x = scale * std::sin(0.05f * static_cast<float>(f + c));
                    break;
                case 2:
                    // Single impulses at frames 0, 64, 128 and so on, with silence between them in
                    // which a filter's ringing can be seen.
                    x = (f % 64 == 0) ? scale : 0.0f;
                    break;
                case 3:
                    // A signed byte maps to -1 up to 127/128 before scaling, so the noise stays
                    // within the same peak as the other waveforms.
                    x = scale * (static_cast<float>(static_cast<int8_t>(in.u8())) / 128.0f);
                    break;
                }
                inputs[c][f] = x;
                peak = std::max(peak, std::fabs(x));
            }
            // Adding the peaks covers the worst case, in which all channels reach their maximum
            // together and are mixed into one output.
            inputPeakSum += peak;
            // Taken again for each block, because assign may move a vector's storage when it
            // grows.
            inPtr[c] = inputs[c].data();
            outPtr[c] = outputs[c].data();
        }
        // Replacing processing must overwrite its outputs, so the zeros from assign are filled
        // over first; otherwise an effect that skipped frames would look like one that produced
        // silence.
        validation::fillGarbage(outPtr, kChannels, static_cast<int32_t>(n), style);
        // The time settings must be in place before processReplacing, since the effect can ask for
        // them from inside that call.
        host.serveTime = (style & 1) != 0;
        host.timeInfo.tempo = (style & 2) ? in.value(1.0f, 300.0f) : 120.0;
        host.timeInfo.flags = (style & 4) ? 0 : kVstTempoValid;
        ORBIVOX_FUZZ_TRACE("process %d frames, style %d, input peak sum %g", frames, style,
                           static_cast<double>(inputPeakSum));
        effect->processReplacing(effect, inPtr, outPtr, frames);
        // Looked for before the level check, because a NaN compares false with any bound and could
        // pass it unnoticed.
        const auto bad = validation::firstNonFinite(outPtr, kChannels, static_cast<int32_t>(n));
        ORBIVOX_FUZZ_CHECK(!bad.found(), "non-finite output at channel %d frame %d (frames %d)", bad.channel,
                           bad.frame, frames);
        // Filter and delay histories carry earlier input into this block: the bound follows the
        // loudest input the instance has had.
        loudestInputSum = std::max(loudestInputSum, inputPeakSum);
        // The bound never shrinks within a session: after a block with a peak sum of 5, a silent
        // block is still allowed the output that 5 permits.
        const float bound = renderBound(loudestInputSum);
        const auto loud = validation::firstAbove(outPtr, kChannels, static_cast<int32_t>(n), bound);
        // The found test in the message arguments keeps the buffers from being indexed with a
        // position that was never set.
        ORBIVOX_FUZZ_CHECK(!loud.found(), "output %g above the bound %g at channel %d frame %d",
                           loud.found() ? outPtr[loud.channel][loud.frame] : 0.0f, bound, loud.channel,
                           loud.frame);
    }

    // A host-owned arrangement record of exactly the size its channel count asks for.
    std::unique_ptr<uint8_t[]> makeArrangement(VstInt32 channels, size_t* size) {
        // A count of -1 stores no speakers, so the record ends where the speaker array would
        // begin, while numChannels still says -1.
        const VstInt32 stored = std::clamp(channels, 0, 64);
        *size = offsetof(VstSpeakerArrangement, speakers) + sizeof(VstSpeakerProperties) * stored;
        auto bytes = std::make_unique<uint8_t[]>(*size);
        std::memset(bytes.get(), 0, *size);
        auto* record = reinterpret_cast<VstSpeakerArrangement*>(bytes.get());
        record->type = in.smallInt(-2, 28);
        record->numChannels = channels;
        return bytes;
    }

    // For records that belong to the effect: they are only read here, never freed. Null is
    // accepted as the answer of an effect that offers none.
    void checkOwnArrangement(const VstSpeakerArrangement* a) {
        if (a == nullptr)
            return;
        // Must precede the loop below, which trusts the count.
        ORBIVOX_FUZZ_CHECK(a->numChannels >= 0 && a->numChannels <= kChannels, "arrangement of %d channels",
                           a->numChannels);
        // Volatile keeps the compiler from dropping reads whose result is not used.
        volatile int sink = 0;
        for (VstInt32 k = 0; k < a->numChannels; ++k)
            sink = sink + a->speakers[k].type; // touches every entry the count claims
    }

    void arrangement() {
        size_t inSize = 0, outSize = 0;
        // The two declarators are evaluated in order, so the input count is always drawn before
        // the output count.
        const VstInt32 inChannels = in.smallInt(kVstChannelsLow, kVstChannelsHigh),
                       outChannels = in.smallInt(kVstChannelsLow, kVstChannelsHigh);
        auto inRecord = makeArrangement(inChannels, &inSize);
        auto outRecord = makeArrangement(outChannels, &outSize);
        // The low four bits each replace one pointer by null. With 5, the set call gets no input
        // record and the get call is asked only for the output arrangement, so inOwn stays null
        // and its check is skipped.
        const uint8_t nulls = in.u8();
        // These two locals hide the member arrays of the same names that process uses.
        void* inPtr = (nulls & 1) ? nullptr : inRecord.get();
        void* outPtr = (nulls & 2) ? nullptr : outRecord.get();
        // This request carries the input record in the value argument and the output record in
        // ptr, hence the cast. Both records stay alive until the function returns.
        dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(inPtr), outPtr, 0.0f);
        VstSpeakerArrangement* inOwn = nullptr;
        VstSpeakerArrangement* outOwn = nullptr;
        dispatch(effGetSpeakerArrangement, 0, (nulls & 4) ? 0 : reinterpret_cast<VstIntPtr>(&inOwn),
                 (nulls & 8) ? nullptr : &outOwn, 0.0f);
        checkOwnArrangement(inOwn);
        checkOwnArrangement(outOwn);
    }

    void probeText(VstInt32 opcode, VstInt32 index, size_t capacity, bool untouchedAllowed) {
        // The probe is built with the capacity of the request and checked after the call; an empty
        // problem text means the answer was acceptable.
        StringProbe probe(capacity);
        dispatch(opcode, index, 0, probe.data(), 0.0f);
        const std::string problem = probe.check(untouchedAllowed);
        ORBIVOX_FUZZ_CHECK(problem.empty(), "opcode %d index %d: %s", opcode, index, problem.c_str());
    }

    void texts(VstInt32 index) {
        // Names and displays are demanded only for 0 to 13, labels for all 71 parameters. At index
        // 20 the label must be written but the other two may be left untouched; at 71 all three
        // may.
        const bool named = index >= 0 && index <= 13;
        const bool valid = index >= 0 && index < kParams;
        probeText(effGetParamName, index, kVstExtMaxParamStrLen, !named);
        probeText(effGetParamDisplay, index, kVstExtMaxParamStrLen, !named);
        probeText(effGetParamLabel, index, kVstExtMaxParamStrLen, !valid);
    }

    // Opcodes whose ptr the standard defines get that (or null); others whatever is drawn.
    bool dispatchKnown() {
        const VstInt32 opcode = kVstKnownOpcodes[in.below(kVstKnownOpcodeCount)];
        const VstInt32 index = in.smallInt(kVstIndexLow, kVstIndexHigh);
        // True for 32 of 256 byte values, one in eight. It is drawn before the switch, so the
        // opcode, index and null bytes sit at the same place for each opcode.
        const bool nullPtr = in.u8() < 32;
        switch (opcode) {
        case effClose:
            if (in.u8() < 64) { // closing ends the session, so only now and then
                dispatch(effClose, 0, 0, nullptr, 0.0f);
                return true;
            }
            return false;
        case effSetProgramName:
        case effCanDo:
        case effString2Parameter: {
            // The extra byte leaves room for the terminator, so a drawn length of 0 still gives a
            // valid empty string. A zero among the drawn bytes simply ends the text early.
            std::vector<char> text(in.below(64) + 1);
            in.bytes(text.data(), text.size() - 1);
            text.back() = '\0';
            ORBIVOX_FUZZ_TRACE("  text of %zu bytes: \"%s\"", text.size() - 1, text.data());
            dispatch(opcode, index, 0, nullPtr ? nullptr : text.data(), 0.0f);
            break;
        }
        case effGetProgramName:
        case effGetProgramNameIndexed:
            if (nullPtr)
                dispatch(opcode, index, 0, nullptr, 0.0f);
            else
                probeText(opcode, index, kVstMaxProgNameLen, opcode == effGetProgramNameIndexed);
            break;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            if (nullPtr)
                dispatch(opcode, index, 0, nullptr, 0.0f);
            else
                texts(index);
            break;
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString: {
            // The capacity follows the opcode, because the effect name has its own limit while the
            // vendor and product strings share one.
            const size_t capacity = opcode == effGetEffectName ? kVstMaxEffectNameLen : kVstMaxVendorStrLen;
            if (nullPtr)
                dispatch(opcode, index, 0, nullptr, 0.0f);
            else
                probeText(opcode, index, capacity, false);
            break;
        }
        case effEditGetRect: {
            ERect* rect = nullptr;
            dispatch(opcode, 0, 0, nullPtr ? nullptr : &rect, 0.0f);
            if (rect != nullptr) {
                // The volatile read really fetches the fields, so a pointer to an invalid
                // rectangle fails here.
                volatile VstInt16 w = rect->right - rect->left;
                (void)w;
            }
            break;
        }
        case effGetChunk: {
            void* chunk = nullptr;
            const VstIntPtr size = dispatch(opcode, index, 0, nullPtr ? nullptr : &chunk, 0.0f);
            // A negative size would turn into an enormous one in the conversion to size_t below.
            ORBIVOX_FUZZ_CHECK(size >= 0, "chunk size %ld", static_cast<long>(size));
            if (chunk != nullptr && size > 0) {
                std::vector<uint8_t> copy(static_cast<size_t>(size));
                // Copying reads each byte the effect claims to have provided. The chunk itself
                // stays the effect's property and is not freed.
                std::memcpy(copy.data(), chunk, copy.size());
            }
            break;
        }
        case effSetChunk: {
            // The buffer lives only for this call, so the effect has to copy what it wants to
            // keep. Its length travels in the value argument, and zero is a possible length.
            std::vector<uint8_t> data(in.below(128));
            in.bytes(data.data(), data.size());
            dispatch(opcode, index, static_cast<VstIntPtr>(data.size()), nullPtr ? nullptr : data.data(),
                     0.0f);
            break;
        }
        case effGetInputProperties:
        case effGetOutputProperties: {
            // A zeroed record on the heap with exactly the size of the type, so a write past its
            // end leaves the allocation.
            auto pin = std::make_unique<VstPinProperties>();
            std::memset(pin.get(), 0, sizeof(VstPinProperties));
            dispatch(opcode, index, 0, nullPtr ? nullptr : pin.get(), 0.0f);
            break;
        }
        case effGetParameterProperties: {
            auto props = std::make_unique<VstParameterProperties>();
            std::memset(props.get(), 0, sizeof(VstParameterProperties));
            dispatch(opcode, index, 0, nullPtr ? nullptr : props.get(), 0.0f);
            break;
        }
        case effSetSampleRate:
            // The sample rate is the one setting here that travels in opt, not in value.
            dispatch(opcode, 0, 0, nullptr, in.value(8000.0f, 192000.0f));
            break;
        case effSetBlockSize:
        case effSetBypass:
        case effMainsChanged:
        case effSetProgram:
        case effSetProcessPrecision:
            // The shared range includes -1 and 0 for block sizes and program numbers, and values
            // other than 0 and 1 for the on and off switches.
            dispatch(opcode, index, in.smallInt(-1, 4096), nullptr, 0.0f);
            break;
        default: {
            // Drawn in separate statements because C++ leaves the order of argument evaluation
            // open; drawing inside the call could make one input decode differently from compiler
            // to compiler.
            const VstIntPtr value = in.i32();
            const float opt = in.value(0.0f, 1.0f);
            dispatch(opcode, index, value, nullptr, opt);
            break;
        }
        }
        return false;
    }

    // Any opcode (effClose and the editor opening aside), ptr null or a random buffer.
    void dispatchAnything() {
        VstInt32 opcode = in.i32();
        // A close sent from here would not be reported to the loop, which would go on using the
        // record, so it is swapped for a harmless query.
        if (opcode == effClose || opcode == effEditOpen)
            opcode = effGetVstVersion;
        const VstInt32 index = in.i32();
        const VstIntPtr value = static_cast<VstIntPtr>(in.i32());
        const float opt = in.value(0.0f, 1.0f);
        const size_t size = in.below(255);
        std::vector<uint8_t> buffer(size);
        in.bytes(buffer.data(), size);
        // Requests that take a typed record go through dispatchKnown; here a random buffer only
        // reaches requests that the standard gives no pointer.
        static constexpr VstInt32 kTyped[] = {effSetProgramName,
                                              effGetProgramName,
                                              effGetParamLabel,
                                              effGetParamDisplay,
                                              effGetParamName,
                                              effEditGetRect,
                                              effGetChunk,
                                              effSetChunk,
                                              effProcessEvents,
                                              effString2Parameter,
                                              effGetProgramNameIndexed,
                                              effGetInputProperties,
                                              effGetOutputProperties,
                                              effSetSpeakerArrangement,
                                              effGetEffectName,
                                              effGetVendorString,
                                              effGetProductString,
                                              effCanDo,
                                              effGetParameterProperties,
                                              effGetSpeakerArrangement,
                                              effVendorSpecific,
                                              38,
                                              39,
                                              40,
                                              41,
                                              62,
                                              63,
                                              64,
                                              66,
                                              70,
                                              75,
                                              76};
        bool typed = false;
        for (VstInt32 t : kTyped)
            typed = typed || t == opcode;
        // For typed requests both value and ptr are cleared, because effSetSpeakerArrangement
        // takes a pointer in value as well, where a random number would be followed as an address.
        // An empty buffer is also passed as null.
        dispatch(opcode, index, typed ? 0 : value, typed || size == 0 ? nullptr : buffer.data(), opt);
    }

    FuzzInput& in;
    // Set by run and usable only until effClose has been sent.
    AEffect* effect = nullptr;
    // Starts at zero with each session, which fits because each session also has a new effect with
    // no earlier input in its histories.
    float loudestInputSum = 0.0f;
    std::vector<float> inputs[kChannels], outputs[kChannels];
    float* inPtr[kChannels] = {};
    float* outPtr[kChannels] = {};
};

} // namespace

// Broken rules are reported by the check macro, not by the return value, which is 0 for any input
// that gets through.
int vst_effect(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    VstSession(in).run();
    return 0;
}

} // namespace orbivox::fuzz
