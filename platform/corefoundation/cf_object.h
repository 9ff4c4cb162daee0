// Private object model behind the CoreFoundation subset.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "core_foundation.h"

namespace cf_private {

// Starts at 1, so 0 is not the type of any object here.
enum TypeId : CFTypeID { kString = 1, kNumber, kBoolean, kData, kArray, kDictionary };

// The count starts at 1 for the creator's reference. The virtual destructor lets an object be
// deleted through this base and still destroy its derived members.
struct Object {
    explicit Object(CFTypeID t, bool immortal = false) : type(t), immortal(immortal) {}
    virtual ~Object() = default;
    std::atomic<CFIndex> retainCount{1};
    const CFTypeID type;
    const bool immortal;
};

struct String : Object {
    explicit String(std::string s, bool immortal = false) : Object(kString, immortal), text(std::move(s)) {}
    std::string text;
};

struct Number : Object {
    Number(bool isFloat, double f, int64_t i) : Object(kNumber), isFloat(isFloat), real(f), integer(i) {}
    bool isFloat;
    double real;
    int64_t integer;
};

// Marked immortal by its constructor, unlike strings, where the creator chooses.
struct BooleanValue : Object {
    explicit BooleanValue(bool v) : Object(kBoolean, true), value(v) {}
    bool value;
};

struct Data : Object {
    Data() : Object(kData) {}
    std::vector<UInt8> bytes;
};

// Elements are untyped pointers, and the flag is fixed per array through the constructor argument.
struct Array : Object {
    explicit Array(bool retains) : Object(kArray), retains(retains) {}
    ~Array() override;
    bool retains;
    std::vector<const void*> values;
};

struct Dictionary : Object {
    Dictionary() : Object(kDictionary) {}
    ~Dictionary() override;
    std::vector<std::pair<const void*, const void*>> entries;
};

// Valid only for references that came from an Object pointer, as handOut produces; there is no
// check.
inline const Object* object(CFTypeRef ref) {
    return static_cast<const Object*>(ref);
}

// The object behind a reference when it has the given type, else null.
template <typename T> const T* as(CFTypeRef ref, CFTypeID type) {
    const Object* o = object(ref);
    return (o && o->type == type) ? static_cast<const T*>(o) : nullptr;
}
// Gives null on a null reference or a type mismatch, just as as does.
template <typename T> T* asMutable(CFTypeRef ref, CFTypeID type) {
    return const_cast<T*>(as<T>(ref, type));
}

// Every created object is handed out as a pointer to its Object base.
template <typename Ref> Ref handOut(Object* o) {
    return reinterpret_cast<Ref>(static_cast<void*>(o));
}

} // namespace cf_private
