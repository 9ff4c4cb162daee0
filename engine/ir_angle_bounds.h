// For each source, the angles that round to its current impulse-response entry, so that between
// two switches a source whose angle stays among them needs no rounding.
#pragma once

#include <cstdint>
#include <limits>

namespace orbivox {

// The binaural family's entry for an angle in radians: its degrees, the product in single and the
// quotient in double precision, rounded to float, then to the nearer whole degree.
int32_t entryOfAngle(float radians);

class IrAngleBounds {
public:
    static constexpr int kSources = 8;
    static constexpr float kNothing = std::numeric_limits<float>::infinity();

    // Takes the bounds of a source's entry, found again where they are of another.
    void follow(int source, int32_t entry) {
        if (found_[source] == 0 || entry_[source] != entry) {
            find(source, entry);
        }
    }

    // Whether each of the first count sources' angle lies within the bounds of the entry it
    // follows, so that entryOfAngle(radians[i]) is that entry for every one of them. False says
    // nothing. Without branches, so that the sources are compared side by side.
    bool allWithin(const float* radians, uint32_t count) const {
        int within = 1;
        for (uint32_t i = 0; i < kSources; ++i) {
            within &= static_cast<int>(i >= count) |
                      (static_cast<int>(radians[i] >= low_[i]) & static_cast<int>(radians[i] <= high_[i]));
        }
        return within != 0;
    }

    // entryOfAngle(radians) of a source, from the bounds of the entry it follows.
    int32_t entryOf(int source, float radians) const {
        return radians >= low_[source] && radians <= high_[source] ? entry_[source] : entryOfAngle(radians);
    }

private:
    // The least and the greatest float whose entry is entry (low above high where none is):
    // entryOfAngle never decreases as its angle grows.
    void find(int source, int32_t entry);

    // Nothing found yet: no angle lies within.
    float low_[kSources] = {kNothing, kNothing, kNothing, kNothing, kNothing, kNothing, kNothing, kNothing};
    float high_[kSources] = {-kNothing, -kNothing, -kNothing, -kNothing,
                             -kNothing, -kNothing, -kNothing, -kNothing};
    int32_t entry_[kSources] = {};
    int32_t found_[kSources] = {}; // whether low_ and high_ are entry_'s
};

} // namespace orbivox
