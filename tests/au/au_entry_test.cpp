// The component entry turns every failure into a status: running out of memory at any
// allocation of opening or initialising gives -108 and leaves no half-built instance.
#include <cstdlib>
#include <new>

#include "au_fixture.h"
#include "audio_unit_api.h"

namespace {
// Allocations left before the next one fails (negative: never fail). This binary only.
thread_local long allocationsBeforeFailure = -1;
} // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // A countdown of n lets n allocations pass and fails the next. With 2, the first two calls
    // bring it to 0 and the third throws. It then stays at 0, so further allocations on this
    // thread fail too until the test sets it back to -1.
    if (allocationsBeforeFailure == 0) {
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Goes through the single-object form, so array allocations use up the same countdown.
    return ::operator new(size);
}
// Must catch the exception, since letting it leave a noexcept function would end the program.
// Callers of this form expect null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size is not needed because free finds the block from its pointer.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orbivox::test {
namespace {

TEST(AuEntry, OpeningWithoutMemoryAnswersMemFullAtEveryAllocation) {
    // Registered before the countdown is armed, so only allocations made while opening are
    // counted.
    Component component = RegisterComponent(&kOrbivoxComponentDescription, &OrbivoxEntry);
    bool opened = false;
    // Each pass lets one more allocation succeed, so every failure point is visited in turn until
    // an open gets through. The cap stops the loop if that never happens.
    for (long n = 0; !opened && n < 10000; ++n) {
        ComponentInstance instance = nullptr;
        allocationsBeforeFailure = n;
        const OSErr result = OpenAComponent(component, &instance);
        // Switched off before anything is checked, because gtest allocates too and would hit the
        // simulated failure.
        allocationsBeforeFailure = -1;
        if (result == noErr) {
            opened = true;
            EXPECT_EQ(CloseComponent(instance), noErr);
        } else {
            ASSERT_EQ(result, memFullErr) << "allocation " << n;
            ASSERT_EQ(instance, nullptr);
        }
    }
    EXPECT_TRUE(opened);
}

TEST(AuEntry, InitialisingWithoutMemoryFailsAndALaterInitialiseSucceeds) {
    auto host = openConfigured(8, 8, false);
    // Written before the first failing attempt, so the comparison at the end also shows that the
    // angle outlives the failures.
    ASSERT_EQ(host->setParameter(kParamSourceAngle, 45), noErr);
    bool initialised = false;
    // The same unit is used for all attempts, so each one starts from whatever the last failure
    // left behind. The step of 3 tries every third failure point.
    for (long n = 0; !initialised && n < 10000; n += 3) {
        allocationsBeforeFailure = n;
        const OSStatus result = AudioUnitInitialize(host->unit());
        allocationsBeforeFailure = -1;
        if (result == noErr) {
            initialised = true;
        } else {
            ASSERT_EQ(result, memFullErr) << "allocation " << n;
            UInt32 size = 0;
            Boolean writable = false;
            // Still uninitialised: stream formats stay writable.
            ASSERT_EQ(AudioUnitGetPropertyInfo(host->unit(), kAudioUnitProperty_StreamFormat,
                                               kAudioUnitScope_Input, 0, &size, &writable),
                      noErr);
            AudioStreamBasicDescription format{};
            ASSERT_EQ(host->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                        sizeof format),
                      noErr);
            // Changing to 7 channels proves the format can really be written. Going back to 8
            // gives the next attempt the same configuration as before.
            format.mChannelsPerFrame = 7;
            ASSERT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                        sizeof format),
                      noErr);
            format.mChannelsPerFrame = 8;
            ASSERT_EQ(host->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                        sizeof format),
                      noErr);
        }
    }
    ASSERT_TRUE(initialised);
    // The parameter side still reaches the render side after the failed preparations.
    ASSERT_EQ(AudioUnitUninitialize(host->unit()), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    // The reference never saw a failed initialisation. Both units get the same angle and spread,
    // so any difference in the output comes from the failures.
    auto reference = openConfigured(8, 8);
    ASSERT_EQ(reference->setParameter(kParamSourceAngle, 45), noErr);
    ASSERT_EQ(host->setParameter(kParamSpreadAmount, 0.5f), noErr);
    ASSERT_EQ(reference->setParameter(kParamSpreadAmount, 0.5f), noErr);
    EXPECT_TRUE(sameBits(renderSignal(*host, 256, 2), renderSignal(*reference, 256, 2)));
}

TEST(AuEntry, UnknownSelectorsAndMissingObjectsAreAnswered) {
    auto host = openEffect();
    ComponentParameters p = MakeComponentParameters(SInt16(99));
    EXPECT_EQ(CallComponentDispatch(host->unit(), &p), badComponentSelector);
    // Without parameters there is no selector to read. The next call has a valid selector but no
    // instance, which must give a different status.
    EXPECT_EQ(OrbivoxEntry(nullptr, nullptr), paramErr);
    ComponentParameters init = MakeComponentParameters(kAudioUnitInitializeSelect);
    EXPECT_EQ(OrbivoxEntry(&init, nullptr), invalidComponentID);
    // Too few arguments for the selector.
    ComponentParameters shortCall = MakeComponentParameters(kAudioUnitGetParameterSelect, UInt32(0));
    // The call carries a single argument, which is not enough for this selector, and must be
    // refused rather than read past its end.
    EXPECT_EQ(CallComponentDispatch(host->unit(), &shortCall), paramErr);
}

} // namespace
} // namespace orbivox::test
