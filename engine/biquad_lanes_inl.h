// biquadStep (crossover_filter.h) on vectors of independent histories, for code compiled per
// instruction set with Highway: every lane does the same float operations in the same order.
// Include it after hwy/highway.h, inside no namespace; it guards itself per target.
#if defined(ORBIVOX_BIQUAD_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORBIVOX_BIQUAD_LANES_INL_H_
#undef ORBIVOX_BIQUAD_LANES_INL_H_
#else
#define ORBIVOX_BIQUAD_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {

// One direct-form-I step of every lane: y = x a0 + x1 a1, + a2 x2, - b1 y1, - b2 y2; then the
// histories move on.
template <class V>
HWY_INLINE V BiquadStepLanes(V x, V a0, V a1, V a2, V b1, V b2, V& x1, V& x2, V& y1, V& y2) {
    namespace hn = hwy::HWY_NAMESPACE;
    auto y = hn::Add(hn::Mul(x, a0), hn::Mul(x1, a1));
    y = hn::Add(y, hn::Mul(a2, x2));
    y = hn::Sub(y, hn::Mul(b1, y1));
    y = hn::Sub(y, hn::Mul(b2, y2));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#endif // per-target include guard
