// Invariant failures inside a fuzz target: reported on stderr, then the process aborts, which
// libFuzzer records as a crash with the input that caused it (and the corpus replay test fails).
#pragma once

#include <cstdio>
#include <cstdlib>

#define ORBIVOX_FUZZ_CHECK(condition, ...)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant failed at %s:%d: %s: ", __FILE__, __LINE__, #condition);         \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// With ORBIVOX_FUZZ_TRACE set, a target prints every call it makes (to replay a finding by hand).
inline bool fuzzTraceOn() {
    static const bool on = std::getenv("ORBIVOX_FUZZ_TRACE") != nullptr;
    return on;
}
#define ORBIVOX_FUZZ_TRACE(...)                                                                              \
    do {                                                                                                     \
        if (fuzzTraceOn()) {                                                                                 \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
        }                                                                                                    \
    } while (0)
