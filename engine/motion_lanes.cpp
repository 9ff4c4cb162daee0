/*
 * Advances the offsets, angles and spreads of up to eight sources, one vector at a time, and
 * reports whether anything moved or changed. Highway includes this text again for each target it
 * builds, while the part under HWY_ONCE is built a single time and picks the target at run time.
 * Each block computes its new offset first, since the angle's target is the source angle plus that
 * offset, and then slews the angle and the spread. Results wait in local arrays and reach the
 * caller's state only when every active lane stayed within the handled range.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "motion_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "motion_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr size_t kLanes = 8;

// float(double(x) + delta) for the lanes of mask, the others kept.
template <class D, class V, class M> V wrapLanes(D d, V x, M mask, double delta) {
    // Most useful when no lane wraps: the store and the scalar loop are then skipped.
    if (hn::AllFalse(d, mask)) {
        return x;
    }
    alignas(64) float values[kLanes];
    hn::Store(x, d, values);
    for (size_t l = 0; l < hn::Lanes(d); ++l) {
        // The sum is formed in double and rounded to float once; adding a float 2 pi could give
        // other bits.
        values[l] = static_cast<float>(static_cast<double>(values[l]) + delta);
    }
    return hn::IfThenElse(mask, hn::Load(d, values), x);
}

bool MotionStepInLanes(const MotionLanes& m, uint32_t sources, bool advanceOffsets, MotionStepResult& result,
                       const MotionThresholds& t) {
    // The cap keeps n at a divisor of eight, so the blocks cover the local arrays exactly.
    const hn::CappedTag<float, kLanes> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t n = hn::Lanes(df);
    const double twoPi = 6.283185307179586;
    const auto zero = hn::Zero(df);
    const auto step = hn::Set(df, 0.005f);
    const auto negStep = hn::Set(df, -0.005f);
    // Each comparison of a float, widened to double, with a multiple of pi, as one of the float
    // with the float just above that multiple (none of them is a float).
    const auto twoPiUp = hn::Set(df, t.twoPiUp);
    const auto negTwoPiUp = hn::Set(df, -t.twoPiUp);
    const auto fourPiUp = hn::Set(df, t.fourPiUp);
    const auto piUp = hn::Set(df, t.piUp);
    const auto negPiUp = hn::Set(df, -t.piUp);

    alignas(64) float offsets[kLanes];
    alignas(64) float angles[kLanes];
    alignas(64) float spreads[kLanes];
    bool ok = true;
    bool angleMoved = false;
    bool spreadMoved = false;
    bool unchanged = true;
    for (size_t base = 0; base < kLanes; base += n) {
        // The test keeps the unsigned difference from wrapping. With 3 sources and 4 lanes, the
        // first block has 3 active lanes and the second none.
        const auto active = hn::FirstN(df, sources > base ? sources - base : 0);
        alignas(64) int32_t clockwiseFlags[kLanes] = {};
        for (size_t l = 0; l < n; ++l) {
            clockwiseFlags[l] = m.clockwise[base + l] ? -1 : 0;
        }
        const auto clockwise = hn::RebindMask(df, hn::Ne(hn::Load(di, clockwiseFlags), hn::Zero(di)));

        // The offset: clockwise ones live in (0, 2 pi], the others in [0, 2 pi).
        const auto offset = hn::LoadU(df, m.lfoOffset + base);
        const auto increment = hn::LoadU(df, m.lfoIncrement + base);
        const auto down = hn::Sub(offset, increment);
        // Zero itself wraps, which keeps clockwise offsets above 0: 0.01 less 0.03 gives -0.02,
        // which becomes about 6.2632.
        const auto needUp = hn::And(clockwise, hn::Le(down, zero));
        const auto up = wrapLanes(df, down, needUp, twoPi);
        const auto forward = hn::Add(offset, increment);
        const auto needDown = hn::AndNot(clockwise, hn::Ge(forward, twoPiUp));
        const auto back = wrapLanes(df, forward, needDown, -twoPi);
        const auto newOffset = advanceOffsets ? hn::IfThenElse(clockwise, up, back) : offset;
        // A wrap counts only if it changed the float and one turn was enough. A NaN passes here
        // but fails the range test in fmodTwoPi.
        auto laneOk =
            hn::And(hn::Or(hn::Not(needUp), hn::And(hn::Ne(up, down), hn::Gt(up, zero))),
                    hn::Or(hn::Not(needDown), hn::And(hn::Ne(back, forward), hn::Lt(back, twoPiUp))));
        // The wraps computed above are not used in this case, so they must not reject the step.
        if (!advanceOffsets) {
            laneOk = hn::FirstN(df, n);
        }

        // fmod(x, 2 pi) of the values within (-2 pi, 4 pi).
        const auto fmodTwoPi = [&](hn::Vec<decltype(df)> x) {
            // Below 2 pi in magnitude fmod returns x itself, sign included; from 2 pi to 4 pi it
            // is one subtraction, so 7.0 gives about 0.7168.
            const auto once = hn::And(hn::Ge(x, twoPiUp), hn::Lt(x, fourPiUp));
            laneOk = hn::And(laneOk, hn::Or(hn::And(hn::Gt(x, negTwoPiUp), hn::Lt(x, twoPiUp)), once));
            return wrapLanes(df, x, once, -twoPi);
        };
        const auto target = fmodTwoPi(hn::Add(hn::LoadU(df, m.sourceAngle + base), newOffset));
        const auto oldAngle = hn::LoadU(df, m.effectiveAngle + base);
        const auto cur = fmodTwoPi(oldAngle);
        const auto moves = hn::Not(hn::Eq(target, cur));
        const auto d = hn::Sub(target, cur);
        // The shorter way round decides the direction. From 0.2 to 6.0, d is 5.8, at least pi, so
        // the angle steps down through zero. A difference within 0.005 either way lands on the
        // target.
        const auto goDown = hn::Or(hn::Ge(d, piUp), hn::And(hn::Lt(d, negStep), hn::Gt(d, negPiUp)));
        const auto goUp = hn::Or(hn::Le(d, negPiUp), hn::And(hn::Gt(d, step), hn::Lt(d, piUp)));
        const auto slewed =
            hn::IfThenElse(goDown, hn::Sub(cur, step), hn::IfThenElse(goUp, hn::Add(cur, step), target));
        // A lane that does not move still takes the reduced angle, so the stored bits can change
        // while angleMoved stays false.
        const auto stepped = hn::IfThenElse(moves, slewed, cur);
        // foldAngle: one step down or up at most.
        const auto foldDown = hn::Ge(stepped, twoPiUp);
        const auto lower = wrapLanes(df, stepped, foldDown, -twoPi);
        // Tested on the result of the downward fold: 0.002 less 0.005 is -0.003, which becomes
        // about 6.2802.
        const auto foldUp = hn::Lt(lower, zero);
        const auto newAngle = wrapLanes(df, lower, foldUp, twoPi);
        laneOk = hn::And(laneOk,
                         hn::Or(hn::Not(foldDown), hn::And(hn::Ne(lower, stepped), hn::Lt(lower, twoPiUp))));
        laneOk = hn::And(laneOk,
                         hn::Or(hn::Not(foldUp), hn::And(hn::Ne(newAngle, lower), hn::Ge(newAngle, zero))));

        const auto spreadTarget = hn::LoadU(df, m.targetSpread + base);
        const auto oldSpread = hn::LoadU(df, m.currentSpread + base);
        const auto spreadMoves = hn::Not(hn::Eq(spreadTarget, oldSpread));
        const auto ds = hn::Sub(spreadTarget, oldSpread);
        const auto slewedSpread =
            hn::IfThenElse(hn::Gt(ds, step), hn::Add(oldSpread, step),
                           hn::IfThenElse(hn::Lt(ds, negStep), hn::Sub(oldSpread, step), spreadTarget));
        const auto newSpread = hn::IfThenElse(spreadMoves, slewedSpread, oldSpread);

        // Inactive lanes hold whatever the arrays contain and must neither reject the step nor
        // report movement.
        ok = ok && hn::AllTrue(df, hn::Or(hn::Not(active), laneOk));
        angleMoved = angleMoved || !hn::AllFalse(df, hn::And(active, moves));
        spreadMoved = spreadMoved || !hn::AllFalse(df, hn::And(active, spreadMoves));
        // The copies at the end write all eight entries, so inactive lanes carry their old values
        // through.
        const auto offsetOut = hn::IfThenElse(active, newOffset, offset);
        const auto angleOut = hn::IfThenElse(active, newAngle, oldAngle);
        const auto spreadOut = hn::IfThenElse(active, newSpread, oldSpread);
        const auto same = [&](hn::Vec<decltype(df)> a, hn::Vec<decltype(df)> b) {
            // Compared as integers, a NaN equals itself and -0.0 differs from 0.0.
            return hn::AllTrue(di, hn::Eq(hn::BitCast(di, a), hn::BitCast(di, b)));
        };
        unchanged =
            unchanged && same(offsetOut, offset) && same(angleOut, oldAngle) && same(spreadOut, oldSpread);
        hn::Store(offsetOut, df, offsets + base);
        hn::Store(angleOut, df, angles + base);
        hn::Store(spreadOut, df, spreads + base);
    }
    // One rejected lane drops the whole step, leaving state and result untouched for another
    // routine to start from.
    if (!ok) {
        return false;
    }
    std::memcpy(m.lfoOffset, offsets, sizeof offsets);
    std::memcpy(m.effectiveAngle, angles, sizeof angles);
    std::memcpy(m.currentSpread, spreads, sizeof spreads);
    result = {angleMoved, spreadMoved, unchanged};
    return true;
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>
#include <limits>

namespace orbivox {

HWY_EXPORT(MotionStepInLanes);

namespace {
// The float just above v.
float floatAbove(double v) {
    const float f = static_cast<float>(v);
    // Pi rounds up to a float already above it and is returned as it is; a value that rounds down
    // or is exact moves to the next float.
    return static_cast<double>(f) > v ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}
// The order must match the fields: pi, 2 pi, 4 pi.
const MotionThresholds kThresholds = {floatAbove(3.141592653589793), floatAbove(6.283185307179586),
                                      floatAbove(2.0 * 6.283185307179586)};
} // namespace

bool motionStepInLanes(const MotionLanes& m, uint32_t sources, MotionStepResult& result) {
    return HWY_DYNAMIC_DISPATCH(MotionStepInLanes)(m, sources, true, result, kThresholds);
}

bool slewingStepInLanes(const MotionLanes& m, uint32_t sources, MotionStepResult& result) {
    return HWY_DYNAMIC_DISPATCH(MotionStepInLanes)(m, sources, false, result, kThresholds);
}

} // namespace orbivox
#endif // HWY_ONCE
