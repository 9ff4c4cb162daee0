/*
 * Implements creation, reading, comparison and reference counting for strings, numbers, booleans,
 * data, arrays and dictionaries. Opaque references become private object types through checked
 * casts, and a getter whose cast yields null answers with zero, false or null. A create call hands
 * its object to the caller, containers take references of their own where they are set to retain,
 * and dropping the last reference destroys the object, upon which a container releases what it
 * holds. Dictionary lookup depends on CFEqual, so its rules decide which keys count as the same.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "cf_object.h"

using namespace cf_private;

namespace cf_private {
// Gives back the references CFArrayAppendValue took. The flag is read at both ends, so it must not
// change once values are stored, or retains and releases would no longer match.
Array::~Array() {
    if (retains) {
        for (const void* v : values) {
            CFRelease(v);
        }
    }
}
// Releases unconditionally because CFDictionarySetValue retains both key and value, whatever
// callbacks were passed at creation.
Dictionary::~Dictionary() {
    for (auto& [k, v] : entries) {
        CFRelease(k);
        CFRelease(v);
    }
}
} // namespace cf_private

CFTypeRef CFRetain(CFTypeRef ref) {
    if (const Object* o = object(ref); o && !o->immortal) {
        // Relaxed order is enough for an increment: the caller already holds a reference, so the
        // object cannot vanish meanwhile.
        const_cast<Object*>(o)->retainCount.fetch_add(1, std::memory_order_relaxed);
    }
    return ref;
}

void CFRelease(CFTypeRef ref) {
    const Object* o = object(ref);
    if (!o || o->immortal) {
        return;
    }
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release order makes writes done by other threads before their releases visible to
    // the thread that deletes.
    if (const_cast<Object*>(o)->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete o;
    }
}

// The count is a snapshot that another thread may change at once, so ownership decisions must not
// rest on it.
CFIndex CFGetRetainCount(CFTypeRef ref) {
    const Object* o = object(ref);
    return o ? o->retainCount.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref) {
    return ref ? object(ref)->type : 0;
}
CFTypeID CFStringGetTypeID() {
    return kString;
}
CFTypeID CFNumberGetTypeID() {
    return kNumber;
}
CFTypeID CFBooleanGetTypeID() {
    return kBoolean;
}
CFTypeID CFDataGetTypeID() {
    return kData;
}
CFTypeID CFArrayGetTypeID() {
    return kArray;
}
CFTypeID CFDictionaryGetTypeID() {
    return kDictionary;
}

// Compares strings, numbers and data by content. Arrays, dictionaries and booleans reach the
// default case, so they are equal only when both references are the same object.
Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) {
        return true;
    }
    if (!a || !b || CFGetTypeID(a) != CFGetTypeID(b)) {
        return false;
    }
    switch (CFGetTypeID(a)) {
    case kString:
        return as<String>(a, kString)->text == as<String>(b, kString)->text;
    case kNumber: {
        const Number* x = as<Number>(a, kNumber);
        const Number* y = as<Number>(b, kNumber);
        // An integer equals a float of the same value, so SInt32 3 and Float64 3.0 act as one
        // dictionary key. Two integers are compared as integers below, which keeps apart large
        // values that double would merge.
        if (x->isFloat || y->isFloat) {
            return (x->isFloat ? x->real : double(x->integer)) == (y->isFloat ? y->real : double(y->integer));
        }
        return x->integer == y->integer;
    }
    case kData:
        return as<Data>(a, kData)->bytes == as<Data>(b, kData)->bytes;
    default:
        return false;
    }
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding) {
    if (!text) {
        return nullptr;
    }
    return handOut<CFStringRef>(new String(text));
}

// Counts stored bytes, not characters: one two-byte UTF-8 character has length 2.
CFIndex CFStringGetLength(CFStringRef string) {
    const String* s = as<String>(string, kString);
    return s ? CFIndex(s->text.size()) : 0;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding) {
    const String* s = as<String>(string, kString);
    if (!buffer || bufferSize <= 0) {
        return false;
    }
    // The size must be strictly smaller than the buffer to leave room for the terminating zero:
    // four bytes of text need a bufferSize of at least 5.
    if (!s || CFIndex(s->text.size()) >= bufferSize) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return true;
}

// The pointer leads into the object's own storage, so it is valid only while the string is kept
// alive.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding) {
    const String* s = as<String>(string, kString);
    return s ? s->text.c_str() : nullptr;
}

CFStringRef __CFStringMakeConstantString(const char* text) {
    // Interned for the life of the process, like the compiler's constant strings.
    static std::mutex mutex;
    static auto* table = new std::map<std::string, String*>();
    std::lock_guard<std::mutex> lock(mutex);
    // One call both finds and inserts, and the null placeholder is filled under the same lock, so
    // two threads asking for the same text get the same object. Null text shares the entry of the
    // empty string.
    auto [it, inserted] = table->try_emplace(text ? text : "", nullptr);
    if (inserted) {
        it->second = new String(it->first, true);
    }
    return handOut<CFStringRef>(it->second);
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (!value) {
        return nullptr;
    }
    Number* n = nullptr;
    // Integers are widened to SInt64 and floats to double. The type decides how many bytes are
    // read, so it must match what value points at.
    switch (type) {
    case kCFNumberSInt32Type:
        n = new Number(false, 0, *static_cast<const SInt32*>(value));
        break;
    case kCFNumberSInt64Type:
        n = new Number(false, 0, *static_cast<const SInt64*>(value));
        break;
    case kCFNumberFloat32Type:
        n = new Number(true, *static_cast<const Float32*>(value), 0);
        break;
    case kCFNumberFloat64Type:
        n = new Number(true, *static_cast<const Float64*>(value), 0);
        break;
    default:
        return nullptr;
    }
    return handOut<CFNumberRef>(n);
}

namespace {
// Float to integer with a defined result for every input: saturating, NaN gives 0.
template <typename I> I saturate(double v, bool* exact) {
    constexpr double lo = double(std::numeric_limits<I>::min());
    // The SInt32 maximum is exact as a double, but the SInt64 maximum rounds up to 2^63. The test
    // against hi is therefore >=, so that 2^63 itself does not reach the cast, which would be
    // undefined.
    constexpr double hi = double(std::numeric_limits<I>::max());
    // NaN has to be caught first: both range comparisons are false for it, and it would reach the
    // cast.
    if (std::isnan(v)) {
        *exact = false;
        return 0;
    }
    if (v < lo) {
        *exact = false;
        return std::numeric_limits<I>::min();
    }
    if (v >= hi) {
        *exact = v == hi;
        return std::numeric_limits<I>::max();
    }
    // The cast truncates toward zero: 2.7 gives 2, and as 2.0 differs from 2.7 the result is
    // marked inexact.
    I r = I(v);
    *exact = double(r) == v;
    return r;
}
} // namespace

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    const Number* n = as<Number>(number, kNumber);
    if (!n || !value) {
        return false;
    }
    bool exact = true;
    switch (type) {
    case kCFNumberSInt32Type:
        if (n->isFloat) {
            *static_cast<SInt32*>(value) = saturate<SInt32>(n->real, &exact);
        } else {
            SInt64 v = n->integer;
            // Integers are clamped too: 3000000000 is stored as 2147483647 and reported as
            // inexact.
            exact = v >= INT32_MIN && v <= INT32_MAX;
            *static_cast<SInt32*>(value) = SInt32(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        }
        return exact;
    case kCFNumberSInt64Type:
        *static_cast<SInt64*>(value) = n->isFloat ? saturate<SInt64>(n->real, &exact) : n->integer;
        return exact;
    case kCFNumberFloat32Type: {
        double d = n->isFloat ? n->real : double(n->integer);
        *static_cast<Float32*>(value) = Float32(d);
        // NaN needs its own test because it compares unequal even to itself. 0.5 survives the trip
        // through Float32, 0.1 does not.
        return std::isnan(d) || double(Float32(d)) == d;
    }
    case kCFNumberFloat64Type:
        *static_cast<Float64*>(value) = n->isFloat ? n->real : double(n->integer);
        return true;
    default:
        return false;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const Number* n = as<Number>(number, kNumber);
    return n && n->isFloat;
}

namespace {
BooleanValue trueValue{true};
BooleanValue falseValue{false};
} // namespace
const CFBooleanRef kCFBooleanTrue = handOut<CFBooleanRef>(&trueValue);
const CFBooleanRef kCFBooleanFalse = handOut<CFBooleanRef>(&falseValue);

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const BooleanValue* b = as<BooleanValue>(boolean, kBoolean);
    return b && b->value;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // Null bytes are accepted with length 0, which the property list reader relies on for empty
    // data.
    if (length < 0 || (length > 0 && !bytes)) {
        return nullptr;
    }
    auto* d = new Data();
    d->bytes.assign(bytes, bytes + length);
    return handOut<CFDataRef>(d);
}

CFIndex CFDataGetLength(CFDataRef data) {
    const Data* d = as<Data>(data, kData);
    return d ? CFIndex(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const Data* d = as<Data>(data, kData);
    return d ? d->bytes.data() : nullptr;
}

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, true};

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks) {
    if (count < 0 || (count > 0 && !values)) {
        return nullptr;
    }
    CFMutableArrayRef array = CFArrayCreateMutable(allocator, count, callBacks);
    for (CFIndex i = 0; i < count; ++i) {
        CFArrayAppendValue(array, values[i]);
    }
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    auto* a = new Array(callBacks && callBacks->retainsValues);
    // Capacity is a hint, not a limit. A negative one becomes 0, as its conversion to size_t would
    // ask for a huge reservation.
    a->values.reserve(size_t(capacity > 0 ? capacity : 0));
    return handOut<CFMutableArrayRef>(a);
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    Array* a = asMutable<Array>(array, kArray);
    if (!a) {
        return;
    }
    if (a->retains) {
        CFRetain(value);
    }
    a->values.push_back(value);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const Array* a = as<Array>(array, kArray);
    return a ? CFIndex(a->values.size()) : 0;
}

// The returned reference is borrowed: retain it to keep it beyond the array's life.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const Array* a = as<Array>(array, kArray);
    if (!a || index < 0 || index >= CFIndex(a->values.size())) {
        return nullptr;
    }
    return a->values[size_t(index)];
}

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return handOut<CFMutableDictionaryRef>(new Dictionary());
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    Dictionary* d = asMutable<Dictionary>(dictionary, kDictionary);
    if (!d || !key || !value) {
        return;
    }
    // The new value is retained before the old one is released. If both are the same object,
    // releasing first could destroy it.
    CFRetain(value);
    for (auto& entry : d->entries) {
        // On a match the stored key object and its position stay, and only the value is replaced.
        // The search is linear, so cost grows with the number of entries.
        if (CFEqual(entry.first, key)) {
            CFRelease(entry.second);
            entry.second = value;
            return;
        }
    }
    d->entries.emplace_back(CFRetain(key), value);
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    const Dictionary* d = as<Dictionary>(dictionary, kDictionary);
    if (!d) {
        return nullptr;
    }
    for (auto& entry : d->entries) {
        if (CFEqual(entry.first, key)) {
            return entry.second;
        }
    }
    return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
    const Dictionary* d = as<Dictionary>(dictionary, kDictionary);
    return d ? CFIndex(d->entries.size()) : 0;
}

// No bound is passed in, so each non-null place needs room for CFDictionaryGetCount entries. The
// references written are borrowed.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
    const Dictionary* d = as<Dictionary>(dictionary, kDictionary);
    if (!d) {
        return;
    }
    for (size_t i = 0; i < d->entries.size(); ++i) {
        if (keys) {
            keys[i] = d->entries[i].first;
        }
        if (values) {
            values[i] = d->entries[i].second;
        }
    }
}
