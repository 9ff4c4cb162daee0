// The inverse of FuzzInput: writes the bytes that FuzzInput decodes into the given values, so that
// seed inputs can be written as readable call sequences.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orbivox::fuzz {

class SeedEncoder {
public:
    SeedEncoder& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    SeedEncoder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    SeedEncoder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    SeedEncoder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // FuzzInput::below(n) with n > choice.
    SeedEncoder& choice(uint8_t c) { return u8(c); }
    // FuzzInput::smallInt(lo, hi) for lo <= v <= hi.
    SeedEncoder& smallInt(int32_t v, int32_t lo) { return u8(0).u8(static_cast<uint8_t>(v - lo)); }
    // FuzzInput::smallInt() for any value, through the full 32-bit branch.
    SeedEncoder& anyInt(int32_t v) { return u8(255).i32(v); }
    // FuzzInput::value(): the exact float, through the raw-bits branch.
    SeedEncoder& value(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u8(255).u32(bits);
    }
    SeedEncoder& text(const std::string& s) {
        for (char c : s)
            u8(static_cast<uint8_t>(c));
        return *this;
    }

    std::vector<uint8_t> bytes;
};

} // namespace orbivox::fuzz
