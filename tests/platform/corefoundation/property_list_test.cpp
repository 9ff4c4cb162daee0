/*
 * Sends property lists out as XML through the CoreFoundation interface and reads them back, then
 * feeds the reader text it has to refuse. One helper turns a plist into text and the other turns
 * text into a plist, so a round trip is one nested in the other. Both release the CFData they
 * create, while a plist that was read belongs to the test. Refusals are checked by a null result,
 * in places together with the reason and its line number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_foundation.h"

namespace {

std::string xmlOf(CFPropertyListRef plist) {
    CFDataRef data = CFPropertyListCreateXMLData(nullptr, plist);
    EXPECT_NE(data, nullptr);
    // CFDataGetBytePtr points into the data object, so the bytes are copied before the release.
    // The length is passed along because CFData promises no terminator.
    std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
    CFRelease(data);
    return text;
}

// Returns a plist the caller must release, or null on refusal. The reason is released here once
// its text is copied out; without a reason, error keeps whatever it held before the call.
CFPropertyListRef parse(const std::string& text, std::string* error = nullptr) {
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()));
    CFStringRef why = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &why);
    CFRelease(data);
    if (why) {
        if (error) {
            *error = CFStringGetCStringPtr(why, kCFStringEncodingUTF8);
        }
        CFRelease(why);
    }
    return plist;
}

TEST(PropertyList, WritesAndReadsEveryKindLosingNothing) {
    CFMutableDictionaryRef root = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFStringRef text = CFStringCreateWithCString(nullptr, "a <b> & \"c\"", kCFStringEncodingUTF8);
    CFDictionarySetValue(root, CFSTR("text & <key>"), text);
    // The dictionary's callbacks retain the value, so dropping this reference leaves the
    // dictionary as its holder.
    CFRelease(text);
    const float reals[] = {0.1f, -1e-30f, 3.4e38f, 1.5707964f};
    for (float r : reals) {
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &r);
        // to_string prints six decimals, so -1e-30f is filed under "real-0.000000". The four keys
        // still differ and no entry replaces another.
        CFDictionarySetValue(root, CFSTR(("real" + std::to_string(r)).c_str()), n);
        CFRelease(n);
    }
    // -1099511627776 does not fit in 32 bits, so a narrowed integer would show.
    SInt64 integer = -(SInt64(1) << 40);
    CFNumberRef i = CFNumberCreate(nullptr, kCFNumberSInt64Type, &integer);
    CFDictionarySetValue(root, CFSTR("integer"), i);
    CFRelease(i);
    CFMutableArrayRef blobs = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // Lengths 0 to 70 cover empty data and each remainder modulo 3, where base64 padding differs.
    // A blob's index equals its length.
    for (int length = 0; length <= 70; length += 1) {
        std::vector<UInt8> bytes(static_cast<size_t>(length));
        for (int k = 0; k < length; ++k) {
            // The cast keeps the low eight bits: with length 70 and k 69, 2623 becomes 63.
            bytes[size_t(k)] = UInt8(k * 37 + length);
        }
        CFDataRef d = CFDataCreate(nullptr, bytes.data(), length);
        CFArrayAppendValue(blobs, d);
        CFRelease(d);
    }
    CFArrayAppendValue(blobs, kCFBooleanTrue);
    CFArrayAppendValue(blobs, kCFBooleanFalse);
    CFDictionarySetValue(root, CFSTR("blobs"), blobs);
    CFRelease(blobs);

    const std::string written = xmlOf(root);
    CFPropertyListRef read = parse(written);
    ASSERT_NE(read, nullptr);
    // Equal text on the second writing also covers the entries not looked up below, such as the
    // integer.
    EXPECT_EQ(xmlOf(read), written);
    auto readDict = static_cast<CFDictionaryRef>(read);
    for (float r : reals) {
        auto n = static_cast<CFNumberRef>(
            CFDictionaryGetValue(readDict, CFSTR(("real" + std::to_string(r)).c_str())));
        Float32 back = 0;
        EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat32Type, &back));
        EXPECT_EQ(back, r);
    }
    EXPECT_STREQ(
        CFStringGetCStringPtr(static_cast<CFStringRef>(CFDictionaryGetValue(readDict, CFSTR("text & <key>"))),
                              kCFStringEncodingUTF8),
        "a <b> & \"c\"");
    auto readBlobs = static_cast<CFArrayRef>(CFDictionaryGetValue(readDict, CFSTR("blobs")));
    // 71 blobs and two booleans make 73, so index 70 holds the 70-byte blob and index 71 the first
    // boolean.
    ASSERT_EQ(CFArrayGetCount(readBlobs), 73);
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFArrayGetValueAtIndex(readBlobs, 70))), 70);
    EXPECT_EQ(CFArrayGetValueAtIndex(readBlobs, 71), kCFBooleanTrue);
    CFRelease(read);
    CFRelease(root);
}

TEST(PropertyList, NonFiniteRealsSurvive) {
    const double values[] = {NAN, INFINITY, -INFINITY};
    for (double v : values) {
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
        const void* one[] = {n};
        CFArrayRef a = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
        CFRelease(n);
        CFPropertyListRef read = parse(xmlOf(a));
        CFRelease(a);
        ASSERT_NE(read, nullptr);
        double back = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(read), 0)),
                         kCFNumberFloat64Type, &back);
        // NaN is unequal to itself, so it needs isnan; the infinities compare directly.
        EXPECT_TRUE(std::isnan(v) ? std::isnan(back) : back == v);
        CFRelease(read);
    }
}

TEST(PropertyList, MalformedInputIsRefusedWithAReason) {
    std::string deep;
    for (int i = 0; i < 100; ++i) {
        deep += "<array>";
    }
    const char* cases[] = {
        "",
        "<plist version=\"1.0\">",
        "<dict><key>a</key></dict>",
        "<dict><string>no key</string></dict>",
        "<integer>12x</integer>",
        "<integer>99999999999999999999999</integer>",
        "<real>1.5.5</real>",
        "<data>@@@@</data>",
        "<string>&bogus;</string>",
        "<string>unterminated",
        "<unknown/>",
        "<plist><true/></plist> trailing",
    };
    // Each text must give both a null plist and a reason; one without the other fails.
    for (const char* text : cases) {
        std::string error;
        CFPropertyListRef plist = parse(text, &error);
        EXPECT_EQ(plist, nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
        if (plist) {
            CFRelease(plist);
        }
    }
    std::string error;
    EXPECT_EQ(parse(deep, &error), nullptr);
    // None of the 100 arrays is closed, yet the reason must be the depth, so the limit has to act
    // before the end of the text is reached.
    EXPECT_EQ(error, "nesting too deep (line 1)");
    EXPECT_EQ(parse("<dict>\n<key>a</key>\n<real>1.5.5</real>\n</dict>", &error), nullptr);
    // Two line breaks come before the bad real, and lines count from 1.
    EXPECT_EQ(error, "bad real (line 3)");
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(PropertyList, AByteOrderMarkOpensADocumentOnly) {
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text :
         {mark + "<?xml version=\"1.0\"?><plist><true/></plist>", mark + "<true/>"}) {
        CFPropertyListRef plist = parse(text);
        // The root is the shared boolean constant, so comparing pointers is enough.
        EXPECT_EQ(plist, kCFBooleanTrue) << text;
        if (plist) {
            CFRelease(plist);
        }
    }
    std::string error;
    // After the opening, the mark counts as stray text, whether inside the plist element or
    // straight after a first mark.
    EXPECT_EQ(parse("<plist>" + mark + "<true/></plist>", &error), nullptr);
    EXPECT_EQ(parse(mark + mark + "<true/>", &error), nullptr);
}

} // namespace
