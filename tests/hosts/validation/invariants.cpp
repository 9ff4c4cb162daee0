/*
 * Measures audio and string buffers against limits and reports the first breach or a magnitude.
 * The scans walk channel by channel and change nothing, while fillGarbage prepares buffers so that
 * samples left unwritten fail those scans. outputBound turns gains and a filter headroom, as the
 * impulse sums measure it, into the limit for firstAbove. StringProbe does the same job for text:
 * fill, let the callee write, then check.
 */
#include "invariants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "automation_driver.h"

namespace orbivox::validation {

// The lowest channel wins, not the earliest frame: a NaN at channel 0 frame 9 is reported before
// one at channel 1 frame 2.
SampleLocation firstNonFinite(const float* const* channels, int32_t channelCount, int32_t frames) {
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            if (!std::isfinite(channels[c][f]))
                return {c, f};
    return {};
}

SampleLocation firstAbove(const float* const* channels, int32_t channelCount, int32_t frames, float bound) {
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            if (!(std::fabs(channels[c][f]) <= bound))
                return {c, f};
    return {};
}

// NaN samples are skipped, because std::max keeps peak when the comparison is false; use
// firstNonFinite to find them.
float peakMagnitude(const float* const* channels, int32_t channelCount, int32_t frames) {
    float peak = 0.0f;
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            peak = std::max(peak, std::fabs(channels[c][f]));
    return peak;
}

void fillGarbage(float* const* channels, int32_t channelCount, int32_t frames, uint64_t seed) {
    SeededRandom random(seed);
    const float kinds[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.0e38f, -7.5e20f};
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            channels[c][f] = kinds[random.below(5)];
}

// Gains below 1 count as 1. The master gain enters squared, its highest power on any path: a peak
// sum of 2 with master 3 gives 2 * 9 = 18 before the slack.
float outputBound(const OutputBoundInputs& in) {
    const float gain = std::max(1.0f, std::fabs(in.maxChannelGain));
    const float master = std::max(1.0f, std::fabs(in.masterGain));
    const float lfe = std::max(1.0f, std::fabs(in.lfeGain));
    // A little slack for the float rounding of the sums.
    return in.inputPeakSum * gain * master * master * lfe * in.filterHeadroom * 1.001f + 1.0e-6f;
}

float impulseResponseMagnitude(const float* taps, int32_t count) {
    double sum = 0.0;
    for (int32_t n = 0; n < count; ++n)
        sum += std::fabs(taps[n]);
    return static_cast<float>(sum);
}

float biquadImpulseMagnitude(float a0, float a1, float a2, float b1, float b2, int32_t maxSamples) {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, sum = 0.0;
    int32_t quiet = 0;
    // Stops only after 64 quiet samples in a row, since an oscillating response can pass near zero
    // and grow again. A pure gain of 0.75 ends after 65 samples.
    for (int32_t n = 0; n < maxSamples && quiet < 64; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sum += std::fabs(y);
        quiet = std::fabs(y) < 1.0e-9 ? quiet + 1 : 0;
    }
    return static_cast<float>(sum);
}

StringProbe::StringProbe(size_t capacity) : size(capacity), storage(new char[capacity + kGuard]) {
    reset();
}

StringProbe::~StringProbe() {
    delete[] storage;
}

void StringProbe::reset() {
    std::memset(storage, kFill, size + kGuard);
}

bool StringProbe::untouched() const {
    for (size_t n = 0; n < size; ++n)
        if (storage[n] != kFill)
            return false;
    return true;
}

// The guard zone is checked first, so an overrun is reported whatever the buffer itself holds. The
// untouched test precedes the terminator search because a buffer of fill bytes has no terminator
// and would get the wrong message.
std::string StringProbe::check(bool untouchedAllowed) const {
    for (size_t n = size; n < size + kGuard; ++n)
        if (storage[n] != kFill)
            return "wrote past the " + std::to_string(size) + "-byte buffer (byte " + std::to_string(n) + ")";
    if (untouched())
        return untouchedAllowed ? "" : "wrote nothing";
    if (std::memchr(storage, '\0', size) == nullptr)
        return "no terminator within the " + std::to_string(size) + "-byte buffer";
    return "";
}

std::string StringProbe::text() const {
    const void* end = std::memchr(storage, '\0', size);
    return std::string(storage, end ? static_cast<const char*>(end) - storage : size);
}

bool readBackInRange(float value, float minimum, float maximum) {
    return std::isfinite(value) && value >= minimum && value <= maximum;
}

} // namespace orbivox::validation
