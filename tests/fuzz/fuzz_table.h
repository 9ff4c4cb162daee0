// Position of a value in one of the targets' constant tables, for the seed writer (0 when absent).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbivox::fuzz {

template <typename T, size_t N> constexpr uint8_t positionIn(const T (&table)[N], T value) {
    for (size_t b = 0; b < N; ++b)
        if (table[b] == value)
            return static_cast<uint8_t>(b);
    return 0;
}

} // namespace orbivox::fuzz
