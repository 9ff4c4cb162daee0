// The Audio Unit saved-state target: arbitrary bytes as a saved state into the restore path,
// either as the text of an XML property list (a preset file) or as changes to the fields of the
// unit's own class-info dictionary (version, type, subtype, manufacturer, parameter data, name
// and every source's settings). After the restore the store must hold finite values, every
// source's saved value must be one a parameter write takes, a render must stay finite, and the
// state must survive a save and a restore into a fresh instance.
#include <cstring>
#include <vector>

#include "au_fuzz_unit.h"
#include "au_state_generator.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"

namespace orbivox::fuzz {
namespace {

constexpr UInt32 kStateFrames = 256;

CFPropertyListRef stateOf(AudioUnit unit) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    const OSStatus status =
        AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    ORBIVOX_FUZZ_CHECK(status == noErr && state != nullptr, "saving the state: %d", status);
    return state;
}

OSStatus restore(AudioUnit unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
}

// The numbers of a source list entry, the range a plain draw covers, and the parameter whose
// write each stands for (the angle is kept in radians).
struct SourceNumber {
    const char* key;
    float lo, hi;
    AudioUnitParameterID id;
};
constexpr SourceNumber kSourceNumbers[] = {
    {"angle", 0.0f, 6.3f, kParamSourceAngle},
    {"spread", 0.0f, 1.0f, kParamSpreadAmount},
    {"gain", 0.0f, 1.0f, kParamChannelGain},
    {"rate", 0.0f, 2.0f, kParamLfoRate},
};
constexpr const char* kSourceSwitches[] = {"mute", "sync", "clockwise"};

} // namespace

// A source list. Mostly in the shape the restore takes (eight entries with every key, numbers in
// their published ranges, switches as booleans), now and then with one drawn value of any kind;
// otherwise any count, keys missing, switches written as numbers and keys of its own.
CFTypeRef drawSourceList(FuzzInput& in) {
    const bool shaped = in.below(4) != 0;
    const uint32_t count = shaped ? 8 : in.below(10);
    auto present = [&] { return shaped || in.below(8) != 0; };
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (uint32_t k = 0; k < count; ++k) {
        CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
        for (const SourceNumber& n : kSourceNumbers) {
            if (present()) {
                const float v = shaped && in.below(32) != 0
                                    ? n.lo + (n.hi - n.lo) * (static_cast<float>(in.u16()) / 65535.0f)
                                    : in.value(n.lo, n.hi);
                CFNumberRef number = CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
                CFDictionarySetValue(d, CFSTR(n.key), number);
                CFRelease(number);
            }
        }
        for (const char* key : kSourceSwitches) {
            if (!present()) {
                continue;
            }
            if (shaped || in.flag()) {
                CFDictionarySetValue(d, CFSTR(key), in.flag() ? kCFBooleanTrue : kCFBooleanFalse);
            } else {
                const float v = in.value(0.0f, 1.0f);
                CFNumberRef number = CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
                CFDictionarySetValue(d, CFSTR(key), number);
                CFRelease(number);
            }
        }
        if (!shaped && in.flag()) {
            CFDictionarySetValue(d, CFSTR("x"), kCFBooleanTrue);
        }
        CFArrayAppendValue(array, d);
        CFRelease(d);
    }
    return array;
}

namespace {

// A value of any property-list type drawn from the input.
CFTypeRef drawValue(FuzzInput& in) {
    switch (in.below(6)) {
    case 0: {
        const int32_t n = in.i32();
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
    }
    case 1: {
        const double d = in.value(-1.0e3f, 1.0e3f);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case 2: {
        std::vector<UInt8> bytes(in.below(96));
        in.bytes(bytes.data(), bytes.size());
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    case 3: {
        char text[24] = {};
        in.bytes(text, in.below(sizeof text - 1));
        return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    }
    case 4:
        return CFRetain(in.flag() ? kCFBooleanTrue : kCFBooleanFalse);
    default:
        return drawSourceList(in);
    }
}
// The unit's own dictionary with fields replaced, removed or added as the input says.
CFPropertyListRef mutatedState(AudioUnit unit, FuzzInput& in) {
    CFPropertyListRef own = stateOf(unit);
    auto dict = static_cast<CFDictionaryRef>(own);
    const CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    for (CFIndex k = 0; k < count; ++k) {
        switch (in.below(4)) {
        case 0: // dropped
            break;
        case 1: { // replaced
            CFTypeRef v = drawValue(in);
            CFDictionarySetValue(copy, keys[static_cast<size_t>(k)], v);
            CFRelease(v);
            break;
        }
        default:
            CFDictionarySetValue(copy, keys[static_cast<size_t>(k)], values[static_cast<size_t>(k)]);
        }
    }
    // The parameter data with its bytes changed in place: right shape, any values.
    if (in.flag()) {
        auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR(kAUPresetDataKey)));
        if (data != nullptr && CFGetTypeID(data) == CFDataGetTypeID()) {
            std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
            const uint32_t edits = in.below(8);
            for (uint32_t n = 0; n < edits && !bytes.empty(); ++n)
                bytes[in.u16() % bytes.size()] = in.u8();
            if (in.flag())
                bytes.resize(in.u16() % (bytes.size() + 16));
            CFDataRef changed = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
            CFDictionarySetValue(copy, CFSTR(kAUPresetDataKey), changed);
            CFRelease(changed);
        }
    }
    if (in.flag()) {
        CFTypeRef v = drawValue(in);
        CFDictionarySetValue(copy, CFSTR("orbivox-sources"), v);
        CFRelease(v);
    }
    CFRelease(own);
    return copy;
}

// Checks that every value of the unit's source list is one the matching parameter write takes;
// returns whether every gain and spread of it lies in its published range.
bool checkSourceList(AuFuzzUnit& unit) {
    CFPropertyListRef state = stateOf(unit.unit());
    auto list = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("orbivox-sources")));
    ORBIVOX_FUZZ_CHECK(list != nullptr && CFArrayGetCount(list) == 8, "the saved state has no source list");
    bool inRange = true;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        for (const SourceNumber& n : kSourceNumbers) {
            float v = 0.0f;
            CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(entry, CFSTR(n.key))),
                             kCFNumberFloat32Type, &v);
            const float written = n.id == kParamSourceAngle ? degreesFromRadians(v) : v;
            ORBIVOX_FUZZ_CHECK(acceptsValue(n.id, written), "source %d %s holds %g, which a write refuses",
                               static_cast<int>(i), n.key, v);
            if (n.id == kParamChannelGain || n.id == kParamSpreadAmount)
                inRange = inRange && v >= 0.0f && v <= 1.0f;
        }
    }
    CFRelease(state);
    return inRange;
}

// The engine takes any accepted gain as it stands: the audio is judged while the restored gains
// and spreads, of the slot and of every source, lie in their published ranges.
bool gainsInRange(AuFuzzUnit& unit) {
    for (AudioUnitParameterID id : {kParamChannelGain, kParamSpreadAmount, kParamMasterGain, kParamLfeGain}) {
        float lo = 0.0f, hi = 0.0f;
        const float v = unit.parameter(id);
        if (!unit.range(id, lo, hi) || !(v >= lo && v <= hi))
            return false;
    }
    return true;
}

void renderSome(AuFuzzUnit& unit) {
    const UInt32 outputs = unit.channels(kAudioUnitScope_Output);
    const bool check = checkSourceList(unit) && gainsInRange(unit);
    for (int n = 0; n < 3; ++n)
        unit.render(kStateFrames, outputs, false, 0, check);
}

void compareStores(AuFuzzUnit& a, AuFuzzUnit& b) {
    float va[kAuParams], vb[kAuParams];
    a.parameters(va);
    b.parameters(vb);
    // A store can hold "Solo" and "Mute" both on (ramped events write it directly, and a restore into
    // an instance whose solo was already on leaves both): restored into a fresh instance, solo wins
    // and "Mute" comes back 0.0, as the edit slot's exclusion says.
    const bool soloAndMute = va[kParamSolo] != 0.0f && va[kParamMute] != 0.0f;
    for (UInt32 id = 0; id < kAuParams; ++id) {
        if (soloAndMute && id == kParamMute) {
            ORBIVOX_FUZZ_CHECK(vb[id] == 0.0f, "parameter %u: %g after the restore, solo on", id, vb[id]);
        } else {
            ORBIVOX_FUZZ_CHECK(std::memcmp(&va[id], &vb[id], sizeof(float)) == 0,
                               "parameter %u: %g saved, %g after the restore", id, va[id], vb[id]);
        }
    }
}

} // namespace

int au_state(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    AuFuzzUnit unit;
    const UInt32 sources = 1 + in.below(8);
    const UInt32 outputs = 2 + in.below(7);
    const auto inputFormat = AuFuzzUnit::canonicalFormat(48000.0, sources);
    const auto outputFormat = AuFuzzUnit::canonicalFormat(48000.0, outputs);
    AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &inputFormat,
                         sizeof inputFormat);
    AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                         &outputFormat, sizeof outputFormat);
    const bool initialized = AudioUnitInitialize(unit.unit()) == noErr;
    ORBIVOX_FUZZ_CHECK(initialized, "initialising %u in, %u out", sources, outputs);

    CFPropertyListRef state = nullptr;
    if (in.flag()) {
        size_t n = 0;
        const uint8_t* text = in.rest(&n);
        CFDataRef xml = CFDataCreate(nullptr, text, static_cast<CFIndex>(n));
        CFStringRef error = nullptr;
        state = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, &error);
        if (error != nullptr)
            CFRelease(error);
        CFRelease(xml);
    } else {
        state = mutatedState(unit.unit(), in);
    }
    if (state == nullptr)
        return 0;
    restore(unit.unit(), state);
    CFRelease(state);
    unit.checkStore();
    renderSome(unit);
    unit.checkStore();

    // Whatever was restored survives a save and a restore into a fresh instance.
    CFPropertyListRef saved = stateOf(unit.unit());
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, saved);
    ORBIVOX_FUZZ_CHECK(xml != nullptr, "the saved state has no XML form");
    CFPropertyListRef reread =
        CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, nullptr);
    ORBIVOX_FUZZ_CHECK(reread != nullptr, "the XML of the saved state does not read back");
    AuFuzzUnit fresh;
    AudioUnitSetProperty(fresh.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                         &inputFormat, sizeof inputFormat);
    AudioUnitSetProperty(fresh.unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                         &outputFormat, sizeof outputFormat);
    ORBIVOX_FUZZ_CHECK(AudioUnitInitialize(fresh.unit()) == noErr, "initialising the fresh instance");
    if (fuzzTraceOn()) {
        std::fprintf(stderr, "saved state:\n%.*s\n", static_cast<int>(CFDataGetLength(xml)),
                     reinterpret_cast<const char*>(CFDataGetBytePtr(xml)));
    }
    const OSStatus status = restore(fresh.unit(), reread);
    ORBIVOX_FUZZ_CHECK(status == noErr, "restoring a state the unit saved itself: %d", status);
    compareStores(unit, fresh);
    renderSome(fresh);
    CFRelease(reread);
    CFRelease(xml);
    CFRelease(saved);
    return 0;
}

} // namespace orbivox::fuzz
