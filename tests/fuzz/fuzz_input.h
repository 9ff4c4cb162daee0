// The byte stream of a fuzz input, decoded into the arguments of a sequence of host calls.
// Every read is defined for any input: once the bytes run out, reads return zeros and done()
// becomes true, so a target's call loop always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orbivox::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool done() const { return position >= size; }
    size_t remaining() const { return done() ? 0 : size - position; }

    uint8_t u8() { return done() ? 0 : data[position++]; }
    // Multi-byte values are little-endian. Each read is its own statement: the order of the reads
    // must not depend on the compiler's order of evaluation.
    uint16_t u16() {
        const uint16_t low = u8();
        const uint16_t high = u8();
        return static_cast<uint16_t>(low | (high << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        const uint32_t high = u16();
        return low | (high << 16);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    bool flag() { return (u8() & 1) != 0; }

    // 0 .. n - 1 (0 when n is 0).
    uint32_t below(uint32_t n) { return n == 0 ? 0 : u8() % n; }

    // Mostly small integers near the interesting range, sometimes any 32-bit value.
    int32_t smallInt(int32_t lo, int32_t hi) {
        const uint8_t selector = u8();
        if (selector < 200)
            return lo + static_cast<int32_t>(u8() % static_cast<uint32_t>(hi - lo + 1));
        if (selector < 240)
            return static_cast<int32_t>(selector) - 220; // -20 .. 19
        return i32();
    }

    // A float: a plain value in the given range, one of the special values, or raw bits.
    float value(float lo, float hi) {
        static constexpr float kSpecial[] = {
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            0.0f,
            -0.0f,
            1.0f,
            0.5f,
            std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            -1.0f,
            2.0f,
            1.0e9f,
            -1.0e9f,
            4294967296.0f,
            2147483648.0f,
        };
        const uint8_t selector = u8();
        if (selector < 160)
            return lo + (hi - lo) * (static_cast<float>(u16()) / 65535.0f);
        if (selector < 224)
            return kSpecial[selector % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Copies up to n bytes (zeros once the input is exhausted).
    void bytes(void* out, size_t n) {
        auto* o = static_cast<uint8_t*>(out);
        for (size_t k = 0; k < n; ++k)
            o[k] = u8();
    }

    // The rest of the input as one block.
    const uint8_t* rest(size_t* n) {
        *n = remaining();
        const uint8_t* p = data + (done() ? size : position);
        position = size;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

} // namespace orbivox::fuzz
