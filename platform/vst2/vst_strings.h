// Bounded string copies for host buffers: never more than the buffer size, always terminated.
#pragma once

#include <cstddef>

// Copies at most size - 1 characters of source and a terminator into dest (size >= 1).
inline char* vst_strncpy(char* dest, const char* source, size_t size) {
    if (dest == nullptr || size == 0) {
        return dest;
    }
    size_t i = 0;
    if (source != nullptr) {
        for (; i + 1 < size && source[i] != '\0'; ++i) {
            dest[i] = source[i];
        }
    }
    dest[i] = '\0';
    return dest;
}
