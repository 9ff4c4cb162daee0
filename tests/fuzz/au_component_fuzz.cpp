// The Audio Unit component target: a fresh instance per input, opened through the component entry,
// driven by a sequence of component calls decoded from the input (initialise and uninitialise in
// any order, stream formats, properties of any id, scope, element, size and content, parameters of
// any id and value including NaN and infinities, scheduled parameter event lists, renders of any
// frame count into buffer lists of any shape). After every call the invariants are checked.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "au_fuzz_protocol.h"
#include "au_fuzz_unit.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "orbivox_parameters.h"

namespace orbivox::fuzz {
namespace {

// Decodes one input into calls on one unit at a time. Each step draws a kind of call and then its
// arguments from the same FuzzInput, so the order of the draws is the input format: adding, moving
// or dropping one changes the meaning of all later bytes in a saved input.
class AuComponentSession {
public:
    // The input is kept by reference and must outlive the session. The first unit exists before
    // any byte is read.
    explicit AuComponentSession(FuzzInput& in) : in(in), unit(std::make_unique<AuFuzzUnit>()) {}

    void run() {
        // The end of the input is tested only between steps, so the last call may run out of bytes
        // while it is still drawing its arguments.
        while (!in.done()) {
            step();
            unit->checkStore();
        }
    }

private:
    AudioUnit au() const { return unit->unit(); }
    AudioUnitScope scope() { return static_cast<AudioUnitScope>(in.smallInt(kAuScopeLow, kAuScopeHigh)); }
    AudioUnitElement element() {
        return static_cast<AudioUnitElement>(in.smallInt(kAuElementLow, kAuElementHigh));
    }

    void step() {
        // The byte picks a table entry rather than a kind of call, so the number of entries a kind
        // has in the table sets how often it comes up.
        switch (kAuCallOfByte[in.below(kAuCallBytes)]) {
        case AuCall::Initialize:
            ORBIVOX_FUZZ_TRACE("Initialize: %d", AudioUnitInitialize(au()));
            break;
        case AuCall::Uninitialize:
            ORBIVOX_FUZZ_TRACE("Uninitialize: %d", AudioUnitUninitialize(au()));
            break;
        case AuCall::StreamFormat:
            streamFormat();
            break;
        case AuCall::SetProperty:
            setProperty();
            break;
        case AuCall::GetProperty:
            getProperty();
            break;
        case AuCall::SetParameter:
            setParameter();
            break;
        case AuCall::GetParameter: {
            const auto id = static_cast<AudioUnitParameterID>(in.smallInt(kAuParamLow, kAuParamHigh));
            const AudioUnitScope s = scope();
            const AudioUnitElement e = element();
            AudioUnitParameterValue v = 0.0f;
            const OSStatus status = AudioUnitGetParameter(au(), id, s, e, &v);
            // The id is unsigned, so a negative draw becomes a very large number and fails id <
            // kAuParams before it can index the table. A value that is not finite is accepted only
            // where the table has a rule for it.
            if (status == noErr && id < kAuParams)
                ORBIVOX_FUZZ_CHECK(std::isfinite(v) || kParameterTable[id].nonFiniteHasRule,
                                   "parameter %u (scope %u element %u) reads %g", id, s, e, v);
            // The same read without a place for the value; its status is ignored, as the call only
            // has to return.
            AudioUnitGetParameter(au(), id, s, e, nullptr);
            break;
        }
        case AuCall::Schedule:
            schedule();
            break;
        case AuCall::Render:
            render();
            break;
        // Calls nothing on the unit: it only changes the answers that later calls will meet. The
        // input error needs both low bits, so b = 3 draws a status while b = 1 or b = 2 leaves
        // noErr; the bit of value 4 makes the tempo query fail and the one of value 8 silences the
        // input.
        case AuCall::HostAnswers: {
            const uint8_t b = in.u8();
            unit->inputStatus = (b & 3) == 3 ? static_cast<OSStatus>(in.smallInt(-100, 10)) : noErr;
            unit->tempoStatus = (b & 4) ? -1 : noErr;
            unit->silentInput = (b & 8) != 0;
            unit->tempo = in.value(20.0f, 300.0f);
            break;
        }
        case AuCall::RawSelector: {
            ComponentParameters p{};
            p.what = static_cast<SInt16>(in.u16());
            // AuFuzzUnit owns the life of the instance. A raw open or close would change it behind
            // the owner's back, so a harmless query is sent instead.
            if (p.what == kComponentOpenSelect || p.what == kComponentCloseSelect)
                p.what = kComponentVersionSelect;
            // Selectors with arguments get none: the kit must find its arguments missing, not read
            // the empty slots as pointers. Only selectors taking no pointer are sent here.
            if (p.what == kAudioUnitGetPropertyInfoSelect || p.what == kAudioUnitGetPropertySelect ||
                p.what == kAudioUnitSetPropertySelect || p.what == kAudioUnitGetParameterSelect ||
                p.what == kAudioUnitRenderSelect || p.what == kAudioUnitScheduleParametersSelect)
                p.what = kComponentCanDoSelect;
            CallComponentDispatch(au(), &p);
            break;
        }
        case AuCall::Reopen:
            // The new unit is built before the assignment destroys the old one, so two instances
            // exist side by side for a moment.
            unit = std::make_unique<AuFuzzUnit>();
            // The flag describes the old instance's gains; the new one starts with its audio
            // checks on again.
            gainsOutOfRange = false;
            break;
        }
    }

    void streamFormat() {
        const AudioUnitScope s = scope();
        const AudioUnitElement e = element();
        const Float64 rate = in.value(8000.0f, 192000.0f);
        const auto channels = static_cast<UInt32>(in.smallInt(kAuChannelsLow, kAuChannelsHigh));
        // Starts from a well-formed format and damages single fields, so that many inputs get past
        // the first checks of the unit.
        AudioStreamBasicDescription f = AuFuzzUnit::canonicalFormat(rate, channels);
        // Each bit spoils one thing and the bits combine: 5 = 1 + 4 replaces the format flags and
        // the bits per channel.
        const uint8_t damage = in.u8();
        if (damage & 1)
            f.mFormatFlags = in.u32();
        if (damage & 2)
            f.mBytesPerFrame = in.u32();
        if (damage & 4)
            f.mBitsPerChannel = in.u32();
        if (damage & 8)
            f.mFormatID = in.u32();
        if (damage & 16) {
            f.mSampleRate = static_cast<Float64>(in.value(0.0f, 1.0e6f));
        }
        // The size may be short or long; the buffer always holds what the size claims.
        const UInt32 size = (damage & 32) ? in.below(64) : sizeof f;
        // At least one byte, so there is always valid storage. A description takes 40 bytes: with
        // a size of 60 all 40 are copied and the last 20 stay zero, with a size of 10 only the
        // first 10 are copied.
        std::vector<uint8_t> data(std::max<size_t>(size, 1));
        std::memcpy(data.data(), &f, std::min<size_t>(size, sizeof f));
        const OSStatus status = AudioUnitSetProperty(au(), kAudioUnitProperty_StreamFormat, s, e,
                                                     size ? data.data() : nullptr, size);
        ORBIVOX_FUZZ_TRACE("StreamFormat scope %u element %u: %g Hz, %u channels, size %u: %d", s, e,
                           f.mSampleRate, f.mChannelsPerFrame, size, status);
        AudioStreamBasicDescription now{};
        UInt32 nowSize = sizeof now;
        // Read back whatever the status was: an accepted format must be sane, and a refused one
        // must not have left a bad format behind.
        if (AudioUnitGetProperty(au(), kAudioUnitProperty_StreamFormat, s, e, &now, &nowSize) == noErr)
            ORBIVOX_FUZZ_CHECK(
                now.mChannelsPerFrame <= 64 && std::isfinite(now.mSampleRate) && now.mSampleRate > 0,
                "stream format reads %u channels at %g Hz", now.mChannelsPerFrame, now.mSampleRate);
    }

    void setProperty() {
        static constexpr AudioUnitPropertyID kKnown[] = {
            kAudioUnitProperty_SampleRate,     kAudioUnitProperty_MaximumFramesPerSlice,
            kAudioUnitProperty_BypassEffect,   kAudioUnitProperty_SetRenderCallback,
            kAudioUnitProperty_HostCallbacks,  kAudioUnitProperty_ClassInfo,
            kAudioUnitProperty_MakeConnection, kAudioUnitProperty_Latency,
            kAudioUnitProperty_TailTime,       kAudioUnitProperty_ParameterList,
        };
        // Values below 200 are spread evenly over the ten known properties, 20 each: 23 gives
        // index 3, the render callback. The remaining 56 values draw an id from the whole range,
        // which may also land on one of the cases below.
        const uint8_t which = in.u8();
        const AudioUnitPropertyID id =
            which < 200 ? kKnown[which % (sizeof(kKnown) / sizeof(kKnown[0]))]
                        : static_cast<AudioUnitPropertyID>(in.smallInt(kAuPropertyLow, kAuPropertyHigh));
        const AudioUnitScope s = scope();
        const AudioUnitElement e = element();
        switch (id) {
        case kAudioUnitProperty_SampleRate: {
            const Float64 rate = in.value(8000.0f, 192000.0f);
            AudioUnitSetProperty(au(), id, s, e, &rate, sizeof rate);
            break;
        }
        case kAudioUnitProperty_MaximumFramesPerSlice:
        case kAudioUnitProperty_BypassEffect: {
            const UInt32 v = static_cast<UInt32>(in.smallInt(0, 4096));
            AudioUnitSetProperty(au(), id, s, e, &v, sizeof v);
            break;
        }
        case kAudioUnitProperty_SetRenderCallback: {
            // Removing the callback (null procedure) leaves the unit without input.
            AURenderCallbackStruct none{nullptr, nullptr};
            // Only 16 of the 256 byte values remove the callback, so most sessions go on rendering
            // with input. For the rest no call is made.
            if (in.u8() < 16)
                AudioUnitSetProperty(au(), id, kAudioUnitScope_Input, 0, &none, sizeof none);
            break;
        }
        case kAudioUnitProperty_HostCallbacks: {
            // All procedures are null, so the unit has to manage without any host callback.
            HostCallbackInfo none{};
            AudioUnitSetProperty(au(), id, s, e, &none, sizeof none);
            break;
        }
        case kAudioUnitProperty_ClassInfo: {
            // A round trip of the unit's own state, or a foreign object, as the saved state.
            CFPropertyListRef state = nullptr;
            UInt32 size = sizeof state;
            if (in.u8() & 1) {
                // The state is read from the global scope but written back to the drawn scope and
                // element, so the write can be refused as well as accepted. A successful read
                // hands over a reference, which is released here once the write is done.
                if (AudioUnitGetProperty(au(), id, kAudioUnitScope_Global, 0, &state, &size) == noErr) {
                    AudioUnitSetProperty(au(), id, s, e, &state, sizeof state);
                    CFRelease(state);
                }
            } else {
                // A number object is a valid reference of the wrong type, since a saved state is a
                // dictionary: the unit has to check the type before using it.
                const int32_t n = in.i32();
                CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
                AudioUnitSetProperty(au(), id, s, e, &number, sizeof number);
                CFRelease(number);
            }
            break;
        }
        default: {
            // Any other property: a value of any size and content.
            std::vector<uint8_t> data(in.below(48));
            in.bytes(data.data(), data.size());
            // Only the content is cleared; the drawn size stays, so wrong sizes are still tried.
            if (id == kAudioUnitProperty_MakeConnection)
                data.assign(data.size(), 0); // never a pointer to a unit that is not there
            AudioUnitSetProperty(au(), id, s, e, data.empty() ? nullptr : data.data(),
                                 static_cast<UInt32>(data.size()));
            break;
        }
        }
    }

    void getProperty() {
        const auto id = static_cast<AudioUnitPropertyID>(in.smallInt(kAuPropertyLow, kAuPropertyHigh));
        const AudioUnitScope s = scope();
        const AudioUnitElement e = element();
        UInt32 infoSize = 0;
        Boolean writable = false;
        const OSStatus infoStatus = AudioUnitGetPropertyInfo(au(), id, s, e, &infoSize, &writable);
        // Both results are optional for the caller, so the query is repeated with neither.
        AudioUnitGetPropertyInfo(au(), id, s, e, nullptr, nullptr);
        // The declared size, or any other: the unit must never write past the size it is given.
        const UInt32 size = (in.u8() & 1) || infoStatus != noErr ? in.below(128) : infoSize;
        constexpr UInt32 kGuard = 64;
        // The unit is told of size bytes only; the 64 behind them hold a known pattern. With a
        // size of 8, bytes 8 to 71 must still read 0xA5 afterwards. A short overrun stays inside
        // the vector, where the pattern reveals it and the check can name the property.
        std::vector<uint8_t> buffer(size + kGuard, 0xA5);
        UInt32 ioSize = size;
        const bool valueStrings =
            id == kAudioUnitProperty_ParameterValueStrings && size >= sizeof(CFArrayRef);
        // The fill pattern would look like a non-null reference if the unit wrote nothing, and the
        // release below would then follow a wild pointer.
        if (valueStrings)
            std::memset(buffer.data(), 0, sizeof(CFArrayRef));
        const OSStatus status = AudioUnitGetProperty(au(), id, s, e, buffer.data(), &ioSize);
        // The value strings reach the caller even with a failing status, and the caller owns them.
        if (valueStrings) {
            CFArrayRef strings;
            std::memcpy(&strings, buffer.data(), sizeof strings);
            if (strings != nullptr)
                CFRelease(strings);
        }
        // Checked before the status is looked at, because a failing call must not write past the
        // buffer either.
        for (UInt32 n = size; n < size + kGuard; ++n)
            ORBIVOX_FUZZ_CHECK(buffer[n] == 0xA5, "property %u wrote past its %u-byte buffer", id, size);
        if (status != noErr)
            return;
        ORBIVOX_FUZZ_CHECK(ioSize <= size, "property %u claims %u bytes of a %u-byte buffer", id, ioSize,
                           size);
        // The saved state belongs to the caller.
        if (id == kAudioUnitProperty_ClassInfo && ioSize == sizeof(CFTypeRef)) {
            CFTypeRef object;
            std::memcpy(&object, buffer.data(), sizeof object);
            if (object != nullptr)
                CFRelease(object);
        }
    }

    void setParameter() {
        const auto id = static_cast<AudioUnitParameterID>(in.smallInt(kAuParamLow, kAuParamHigh));
        // Most writes go to the global scope and element 0, the one place where a write can be
        // accepted; the others test the refusal.
        const uint8_t where = in.u8();
        const AudioUnitScope s = where < 200 ? kAudioUnitScope_Global : scope();
        const AudioUnitElement e = where < 200 ? 0 : element();
        float lo = 0.0f, hi = 1.0f;
        // For an id without a known range, lo and hi keep the defaults 0 and 1, so a value can be
        // drawn all the same.
        const bool known = unit->range(id, lo, hi);
        const float value = in.value(lo, hi);
        const UInt32 offset = static_cast<UInt32>(in.smallInt(0, 1024));
        float before[kAuParams];
        // Taken before the write, so that a refused one can be shown to have changed no parameter
        // at all, not just the one addressed.
        unit->parameters(before);
        const OSStatus status = AudioUnitSetParameter(au(), id, s, e, value, offset);
        ORBIVOX_FUZZ_TRACE("SetParameter %u scope %u element %u value %g: %d", id, s, e, value, status);
        // Works out from the arguments alone whether the unit has to refuse, independently of its
        // status. The test id >= kAuParams must stand before the table lookup, which it guards.
        // The check goes one way: a write that need not be refused is not required to succeed.
        const bool refused = s != kAudioUnitScope_Global || e != 0 || id >= kAuParams ||
                             (!std::isfinite(value) && !kParameterTable[id].nonFiniteHasRule);
        if (refused) {
            ORBIVOX_FUZZ_CHECK(status != noErr, "write (%u, scope %u, element %u, %g) accepted", id, s, e,
                               value);
            float after[kAuParams];
            unit->parameters(after);
            // Compares bits rather than values, so an unchanged NaN counts as equal and a change
            // from 0 to -0 is noticed.
            for (UInt32 k = 0; k < kAuParams; ++k)
                ORBIVOX_FUZZ_CHECK(std::memcmp(&before[k], &after[k], sizeof(float)) == 0,
                                   "refused write (%u, %g) changed parameter %u from %g to %g", id, value, k,
                                   before[k], after[k]);
        } else if (known) {
            noteValue(id, value, lo, hi);
        }
    }

    // The engine takes any finite gain or spread as it stands, so once one of them is outside its
    // published range the audio may legitimately overflow: from then on only the sanitizers judge
    // the renders of this instance.
    void noteValue(AudioUnitParameterID id, float value, float lo, float hi) {
        const bool scalesAudio = id == kParamChannelGain || id == kParamSpreadAmount ||
                                 id == kParamMasterGain || id == kParamLfeGain;
        // The negated form also catches NaN, for which both comparisons are false.
        if (scalesAudio && !(value >= lo && value <= hi))
            gainsOutOfRange = true;
    }

    void schedule() {
        // A count of 0 is allowed and passes a null list.
        const UInt32 count = in.below(6);
        std::vector<AudioUnitParameterEvent> events(count);
        for (auto& ev : events) {
            // Clears the whole event, so the parts of the value union that its type does not fill
            // are defined when the unit or the trace reads them.
            std::memset(&ev, 0, sizeof ev);
            ev.scope = in.u8() < 220 ? kAudioUnitScope_Global : scope();
            ev.element = in.u8() < 220 ? 0 : element();
            ev.parameter = static_cast<AudioUnitParameterID>(in.smallInt(kAuParamLow, kAuParamHigh));
            float lo = 0.0f, hi = 1.0f;
            const bool known = unit->range(ev.parameter, lo, hi);
            const uint8_t type = in.u8();
            // 120 of the 256 values give an immediate event, 120 a ramp, and 240 to 255 go in
            // unchanged as the event type. Those last ones are filled in like immediate events
            // below.
            ev.eventType = type < 120   ? AUParameterEventType(kParameterEvent_Immediate)
                           : type < 240 ? AUParameterEventType(kParameterEvent_Ramped)
                                        : AUParameterEventType(type);
            if (ev.eventType == kParameterEvent_Ramped) {
                // The start may lie before the buffer, as for a ramp that began in an earlier
                // slice, or beyond its end; the duration may be 0.
                ev.eventValues.ramp.startBufferOffset = in.smallInt(-64, 1100);
                ev.eventValues.ramp.durationInFrames = static_cast<UInt32>(in.smallInt(0, 2048));
                ev.eventValues.ramp.startValue = in.value(lo, hi);
                ev.eventValues.ramp.endValue = in.value(lo, hi);
                // Both ends are noted, since a ramp that only ends out of range still takes the
                // gain there. This happens before the call and whatever its status, so the flag
                // may be set although the event is refused.
                if (known) {
                    noteValue(ev.parameter, ev.eventValues.ramp.startValue, lo, hi);
                    noteValue(ev.parameter, ev.eventValues.ramp.endValue, lo, hi);
                }
            } else {
                ev.eventValues.immediate.bufferOffset = static_cast<UInt32>(in.smallInt(0, 1100));
                ev.eventValues.immediate.value = in.value(lo, hi);
                if (known)
                    noteValue(ev.parameter, ev.eventValues.immediate.value, lo, hi);
            }
        }
        // Each event is printed through the ramp fields of the union, so for an immediate one the
        // numbers are its raw content and not its value.
        for (const auto& ev : events)
            ORBIVOX_FUZZ_TRACE("  event %u type %u: %g %g", ev.parameter, ev.eventType,
                               ev.eventValues.ramp.startValue, ev.eventValues.ramp.endValue);
        const OSStatus status =
            AudioUnitScheduleParameters(au(), events.empty() ? nullptr : events.data(), count);
        ORBIVOX_FUZZ_TRACE("ScheduleParameters %u: %d", count, status);
    }

    void render() {
        UInt32 frames = static_cast<UInt32>(in.smallInt(kAuFramesLow, kAuFramesHigh));
        const uint8_t shape = in.u8();
        // Normally there is one buffer per output channel. With the lowest bit of shape set the
        // count is drawn freely, so the list may be too short, too long or empty.
        const UInt32 outputs = unit->channels(kAudioUnitScope_Output);
        UInt32 buffers = outputs;
        if (shape & 1)
            buffers = in.below(10);
        const bool nullData = (shape & 2) != 0;
        // Always a multiple of 4 bytes, at most 15 x 4 = 60.
        const UInt32 cut = (shape & 4) ? in.below(16) * 4 : 0;
        ORBIVOX_FUZZ_TRACE("Render %u frames into %u buffers (null %d, cut %u)", frames, buffers, nullData,
                           cut);
        // The last argument asks for the audio checks, which hold only while no out-of-range gain
        // has been noted for this instance.
        const OSStatus status = unit->render(frames, buffers, nullData, cut, !gainsOutOfRange);
        ORBIVOX_FUZZ_TRACE("  render: %d", status);
    }

    FuzzInput& in;
    std::unique_ptr<AuFuzzUnit> unit;
    // Once set, it stays set until Reopen: a later write that brings the gain back into range does
    // not clear it.
    bool gainsOutOfRange = false;
};

} // namespace

int au_component(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // The session is a temporary that ends with this statement, so its unit is destroyed while the
    // input it refers to still exists.
    AuComponentSession(in).run();
    return 0;
}

} // namespace orbivox::fuzz
