// FIR filter with a circular input history, one float sample per call.
#pragma once

#include <cstdint>
#include <memory>

namespace orbivox {

class FilterClass {
public:
    // unityTap is the coefficient set to 1.0 at construction: 0 gives a pass-through (Audio Unit
    // build), 1 a one-sample delay (VST build). A tap outside the filter leaves it silent.
    explicit FilterClass(int length, int unityTap = 0);
    ~FilterClass() = default;
    FilterClass(const FilterClass&) = delete;
    FilterClass& operator=(const FilterClass&) = delete;

    // Copies length values, ascending; history and position stay.
    void setCoeffs(const float* source);
    // Render thread: pushes one sample, returns the convolution over the last length inputs.
    float doFilter(float input);
    // Render thread: doFilter on two filters at once (the two ears). The two sums run side by
    // side, each in its own filter's order, so each result equals doFilter's.
    static void doFilterPair(FilterClass& a, FilterClass& b, float inputA, float inputB, float& outA,
                             float& outB);
    // Copies coefficients, history and position into target, so that both continue one stream.
    void copyFilter(FilterClass* target);

    void setBuffer(const float* source);
    void setPointer(int position);
    int getLength() const { return length; }
    void zeroBuffer();

    // Read access for the engine's checks and tests.
    int getPointer() const { return pointer; }
    const float* getCoeffs() const { return coeffs.get(); }
    const float* getBuffer() const { return buffer.get(); }

private:
    int32_t pointer = 0;
    std::unique_ptr<float[]> buffer;
    std::unique_ptr<float[]> coeffs;
    int32_t length = 0;
    int32_t loopIndex = 0; // loop counter of the copy operations; holds length after each
};

} // namespace orbivox
