/*
 * Checks the ownership, string and number rules that other code relies on. Containers made with
 * the standard callbacks hold a reference of their own, while those made without callbacks only
 * store the pointer. Conversions that cannot be exact still write a defined result and report the
 * loss through their return value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core_foundation.h"

namespace {

TEST(CoreFoundation, RetainReleaseAndContainersOwnTheirValues) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    const void* values[] = {s};
    CFArrayRef retaining = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
    CFArrayRef plain = CFArrayCreate(nullptr, values, 1, nullptr);
    // One reference is the creator's and one the retaining array's. The array without callbacks
    // adds none.
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, CFSTR("k"), s);
    EXPECT_EQ(CFGetRetainCount(s), 3);
    CFDictionarySetValue(d, CFSTR("k"), CFSTR("other")); // replacing releases the old value
    EXPECT_EQ(CFGetRetainCount(s), 2);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, CFSTR("k")), CFSTR("other")));
    CFRelease(d);
    CFRelease(retaining);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    // The plain array keeps nothing alive, so it is read while s still has its last reference. An
    // index outside the array gives null.
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 0), s);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 1), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, -1), nullptr);
    CFRelease(plain);
    CFRelease(s);
}

TEST(CoreFoundation, ConstantStringsAreInternedAndImmortal) {
    CFStringRef a = CFSTR("Source 1");
    EXPECT_EQ(a, CFSTR("Source 1"));
    // Neither release matches a retain, yet the string stays readable, so releasing a constant
    // string by mistake does no harm.
    CFRelease(a);
    CFRelease(a);
    EXPECT_STREQ(CFStringGetCStringPtr(a, kCFStringEncodingUTF8), "Source 1");
}

TEST(CoreFoundation, CStringCopiesOnlyWhatFits) {
    char buffer[8];
    EXPECT_FALSE(CFStringGetCString(CFSTR("too long here"), buffer, sizeof buffer, kCFStringEncodingUTF8));
    // A string that does not fit leaves an empty buffer, not a cut one. "fits" needs 5 of the 8
    // bytes with its terminator, while a size of 0 has no room even for that.
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(CFStringGetCString(CFSTR("fits"), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "fits");
    EXPECT_FALSE(CFStringGetCString(CFSTR("x"), buffer, 0, kCFStringEncodingUTF8));
}

TEST(CoreFoundation, NumberConversionsAreDefinedForEveryValue) {
    struct Case {
        double value;
        SInt32 expected;
        bool exact;
    };
    // Fractions are cut towards zero, NaN becomes 0, and values out of range stop at the nearest
    // limit. The result is true only if nothing was lost.
    const Case cases[] = {{3.0, 3, true},
                          {-2.5, -2, false},
                          {NAN, 0, false},
                          {1e20, INT32_MAX, false},
                          {-INFINITY, INT32_MIN, false},
                          {2147483647.0, INT32_MAX, true}};
    for (const Case& c : cases) {
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &c.value);
        // Starts at a value no case expects, so a conversion that fails without writing is
        // noticed.
        SInt32 out = 99;
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberSInt32Type, &out)), c.exact) << c.value;
        EXPECT_EQ(out, c.expected) << c.value;
        CFRelease(n);
    }
    // 2 to the power 40 is stored as an integer, and narrowing it stops at the same limit as for
    // doubles.
    SInt64 big = SInt64(1) << 40;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &big);
    SInt32 out = 0;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &out));
    EXPECT_EQ(out, INT32_MAX);
    CFRelease(n);
}

} // namespace
