// Flushes denormal floats to zero for the lifetime of the guard and restores the caller's
// floating-point control state afterwards. Denormals in decaying filter and gain histories would
// otherwise cost many times the work of a normal sample on x86. A no-op on other processors.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE__))
#include <xmmintrin.h>
#define ORBIVOX_HAS_MXCSR 1
#endif

namespace orbivox {

class DenormalGuard {
public:
#if defined(ORBIVOX_HAS_MXCSR)
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR.
    static constexpr unsigned kFlushBits = 0x8040u;
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushBits);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }
#else
    DenormalGuard() = default;
    ~DenormalGuard() = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(ORBIVOX_HAS_MXCSR)
    unsigned saved;
#endif
};

} // namespace orbivox
