#include "ir_angle_bounds.h"

#include <cstring>
#include <limits>

#include "impulse_response_switch.h"

namespace orbivox {

namespace {

// The floats without NaN, numbered in the order of their values (-0 and +0 both 0).
int64_t orderOf(float x) {
    int32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits >= 0 ? bits : static_cast<int64_t>(std::numeric_limits<int32_t>::min()) - bits;
}

float floatOf(int64_t order) {
    const int32_t bits = static_cast<int32_t>(
        order >= 0 ? order : static_cast<int64_t>(std::numeric_limits<int32_t>::min()) - order);
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace

int32_t entryOfAngle(float radians) {
    return roundToDegree(static_cast<float>(static_cast<double>(180.0f * radians) / 3.141592653589793));
}

namespace {

// The least order in first..last whose angle's entry exceeds entry (at least where orEqual), or
// last + 1: the search starts in a window around the float of degrees, where the boundary lies,
// and widens to every float where the window does not hold it.
int64_t firstOrderPast(int32_t entry, bool orEqual, double degrees, int64_t first, int64_t last) {
    const auto past = [&](int64_t order) {
        const int32_t e = entryOfAngle(floatOf(order));
        return orEqual ? e >= entry : e > entry;
    };
    constexpr int64_t kWindow = 256;
    const int64_t guess = orderOf(static_cast<float>(degrees * 3.141592653589793 / 180.0));
    int64_t from = guess - kWindow < first ? first : guess - kWindow;
    int64_t to = guess + kWindow > last ? last : guess + kWindow;
    if (past(from) || !past(to)) {
        from = first;
        to = last + 1;
    }
    while (from < to) {
        const int64_t mid = from + (to - from) / 2;
        if (past(mid)) {
            to = mid;
        } else {
            from = mid + 1;
        }
    }
    return from;
}

} // namespace

void IrAngleBounds::find(int source, int32_t entry) {
    const int64_t first = orderOf(-std::numeric_limits<float>::infinity());
    const int64_t last = orderOf(std::numeric_limits<float>::infinity());
    const int64_t low = firstOrderPast(entry, true, entry - 0.5, first, last);
    const int64_t high = firstOrderPast(entry, false, entry + 0.5, first, last) - 1;
    entry_[source] = entry;
    found_[source] = 1;
    if (low > high) {
        low_[source] = std::numeric_limits<float>::infinity();
        high_[source] = -std::numeric_limits<float>::infinity();
        return;
    }
    low_[source] = floatOf(low);
    high_[source] = floatOf(high);
}

} // namespace orbivox
