// How the dispatcher writes text into host buffers: the effect writes into a scratch buffer of
// the layer's own, and only the terminated, size-limited result reaches the host. When the effect
// writes nothing the host's buffer is left as it was.
#pragma once

#include <cstring>
#include <initializer_list>

#include "vst_abi.h"
#include "vst_strings.h"

constexpr size_t kHostTextScratch = 256;

template <typename Write> VstIntPtr writeHostText(void* ptr, VstInt32 limit, Write write) {
    if (ptr == nullptr) {
        return 0;
    }
    // The scratch is filled with a marker byte before the effect writes. A text may itself begin
    // with the marker (a program name the host gave), so the effect is asked once more over another
    // marker before the layer decides that it wrote nothing.
    char scratch[kHostTextScratch];
    for (const char marker : {char(1), char(2)}) {
        std::memset(scratch, marker, sizeof(scratch));
        write(scratch);
        if (scratch[0] != marker) {
            scratch[kHostTextScratch - 1] = '\0';
            vst_strncpy(static_cast<char*>(ptr), scratch, static_cast<size_t>(limit));
            return 1;
        }
    }
    return 0;
}

// As writeHostText, for the operations that answer whether they wrote (false: nothing reaches
// the host).
template <typename Write> VstIntPtr writeAnsweredHostText(void* ptr, VstInt32 limit, Write write) {
    if (ptr == nullptr) {
        return 0;
    }
    char scratch[kHostTextScratch];
    std::memset(scratch, 0, sizeof(scratch));
    if (!write(scratch)) {
        return 0;
    }
    scratch[kHostTextScratch - 1] = '\0';
    vst_strncpy(static_cast<char*>(ptr), scratch, static_cast<size_t>(limit));
    return 1;
}

// A terminated copy of host text of unknown length, read no further than its terminator or the
// scratch size.
class HostText {
public:
    explicit HostText(const char* source) {
        size_t i = 0;
        for (; i + 1 < sizeof(text) && source[i] != '\0'; ++i) {
            text[i] = source[i];
        }
        text[i] = '\0';
    }
    char* data() { return text; }

private:
    char text[kHostTextScratch];
};
