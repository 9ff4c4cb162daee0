// Checks that every host-facing call must pass, shared by the fuzz targets, the soak run and the
// validation suite of both builds: finite audio, audio within the bound its gains allow, strings
// that stay inside the host's buffer with their terminator, and read-backs inside their range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbivox::validation {

struct SampleLocation {
    int32_t channel = -1;
    int32_t frame = -1;
    bool found() const { return channel >= 0; }
};

// The first sample that is NaN or infinite.
SampleLocation firstNonFinite(const float* const* channels, int32_t channelCount, int32_t frames);
// The first sample whose magnitude exceeds bound (NaN counts as exceeding).
SampleLocation firstAbove(const float* const* channels, int32_t channelCount, int32_t frames, float bound);
float peakMagnitude(const float* const* channels, int32_t channelCount, int32_t frames);

// Fills host buffers the way a careless host leaves them: NaNs, infinities, huge values and
// stale audio, so that a sample the effect fails to write shows up as non-finite or out of bound.
void fillGarbage(float* const* channels, int32_t channelCount, int32_t frames, uint64_t seed);

// The loudest output the gains allow. Every renderer sums, per output, each source's input times
// at most its channel gain, the master gain (to the power 1 to 2) and the LFE gain, through
// filters whose impulse responses have an absolute sum of at most filterHeadroom.
struct OutputBoundInputs {
    float inputPeakSum = 0.0f;   // sum over the sources of their peak input magnitude
    float maxChannelGain = 1.0f; // largest |channel gain| of any source
    float masterGain = 1.0f;
    float lfeGain = 1.0f;
    float filterHeadroom = 1.0f; // absolute sum of the widest impulse response on any path
};
float outputBound(const OutputBoundInputs& in);

// Absolute sum of a finite impulse response.
float impulseResponseMagnitude(const float* taps, int32_t count);
// Absolute sum of a second-order section's impulse response (normalised, leading denominator 1),
// summed until the tail has fallen below 1e-9 or maxSamples have passed.
float biquadImpulseMagnitude(float a0, float a1, float a2, float b1, float b2, int32_t maxSamples = 1 << 20);
// The one-pole DC blocker y = x - x1 + r y1 has an absolute impulse sum of 1 + (1 - r) / (1 - r) = 2.
constexpr float kDcBlockerHeadroom = 2.0f;
// The widest filter chain any output of either build passes through: the largest of the
// head-related responses' absolute sums, the crossover high-pass and the low-pass followed by the
// DC blocker, over the cutoff range and the sample rates the effects accept. Computed once.
float worstFilterHeadroom();

// A host buffer for one string call, with a guard zone behind it. Usage: probe.reset(); call the
// effect with probe.data(); then probe.check() names what went wrong, or returns "".
class StringProbe {
public:
    static constexpr size_t kGuard = 64;
    static constexpr char kFill = '\x5a';

    explicit StringProbe(size_t capacity);
    ~StringProbe();
    StringProbe(const StringProbe&) = delete;
    StringProbe& operator=(const StringProbe&) = delete;

    void reset();
    char* data() { return storage; }
    size_t capacity() const { return size; }
    // untouchedAllowed: the call may leave the buffer as it was (no text for this index).
    std::string check(bool untouchedAllowed = false) const;
    // The text written, up to its terminator (or the capacity).
    std::string text() const;
    bool untouched() const;

private:
    size_t size;
    char* storage;
};

// A read-back must lie inside [minimum, maximum] and be finite.
bool readBackInRange(float value, float minimum, float maximum);

} // namespace orbivox::validation
