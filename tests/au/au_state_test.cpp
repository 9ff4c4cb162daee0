// Saving and restoring the class-info dictionary, through the property and through preset files.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "au_fixture.h"
#include "orbivox.h"
#include "orbivox_component.h"
#include "speaker_layouts.h"

namespace orbivox::test {
namespace {

using ::testing::ElementsAreArray;

// The slot values of every source, read by selecting each one in turn.
std::vector<std::array<float, 8>> everySource(AuHost& host, UInt32 sources) {
    // This order fixes the column index that the tests use: in each returned array, [0] is the
    // channel gain and [3] is the source angle. Reordering the list silently changes what those
    // checks look at.
    const AudioUnitParameterID slot[8] = {kParamChannelGain, kParamMute,         kParamSolo,
                                          kParamSourceAngle, kParamSpreadAmount, kParamLfoRate,
                                          kParamTempoSync,   kParamClockwiseSpin};
    std::vector<std::array<float, 8>> all;
    // The slot parameters show only the selected source, so reading the others means moving the
    // selection. The old selection is noted here and put back at the end, which leaves the host's
    // parameters as the caller had them. The selection writes are still real parameter writes, so
    // a test that counts notifications has to read its recorder before calling this helper.
    const float selected = host.parameter(kParamSourceSelection);
    for (UInt32 s = 0; s < sources; ++s) {
        // EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_EQ(host.setParameter(kParamSourceSelection, float(s)), noErr);
        std::array<float, 8> values;
        for (int k = 0; k < 8; ++k) {
            values[k] = host.parameter(slot[k]);
        }
        all.push_back(values);
    }
    EXPECT_EQ(host.setParameter(kParamSourceSelection, selected), noErr);
    return all;
}

// Gives every source of an eight-source instance settings of its own.
// A rendered spread survives a preparation, so audio compared from the first frame between
// instances with different histories uses spread 0.
void setEverySource(AuHost& host, bool withSpread = true) {
    // The selection has to be written first, since the writes after it go to whichever source is
    // selected. For s = 4 the source gets angle 177.25, spread 0.4 (or 0), gain 0.72, rate 0.25,
    // sync off, clockwise on and mute off. Angles and gains differ for each s, so sources swapped
    // or merged by a restore show up in a comparison.
    for (int s = 0; s < 8; ++s) {
        ASSERT_EQ(host.setParameter(kParamSourceSelection, float(s)), noErr);
        ASSERT_EQ(host.setParameter(kParamSourceAngle, 17.25f + 40 * s), noErr);
        ASSERT_EQ(host.setParameter(kParamSpreadAmount, withSpread ? 0.1f * s : 0.0f), noErr);
        ASSERT_EQ(host.setParameter(kParamChannelGain, 1.0f - 0.07f * s), noErr);
        ASSERT_EQ(host.setParameter(kParamLfoRate, 0.25f * (s % 3)), noErr);
        ASSERT_EQ(host.setParameter(kParamTempoSync, float(s % 2)), noErr);
        ASSERT_EQ(host.setParameter(kParamClockwiseSpin, float(s % 3 == 1)), noErr);
        ASSERT_EQ(host.setParameter(kParamMute, float(s == 5)), noErr);
    }
    // A selection other than the first or last makes a restore that loses it visible. A failed
    // ASSERT here or above ends only this helper, not the test that called it.
    ASSERT_EQ(host.setParameter(kParamSourceSelection, 3), noErr);
    ASSERT_EQ(host.setParameter(kParamMasterGain, 0.8f), noErr);
    ASSERT_EQ(host.setParameter(kParamLfeCutoff, 120), noErr);
    ASSERT_EQ(host.setParameter(kParamOutputFormat, 14), noErr);
}

// The process ID at the front keeps test processes running at the same time from writing over each
// other's files. The caller removes the file.
std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

// Two checks are needed because the parameters expose one source at a time: the loop over the IDs
// covers the global values and the selected slot, and everySource() covers the sources behind it.
TEST(AuState, PresetFileRoundTripKeepsEverySource) {
    auto saved = openConfigured(8, 8);
    setEverySource(*saved);
    const std::string path = tempPath("-round-trip.aupreset");
    ASSERT_EQ(saved->savePreset(path), noErr);

    auto restored = openConfigured(8, 8);
    ASSERT_EQ(restored->loadPreset(path), noErr);
    std::remove(path.c_str());
    for (UInt32 id = 0; id < kNumParameters; ++id) {
        EXPECT_EQ(restored->parameter(id), saved->parameter(id)) << id;
    }
    EXPECT_EQ(everySource(*restored, 8), everySource(*saved, 8));
}

// Compares sound instead of parameter values, so it also notices a setting that reads back
// correctly but never reached the renderer.
TEST(AuState, RestoredInstanceRendersLikeTheSavedOne) {
    auto saved = openConfigured(8, 8);
    setEverySource(*saved, false);
    CFPropertyListRef state = saved->copyClassInfo();
    auto restored = openConfigured(8, 8);
    ASSERT_EQ(restored->restoreClassInfo(state), noErr);
    CFRelease(state);
    // From a fresh preparation both render the same.
    for (AuHost* h : {saved.get(), restored.get()}) {
        ASSERT_EQ(h->uninitialize(), noErr);
        ASSERT_EQ(h->initialize(), noErr);
    }
    EXPECT_TRUE(sameBits(renderSignal(*saved, 512, 3), renderSignal(*restored, 512, 3)));
}

// Three instances get the same settings by different routes: written after initialising, written
// before initialising, and restored from a saved state. The state is copied before anything has
// been rendered.
TEST(AuState, TheSameSettingsReachTheSameSteadyStateWhateverTheirPath) {
    // One source at 180 degrees with spread 0.77: the spread settles long before the angle has
    // glided there from 0, in an order that depends on how the settings arrived.
    auto setSource = [](AuHost& host) {
        // The lambda returns void so that it can use ASSERT.
        ASSERT_EQ(host.setParameter(kParamOutputFormat, float(kOutputFormat8chOct)), noErr);
        ASSERT_EQ(host.setParameter(kParamSourceAngle, 180.0f), noErr);
        ASSERT_EQ(host.setParameter(kParamSpreadAmount, 0.77f), noErr);
    };
    auto throughTheSlot = openConfigured(1, 8);
    setSource(*throughTheSlot);
    auto beforeInitialising = openConfigured(1, 8, false);
    setSource(*beforeInitialising);
    ASSERT_EQ(beforeInitialising->initialize(), noErr);
    CFPropertyListRef state = throughTheSlot->copyClassInfo();
    auto restored = openConfigured(1, 8);
    ASSERT_EQ(restored->restoreClassInfo(state), noErr);
    CFRelease(state);

    std::vector<Audio> steady;
    for (AuHost* h : {throughTheSlot.get(), beforeInitialising.get(), restored.get()}) {
        // Four blocks of 512 frames make 2048, which is why the compared block starts its signal
        // at frame 2048. All three instances must render the same lengths, as the bitwise
        // comparison needs the same input at the same position.
        renderSignal(*h, 512, 4); // longer than the glide to 180 degrees
        steady.push_back(renderSignal(*h, 64, 1, 2048));
    }
    EXPECT_TRUE(sameBits(steady[0], steady[1]));
    EXPECT_TRUE(sameBits(steady[0], steady[2]));
    // The spread lobe points at the source: loudspeakers mirrored about it carry the same signal.
    const SpeakerLayout& layout = kSpeakerLayouts[kOutputFormat8chOct];
    auto outputAt = [&](int angle) -> const std::vector<float>& {
        UInt32 k = 0;
        // channelMap turns output k into a loudspeaker index, and angleDegrees gives that
        // loudspeaker's angle, so the search finds the output row by angle without relying on
        // channel order. The bound keeps k inside the layout.
        while (k + 1 < layout.channels && layout.angleDegrees[layout.channelMap[k]] != angle) {
            ++k;
        }
        return steady[0].rows[k];
    };
    // Mirroring about 180 degrees takes an angle to 360 minus itself: 45 pairs with 315, 90 with
    // 270 and 135 with 225. The modulo turns the 360 that comes from 0 back into 0, the angle the
    // layout uses. A small tolerance is allowed because the two gains come from different angles
    // and may round differently.
    for (int angle : {0, 45, 90, 135}) {
        const std::vector<float>& a = outputAt(angle);
        const std::vector<float>& b = outputAt((360 - angle) % 360);
        for (size_t f = 0; f < a.size(); ++f) {
            ASSERT_NEAR(a[f], b[f], 1e-6f) << angle << " degrees, frame " << f;
        }
    }
}

// The restore reaches an instance that has not been initialised, so the gains must survive the
// initialise() that follows it.
TEST(AuState, RestoringBeforeInitialisingKeepsEverySourcesGain) {
    auto saved = openConfigured(3, 2);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamChannelGain, 0.3f), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 2), noErr);
    ASSERT_EQ(saved->setParameter(kParamChannelGain, 0.6f), noErr);
    // With source index 0 selected, the saved slot holds gain 1. The gains 0.3 and 0.6 of the
    // other two can then come only from the source list, not from the slot parameters.
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 0), noErr);
    CFPropertyListRef state = saved->copyClassInfo();
    auto restored = openConfigured(3, 2, false);
    ASSERT_EQ(restored->restoreClassInfo(state), noErr);
    CFRelease(state);
    ASSERT_EQ(restored->initialize(), noErr);
    const auto sources = everySource(*restored, 3);
    EXPECT_EQ(sources[0][0], 1.0f);
    EXPECT_EQ(sources[1][0], 0.3f);
    EXPECT_EQ(sources[2][0], 0.6f);
}

// The reverse of the previous case: here the saving side is uninitialised and the restoring side
// is ready. Sources that were never touched must come back with gain 1, not 0.
TEST(AuState, AStateSavedBeforeTheFirstInitialiseKeepsTheGainsThatWillBeHeard) {
    auto fresh = openConfigured(3, 2, false);
    ASSERT_EQ(fresh->setParameter(kParamChannelGain, 0.5f), noErr); // source 1, through the slot
    CFPropertyListRef state = fresh->copyClassInfo();
    auto restored = openConfigured(3, 2);
    ASSERT_EQ(restored->restoreClassInfo(state), noErr);
    CFRelease(state);
    const auto sources = everySource(*restored, 3);
    EXPECT_EQ(sources[0][0], 0.5f);
    EXPECT_EQ(sources[1][0], 1.0f);
    EXPECT_EQ(sources[2][0], 1.0f);
}

// A copy of a dictionary with `key` set to `value`, or left out when value is null.
CFMutableDictionaryRef copyWith(CFPropertyListRef plist, const char* key, CFTypeRef value) {
    // The caller owns the returned dictionary and has to release it. The type callbacks make the
    // copy retain its keys and values, so the original may be released first. Nested objects are
    // shared with the original, not duplicated.
    auto dict = static_cast<CFDictionaryRef>(plist);
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    const CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(n), values(n);
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (CFIndex i = 0; i < n; ++i) {
        // The old entry is skipped even when a new value follows, so a null value needs no
        // separate removal step.
        if (!CFEqual(keys[i], CFSTR(key))) {
            CFDictionarySetValue(copy, keys[i], values[i]);
        }
    }
    if (value) {
        CFDictionarySetValue(copy, CFSTR(key), value);
    }
    return copy;
}

// The class info without the source list, as a host of the original build saved it.
CFMutableDictionaryRef stateWithoutSources(AuHost& host) {
    CFPropertyListRef state = host.copyClassInfo();
    CFMutableDictionaryRef copy = copyWith(state, Orbivox::kSourcesKey, nullptr);
    CFRelease(state);
    return copy;
}

// The selected source, index 3, was saved at 200 degrees and index 1 at 10. Without the list only
// the slot's 200 can be restored, and it must land on index 3 because the selection is restored
// too. The target gives index 1 its own 77 degrees, so that a value kept and a value restored can
// be told apart.
TEST(AuState, AStateWithoutTheSourceListRestoresTheSlotOnly) {
    auto saved = openConfigured(4, 2);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 3), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 200), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 10), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 3), noErr);
    CFMutableDictionaryRef state = stateWithoutSources(*saved);

    auto restored = openConfigured(4, 2);
    ASSERT_EQ(restored->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(restored->setParameter(kParamSourceAngle, 77), noErr);
    ASSERT_EQ(restored->setParameter(kParamSourceSelection, 0), noErr);
    // Attached after the set-up writes and read before everySource() moves the selection, so that
    // the recorded IDs belong to the restore.
    ParameterRecorder recorder(restored->unit());
    ASSERT_EQ(restored->restoreClassInfo(state), noErr);
    CFRelease(state);
    // One notification per parameter, in rising ID order, with no extras for the change of
    // selection.
    const std::vector<AudioUnitParameterID> inOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_THAT(recorder.pumpIds(), ElementsAreArray(inOrder));
    EXPECT_EQ(restored->parameter(kParamSourceSelection), 3.0f);
    EXPECT_EQ(restored->parameter(kParamSourceAngle), 200.0f);
    const auto sources = everySource(*restored, 4);
    EXPECT_EQ(sources[3][3], 200.0f);
    EXPECT_EQ(sources[1][3], 77.0f); // the instance's own value, not the saved 10
}

// A copy of a saved state whose parameter data holds `value` for `id` (the data is the global
// element's: scope, element, count, then (ID, value) pairs, big-endian).
CFPropertyListRef withParameterValue(CFPropertyListRef state, AudioUnitParameterID id, float value) {
    auto dict = static_cast<CFDictionaryRef>(state);
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR(kAUPresetDataKey)));
    // The bytes are copied because CFDataGetBytePtr gives read-only access to the data's own
    // storage.
    std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    // Copying the float into an integer gives its bit pattern, and the shifts below then write it
    // high byte first whatever the machine's byte order. 1.0f is 0x3F800000 and is stored as 3F 80
    // 00 00.
    UInt32 bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k) {
        // The header takes 12 bytes, three fields of 4, and each pair takes 8, with the value
        // after its 4-byte ID. For ID 1 the value starts at 12 + 8 + 4 = 24. This works only while
        // the pairs are stored in ID order from 0 with no gaps.
        bytes[12 + id * 8 + 4 + k] = UInt8(bits >> (24 - 8 * k));
    }
    CFMutableDictionaryRef edited = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    const CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(n), values(n);
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (CFIndex i = 0; i < n; ++i) {
        CFDictionarySetValue(edited, keys[i], values[i]);
    }
    CFDataRef newData = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFDictionarySetValue(edited, CFSTR(kAUPresetDataKey), newData);
    CFRelease(newData);
    return edited;
}

// Solo is set through the parameter and mute is then written straight into the saved data, so the
// state claims both at once. The restore has to settle the conflict in favour of solo.
TEST(AuState, RestoredSoloWinsOverRestoredMute) {
    auto source = openConfigured(2, 2);
    ASSERT_EQ(source->setParameter(kParamSolo, 1), noErr);
    CFPropertyListRef solo = source->copyClassInfo();
    CFPropertyListRef both = withParameterValue(solo, kParamMute, 1.0f);
    CFRelease(solo);
    auto target = openConfigured(2, 2);
    ASSERT_EQ(target->restoreClassInfo(both), noErr);
    CFRelease(both);
    EXPECT_EQ(target->parameter(kParamSolo), 1.0f);
    EXPECT_EQ(target->parameter(kParamMute), 0.0f);
}

// The target's master gain of 0.25 differs from the 1 of a fresh instance, which is what the state
// holds. A restore that wrote some parameters before meeting the bad one would therefore be
// noticed.
TEST(AuState, NonFiniteSavedValuesRefuseTheState) {
    auto source = openConfigured(2, 2);
    CFPropertyListRef good = source->copyClassInfo();
    auto target = openConfigured(2, 2);
    ASSERT_EQ(target->setParameter(kParamMasterGain, 0.25f), noErr);
    for (AudioUnitParameterID id : {kParamSourceAngle, kParamMasterGain, kParamLfeCutoff}) {
        for (float bad : {NAN, INFINITY}) {
            CFPropertyListRef state = withParameterValue(good, id, bad);
            EXPECT_EQ(target->restoreClassInfo(state), kAudioUnitErr_InvalidPropertyValue) << id;
            CFRelease(state);
            // The same three values are checked whichever parameter was damaged, as a refusal must
            // leave the sound ones alone too. The target is reused, so a change that slipped
            // through would also fail the later rounds.
            EXPECT_EQ(target->parameter(kParamMasterGain), 0.25f);
            EXPECT_EQ(target->parameter(kParamSourceAngle), 0.0f);
            EXPECT_EQ(target->parameter(kParamLfeCutoff), 180.0f);
        }
    }
    CFRelease(good);
}

// Edits one entry of a saved state.
CFPropertyListRef editedState(AuHost& host, const char* key, CFTypeRef value) {
    // Going through the copy without sources gives a mutable dictionary, and putting the list back
    // makes it complete again. The edit comes last so that it can replace the list itself. The
    // caller releases the result.
    CFMutableDictionaryRef state = stateWithoutSources(host);
    CFPropertyListRef full = host.copyClassInfo();
    CFDictionarySetValue(
        state, CFSTR(Orbivox::kSourcesKey),
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(full), CFSTR(Orbivox::kSourcesKey)));
    // The new dictionary has retained the list, so the full state can go.
    CFRelease(full);
    if (value) {
        CFDictionarySetValue(state, CFSTR(key), value);
    }
    return state;
}

// The state comes from an instance with master gain 0.5, while the host has 1 and an angle of 33
// degrees. Anything taken over from a refused state would show in one of the two.
TEST(AuState, ForeignOrDamagedStatesAreRefusedAndChangeNothing) {
    auto other = openConfigured(2, 2);
    ASSERT_EQ(other->setParameter(kParamMasterGain, 0.5f), noErr);
    auto host = openConfigured(2, 2);
    ASSERT_EQ(host->setParameter(kParamSourceAngle, 33), noErr);

    SInt32 wrong = 1234;
    CFNumberRef wrongNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &wrong);
    SInt32 version = 1;
    CFNumberRef versionNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &version);
    float nanValue = NAN;
    CFNumberRef nanNumber = CFNumberCreate(nullptr, kCFNumberFloat32Type, &nanValue);
    CFMutableDictionaryRef badSource = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    CFDictionarySetValue(badSource, CFSTR("angle"), nanNumber);
    const void* oneBad[1] = {badSource};
    CFArrayRef shortList = CFArrayCreate(nullptr, oneBad, 1, &kCFTypeArrayCallBacks);
    // Scope 0, element 0 and a count of 9, followed by just 2 bytes where nine pairs would need
    // 72.
    const UInt8 truncated[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0};
    CFDataRef truncatedData = CFDataCreate(nullptr, truncated, sizeof truncated);

    const std::pair<const char*, CFTypeRef> edits[] = {
        {kAUPresetManufacturerKey, wrongNumber}, {kAUPresetSubtypeKey, wrongNumber},
        {kAUPresetVersionKey, versionNumber},    {Orbivox::kSourcesKey, shortList},
        {kAUPresetDataKey, truncatedData},
    };
    ParameterRecorder recorder(host->unit());
    for (auto [key, value] : edits) {
        CFPropertyListRef state = editedState(*other, key, value);
        EXPECT_EQ(host->restoreClassInfo(state), kAudioUnitErr_InvalidPropertyValue) << key;
        CFRelease(state);
        if (std::string(key) != kAUPresetDataKey) { // the kit keeps what it wrote before a damaged entry
            EXPECT_EQ(host->parameter(kParamMasterGain), 1.0f) << key;
        }
        EXPECT_EQ(host->parameter(kParamSourceAngle), 33.0f) << key;
    }
    EXPECT_EQ(host->restoreClassInfo(CFSTR("not a dictionary")), kAudioUnitErr_InvalidPropertyValue);
    // A refusal must not notify listeners either, or a host would reread values that did not
    // change.
    EXPECT_TRUE(recorder.pumpIds().empty());
    for (CFTypeRef r : {CFTypeRef(wrongNumber), CFTypeRef(versionNumber), CFTypeRef(nanNumber),
                        CFTypeRef(badSource), CFTypeRef(shortList), CFTypeRef(truncatedData)}) {
        CFRelease(r);
    }
}

// A copy of a state whose source list has `key` of source index `source` set to `value`.
CFPropertyListRef withSourceValue(CFPropertyListRef state, int source, const char* key, CFTypeRef value) {
    // `source` counts from 0, while the refusal messages count from 1. The saved state stays as it
    // is: the list is rebuilt entry by entry, and only the chosen entry is copied and edited. A
    // null value leaves the key out.
    auto list = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR(Orbivox::kSourcesKey)));
    CFMutableArrayRef edited = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
        if (i == source) {
            CFMutableDictionaryRef changed = copyWith(entry, key, value);
            CFArrayAppendValue(edited, changed);
            // The array holds its own reference after the append, so the local one is given up
            // here. The same goes for `edited` once the outer copy has it.
            CFRelease(changed);
        } else {
            CFArrayAppendValue(edited, entry);
        }
    }
    CFMutableDictionaryRef copy = copyWith(state, Orbivox::kSourcesKey, edited);
    CFRelease(edited);
    return copy;
}

std::string refusalOf(AuHost& host) {
    // The buffer starts zeroed, so the text is empty if the read fails and nothing is written.
    char text[kOrbivoxRestoreRefusalSize] = {};
    EXPECT_EQ(host.getProperty(kOrbivoxProperty_RestoreRefusal, kAudioUnitScope_Global, 0, text, sizeof text),
              noErr);
    return text;
}

// Slot values of a source as a fresh effect has it: gain 1, everything else 0.
const std::array<float, 8> kFreshSource = {1, 0, 0, 0, 0, 0, 0, 0};

// A state of two sources goes into an instance with four. Indices 2 and 3 have no saved settings
// and must look fresh whether the instance was initialised before or after the restore.
TEST(AuState, SourcesTheStateDoesNotDescribeRestoreAsInAFreshEffect) {
    auto saved = openConfigured(2, 2);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamChannelGain, 0.0f), noErr); // a source turned down on purpose
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 0), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 40), noErr);
    CFPropertyListRef state = saved->copyClassInfo();
    // As saved before the state kept its source count: the turned-down source reads as a slot
    // no one used.
    CFPropertyListRef older = copyWith(state, Orbivox::kSourceCountKey, nullptr);
    const struct {
        CFPropertyListRef state;
        bool initialiseFirst;
        float secondGain;
    } cases[] = {{state, true, 0.0f}, {state, false, 0.0f}, {older, true, 1.0f}, {older, false, 1.0f}};
    // The saved gain 0 of index 1 is the case that needs the source count. With the count the
    // source is known to exist and keeps 0; without it the entry is taken as unused and the gain
    // becomes 1.
    for (const auto& c : cases) {
        auto restored = openConfigured(4, 2, c.initialiseFirst);
        ASSERT_EQ(restored->restoreClassInfo(c.state), noErr);
        if (!c.initialiseFirst) {
            ASSERT_EQ(restored->initialize(), noErr);
        }
        const auto sources = everySource(*restored, 4);
        EXPECT_EQ(sources[0][3], 40.0f);
        EXPECT_EQ(sources[1][0], c.secondGain);
        EXPECT_EQ(sources[2], kFreshSource);
        EXPECT_EQ(sources[3], kFreshSource);
    }
    CFRelease(older);
    CFRelease(state);
}

// Index 2 is selected in the state, but the restoring instance has only 0 and 1. The slot values
// then describe a source that is not there and must not be written to another one.
TEST(AuState, ASavedSelectionOfAMissingSourceLeavesEverySourceItsOwnSettings) {
    auto saved = openConfigured(3, 2);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 50), noErr);
    ASSERT_EQ(saved->setParameter(kParamMute, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceSelection, 2), noErr);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 200), noErr);
    ASSERT_EQ(saved->setParameter(kParamLfoRate, 0.5f), noErr);
    ASSERT_EQ(saved->setParameter(kParamTempoSync, 1), noErr);
    ASSERT_EQ(saved->setParameter(kParamSolo, 1), noErr);
    CFPropertyListRef withList = saved->copyClassInfo();
    CFPropertyListRef withoutList = stateWithoutSources(*saved);
    // Read after both states were copied, so moving the selection here cannot affect them.
    const auto savedSources = everySource(*saved, 3);

    for (CFPropertyListRef state : {withList, withoutList}) {
        auto restored = openConfigured(2, 2);
        ASSERT_EQ(restored->setParameter(kParamSourceSelection, 1), noErr);
        ASSERT_EQ(restored->setParameter(kParamSourceAngle, 77), noErr);
        ASSERT_EQ(restored->setParameter(kParamSourceSelection, 0), noErr);
        const auto own = everySource(*restored, 2);
        ASSERT_EQ(restored->restoreClassInfo(state), noErr);
        // The saved selection 2 ends at the highest source there is, index 1.
        EXPECT_EQ(restored->parameter(kParamSourceSelection), 1.0f);
        EXPECT_EQ(restored->parameter(kParamSolo), 0.0f); // the solo of the source that is not there
        const auto sources = everySource(*restored, 2);
        if (state == withList) {
            EXPECT_EQ(sources[0], savedSources[0]);
            EXPECT_EQ(sources[1], savedSources[1]);
        } else {
            // Without the list nothing in the state describes index 1, so it keeps its own 77
            // degrees and does not take the slot's 200.
            EXPECT_EQ(sources[1], own[1]);
        }
    }
    CFRelease(withList);
    CFRelease(withoutList);
}

// No accepted ranges are written down here. The probe shows what setParameter() does with a value,
// and the restore must give the same verdict, so the test follows any change to the ranges.
TEST(AuState, SourceListValuesFollowTheRulesOfParameterWrites) {
    auto saved = openConfigured(3, 2);
    CFPropertyListRef good = saved->copyClassInfo();
    auto probe = openConfigured(3, 2);
    const struct {
        const char* key;
        double value;
        AuParameterId id;
    } cases[] = {
        {"rate", 1e12, kParamLfoRate},
        {"rate", -1e9, kParamLfoRate},
        {"rate", 3.5, kParamLfoRate},
        {"gain", 1e30, kParamChannelGain},
        {"gain", -5, kParamChannelGain},
        {"gain", NAN, kParamChannelGain},
        {"gain", 1e300, kParamChannelGain},
        {"spread", 9, kParamSpreadAmount},
        {"spread", INFINITY, kParamSpreadAmount},
        {"angle", 1e37, kParamSourceAngle},
        {"angle", radiansFromDegrees(-3.4e38f), kParamSourceAngle},
        {"angle", 2.5, kParamSourceAngle},
    };
    for (const auto& c : cases) {
        const float asFloat = static_cast<float>(c.value);
        // The list keeps angles in radians and the parameter takes degrees, so 2.5 in the list
        // corresponds to a write of about 143.2.
        const float written = c.id == kParamSourceAngle ? degreesFromRadians(asFloat) : asFloat;
        const bool writable = probe->setParameter(c.id, written) == noErr;

        auto host = openConfigured(3, 2);
        ASSERT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
        ASSERT_EQ(host->setParameter(kParamSourceAngle, 33), noErr);
        ASSERT_EQ(host->setParameter(kParamMasterGain, 0.5f), noErr);
        // Taken before the recorder exists, because everySource() writes the selection and those
        // writes would count as notifications.
        const auto before = everySource(*host, 3);
        CFNumberRef number = CFNumberCreate(nullptr, kCFNumberFloat64Type, &c.value);
        CFPropertyListRef state = withSourceValue(good, 1, c.key, number);
        CFRelease(number);
        ParameterRecorder recorder(host->unit());
        const OSStatus status = host->restoreClassInfo(state);
        CFRelease(state);
        if (writable) {
            EXPECT_EQ(status, noErr) << c.key << " " << c.value;
            EXPECT_EQ(refusalOf(*host), "");
            continue;
        }
        EXPECT_EQ(status, kAudioUnitErr_InvalidPropertyValue) << c.key << " " << c.value;
        // The recorder is read before everySource() runs below, for the same reason.
        EXPECT_TRUE(recorder.pumpIds().empty());
        EXPECT_EQ(host->parameter(kParamMasterGain), 0.5f);
        EXPECT_EQ(everySource(*host, 3), before) << c.key << " " << c.value;
        // The edited entry is index 1, which the message calls source 2. The reason is read after
        // everySource() has written parameters, so it has to outlast ordinary writes.
        const std::string why = refusalOf(*host);
        EXPECT_NE(why.find(std::string("source 2, key \"") + c.key + "\""), std::string::npos) << why;
    }
    CFRelease(good);
}

TEST(AuState, RefusedStatesSayWhichKeyAndWhy) {
    auto host = openConfigured(2, 2);
    CFPropertyListRef good = host->copyClassInfo();
    SInt32 foreign = 1234;
    CFNumberRef foreignNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &foreign);
    // One number serves several cases: 1e12 is no source count, no boolean and no rate between
    // -1000 and 1000.
    float fast = 1e12f;
    CFNumberRef fastNumber = CFNumberCreate(nullptr, kCFNumberFloat32Type, &fast);
    CFPropertyListRef fastSlot = withParameterValue(good, kParamLfoRate, fast);
    const struct {
        CFPropertyListRef state;
        std::string reason;
    } cases[] = {
        {copyWith(good, kAUPresetManufacturerKey, foreignNumber),
         "key \"manufacturer\": names another effect"},
        {copyWith(good, kAUPresetVersionKey, nullptr), "key \"version\": missing"},
        {copyWith(good, Orbivox::kSourcesKey, foreignNumber), "key \"orbivox-sources\": not a list of 8"},
        {copyWith(good, Orbivox::kSourceCountKey, fastNumber),
         "key \"orbivox-source-count\": not a source count"},
        {withSourceValue(good, 4, "sync", fastNumber),
         "key \"orbivox-sources\": source 5, key \"sync\": not a boolean"},
        {withSourceValue(good, 0, "rate", fastNumber),
         "source 1, key \"rate\": 1e+12 is outside the accepted range -1000 .. 1000 of \"LFO rate\""},
        {copyWith(fastSlot, "name", nullptr),
         "key \"data\": 1e+12 is outside the accepted range -1000 .. 1000 of \"LFO rate\""},
    };
    // Each case owns the state it was built with and releases it once checked. The reason is
    // matched as a part of the message, so wording around it may change.
    for (const auto& c : cases) {
        EXPECT_EQ(host->restoreClassInfo(c.state), kAudioUnitErr_InvalidPropertyValue) << c.reason;
        EXPECT_NE(refusalOf(*host).find(c.reason), std::string::npos) << refusalOf(*host);
        CFRelease(c.state);
    }
    // A successful restore clears the reason left by the last refusal.
    EXPECT_EQ(host->restoreClassInfo(good), noErr);
    EXPECT_EQ(refusalOf(*host), "");
    for (CFTypeRef r : {good, fastSlot, CFTypeRef(foreignNumber), CFTypeRef(fastNumber)}) {
        CFRelease(r);
    }
}

// The mark is the three bytes EF BB BF that some editors put in front of UTF-8 text. The loader
// has to skip them before it parses the XML.
TEST(AuState, APresetFileMayBeginWithAByteOrderMark) {
    auto saved = openConfigured(2, 2);
    ASSERT_EQ(saved->setParameter(kParamSourceAngle, 123), noErr);
    const std::string path = tempPath("-marked.aupreset");
    ASSERT_EQ(saved->savePreset(path), noErr);
    std::string text;
    {
        // Binary mode keeps the bytes as they are, and the enclosing block closes the file before
        // it is written again.
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadPreset() opens it.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << text;
    auto restored = openConfigured(2, 2);
    // EXPECT lets the test go on to remove the file when loading fails.
    EXPECT_EQ(restored->loadPreset(path), noErr);
    std::remove(path.c_str());
    EXPECT_EQ(restored->parameter(kParamSourceAngle), 123.0f);
}

// The three texts fail at different points: nothing to parse, XML that breaks off, and a
// well-formed property list whose root is an array instead of a dictionary.
TEST(AuState, DamagedPresetFilesAreRefused) {
    auto host = openConfigured(2, 2);
    const std::string path = tempPath("-damaged.aupreset");
    for (const char* text :
         {"", "<plist><dict><key>version</key>", "<?xml version=\"1.0\"?><plist><array/></plist>"}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
        // A new string for each file, so a message from the previous one cannot satisfy the check.
        std::string error;
        EXPECT_NE(host->loadPreset(path, &error), noErr) << text;
        EXPECT_FALSE(error.empty());
    }
    std::remove(path.c_str());
    // The file has just been removed, so this covers a path that does not exist. It also calls
    // loadPreset() without asking for a message.
    EXPECT_EQ(host->loadPreset(path), kAudioUnitErr_InvalidFile);
}

} // namespace
} // namespace orbivox::test
