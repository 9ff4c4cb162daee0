/*
 * Advances a group of sources by one motion step, one source per vector lane, reading and
 * rewriting the arrays of a single MotionLanes. The new lfoOffset is added to sourceAngle to give
 * a target, which effectiveAngle approaches the shorter way round the circle, while currentSpread
 * approaches targetSpread on its own. Angles are corrected by at most one turn, and inLanes
 * reports for each lane whether that was enough. Highway compiles the step once per instruction
 * set, and motionStepInLanes calls the copy that suits the running processor.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "motion_kernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "motion_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void MotionStepInLanes(MotionLanes& m) {
    // The cap keeps a vector from reaching past the kMotionLanes elements of each array. The float
    // tag has as many lanes as the double one, so both describe the same sources.
    const hn::CappedTag<double, kMotionLanes> dd;
    const hn::Rebind<float, decltype(dd)> df;
    const auto twoPi = hn::Set(dd, 6.283185307179586);
    const auto fourPi = hn::Set(dd, 2.0 * 6.283185307179586);
    const auto pi = hn::Set(dd, 3.141592653589793);
    const auto minusPi = hn::Set(dd, -3.141592653589793);
    const auto zero = hn::Zero(df);
    const auto one = hn::Set(df, 1.0f);
    const auto slew = hn::Set(df, 0.005f);
    const auto minusSlew = hn::Set(df, -0.005f);
    auto wide = [&](hn::Vec<decltype(df)> x) { return hn::PromoteTo(dd, x); };
    // A mask of double lanes as one of the float lanes.
    auto narrow = [&](hn::Mask<decltype(dd)> mask) {
        // Masks of different lane widths cannot be combined directly, so the mask travels as 1.0
        // or 0.0 through a demotion.
        return hn::Gt(hn::DemoteTo(df, hn::IfThenElseZero(mask, hn::Set(dd, 1.0))), zero);
    };
    // The turn is taken off or added in double precision and rounded to float once.
    auto down = [&](hn::Vec<decltype(df)> x) { return hn::DemoteTo(df, hn::Sub(wide(x), twoPi)); };
    auto up = [&](hn::Vec<decltype(df)> x) { return hn::DemoteTo(df, hn::Add(wide(x), twoPi)); };
    for (size_t l = 0; l < kMotionLanes; l += hn::Lanes(dd)) {
        const auto clockwise = hn::Gt(hn::LoadU(df, m.clockwise + l), zero);
        const auto offset = hn::LoadU(df, m.lfoOffset + l);
        const auto increment = hn::LoadU(df, m.lfoIncrement + l);

        // The offset: clockwise below 0 (or at it) one step up, else at 2 pi or above one step down.
        const auto cw = hn::Sub(offset, increment);
        const auto cwWraps = hn::Le(cw, zero);
        const auto cwOffset = hn::IfThenElse(cwWraps, up(cw), cw);
        const auto ccw = hn::Add(offset, increment);
        const auto ccwWraps = narrow(hn::Ge(wide(ccw), twoPi));
        const auto ccwOffset = hn::IfThenElse(ccwWraps, down(ccw), ccw);
        const auto newOffset = hn::IfThenElse(clockwise, cwOffset, ccwOffset);
        // Fails where one turn did not bring the offset back into range, as with an increment
        // above 2 pi, and for NaN, since its comparisons are false.
        const auto offsetInLanes = hn::Or(hn::And(clockwise, hn::Gt(cwOffset, zero)),
                                          hn::AndNot(clockwise, narrow(hn::Lt(wide(ccwOffset), twoPi))));

        // fmod(x, 2 pi) where it is x itself or x - 2 pi.
        auto fmodTwoPi = [&](hn::Vec<decltype(df)> x, hn::Mask<decltype(df)>& inLanes) {
            const auto w = wide(x);
            // The remainder keeps the sign of x, so -1 stays -1. For 7 the second case gives 7 - 2
            // pi, about 0.717.
            const auto itself = narrow(hn::And(hn::Gt(w, hn::Neg(twoPi)), hn::Lt(w, twoPi)));
            const auto once = narrow(hn::And(hn::Ge(w, twoPi), hn::Lt(w, fourPi)));
            inLanes = hn::Or(itself, once);
            return hn::IfThenElse(once, down(x), x);
        };
        hn::Mask<decltype(df)> targetInLanes;
        hn::Mask<decltype(df)> curInLanes;
        const auto target = fmodTwoPi(hn::Add(hn::LoadU(df, m.sourceAngle + l), newOffset), targetInLanes);
        const auto cur = fmodTwoPi(hn::LoadU(df, m.effectiveAngle + l), curInLanes);

        const auto moved = hn::Not(hn::Eq(target, cur)); // a NaN counts as moved
        const auto d = hn::Sub(target, cur);
        const auto dw = wide(d);
        // A gap of half a turn or more is shorter across 0: from 0.1 to 6.2 the difference is 6.1,
        // so the angle falls to 0.095.
        const auto goesDown =
            hn::Or(narrow(hn::Ge(dw, pi)), hn::And(hn::Lt(d, minusSlew), narrow(hn::Gt(dw, minusPi))));
        const auto goesUp =
            hn::Or(narrow(hn::Le(dw, minusPi)), hn::And(hn::Gt(d, slew), narrow(hn::Lt(dw, pi))));
        // Within 0.005 the target itself is taken, so the angle lands on it exactly instead of
        // swinging around it.
        const auto step =
            hn::IfThenElse(goesDown, hn::Sub(cur, slew), hn::IfThenElse(goesUp, hn::Add(cur, slew), target));
        const auto angle = hn::IfThenElse(moved, step, cur);
        // The fold leaves an angle in [0, 2 pi) as it is.
        const auto folded = hn::And(hn::Ge(angle, zero), narrow(hn::Lt(wide(angle), twoPi)));

        const auto targetSpread = hn::LoadU(df, m.targetSpread + l);
        const auto spread = hn::LoadU(df, m.currentSpread + l);
        const auto spreadMoves = hn::Not(hn::Eq(targetSpread, spread));
        const auto ds = hn::Sub(targetSpread, spread);
        // The spread has no wraparound: from 0.2 towards 0.5 it goes to 0.205, and the last short
        // step lands on the target.
        const auto spreadStep =
            hn::IfThenElse(hn::Gt(ds, slew), hn::Add(spread, slew),
                           hn::IfThenElse(hn::Lt(ds, minusSlew), hn::Sub(spread, slew), targetSpread));

        // The state is overwritten in every lane, even where inLanes becomes 0, so the values from
        // before the step survive only in a copy made earlier.
        hn::StoreU(newOffset, df, m.lfoOffset + l);
        hn::StoreU(angle, df, m.effectiveAngle + l);
        hn::StoreU(hn::IfThenElse(spreadMoves, spreadStep, spread), df, m.currentSpread + l);
        hn::StoreU(hn::IfThenElseZero(moved, one), df, m.angleMoved + l);
        hn::StoreU(hn::IfThenElseZero(spreadMoves, one), df, m.spreadMoved + l);
        // A step from 0.002 down to -0.003 fails the folded test, so that lane gets 0 and its
        // stored angle stays negative.
        const auto inLanes = hn::And(hn::And(offsetInLanes, folded), hn::And(targetInLanes, curInLanes));
        hn::StoreU(hn::IfThenElseZero(inLanes, one), df, m.inLanes + l);
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(MotionStepInLanes);

void motionStepInLanes(MotionLanes& m) {
    HWY_DYNAMIC_DISPATCH(MotionStepInLanes)(m);
}

} // namespace orbivox
#endif // HWY_ONCE
