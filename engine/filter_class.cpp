/*
 * Convolves a stream with its taps over a ring that is written downwards: the newest input stands
 * at pointer, the one k calls back at (pointer + k) mod length. doFilter and doFilterPair advance
 * that position, while setCoeffs changes the taps under a running history. Buffer contents and
 * pointer belong together, so code that replaces one must keep it consistent with the other.
 */
#include "filter_class.h"

#include <algorithm>

namespace orbivox {

// The empty parentheses zero both arrays, so the first outputs treat all earlier input as silence.
FilterClass::FilterClass(int length, int unityTap)
    : buffer(new float[length]()), coeffs(new float[length]()), length(length) {
    if (unityTap >= 0 && unityTap < length) {
        coeffs[unityTap] = 1.0f;
    }
}

void FilterClass::setCoeffs(const float* source) {
    for (loopIndex = 0; loopIndex < length; ++loopIndex) {
        coeffs[loopIndex] = source[loopIndex];
    }
}

float FilterClass::doFilter(float input) {
    buffer[pointer] = input;
    // The taps k with pointer + k < length read buffer[pointer + k], the rest wrap to the start;
    // splitting the loop there keeps the products and sums in the order of k without a modulo.
    const float* c = coeffs.get();
    const float* b = buffer.get();
    // With length 4 and pointer 3, head is 1: tap 0 reads b[3] and taps 1 to 3 read b[0] to b[2].
    const int32_t head = length - pointer;
    float y = 0.0f;
    for (int32_t k = 0; k < head; ++k) {
        y = y + c[k] * b[pointer + k];
    }
    for (int32_t k = head; k < length; ++k) {
        y = y + c[k] * b[k - head];
    }
    // Stepping down makes this input tap 1 of the next call and overwrites the oldest one.
    if (--pointer < 0) {
        pointer += length;
    }
    return y;
}

void FilterClass::doFilterPair(FilterClass& a, FilterClass& b, float inputA, float inputB, float& outA,
                               float& outB) {
    // The joint loops share one head and one wrap point, which holds only for equal lengths and
    // positions.
    if (a.length != b.length || a.pointer != b.pointer) {
        outA = a.doFilter(inputA);
        outB = b.doFilter(inputB);
        return;
    }
    const int32_t length = a.length;
    const int32_t pointer = a.pointer;
    a.buffer[pointer] = inputA;
    b.buffer[pointer] = inputB;
    const float* ca = a.coeffs.get();
    const float* cb = b.coeffs.get();
    const float* ba = a.buffer.get();
    const float* bb = b.buffer.get();
    const int32_t head = length - pointer;
    float ya = 0.0f;
    float yb = 0.0f;
    for (int32_t k = 0; k < head; ++k) {
        ya = ya + ca[k] * ba[pointer + k];
        yb = yb + cb[k] * bb[pointer + k];
    }
    for (int32_t k = head; k < length; ++k) {
        ya = ya + ca[k] * ba[k - head];
        yb = yb + cb[k] * bb[k - head];
    }
    const int32_t next = pointer > 0 ? pointer - 1 : length - 1;
    a.pointer = next;
    b.pointer = next;
    outA = ya;
    outB = yb;
}

void FilterClass::copyFilter(FilterClass* target) {
    // Equal lengths in every use; a longer target takes only what this filter holds.
    const int32_t count = std::min(length, target->length);
    for (target->loopIndex = 0; target->loopIndex < count; ++target->loopIndex) {
        target->coeffs[target->loopIndex] = coeffs[target->loopIndex];
    }
    for (target->loopIndex = 0; target->loopIndex < count; ++target->loopIndex) {
        target->buffer[target->loopIndex] = buffer[target->loopIndex];
    }
    // The modulo keeps the position inside a shorter target's buffer: 5 becomes 1 for length 4.
    target->pointer = pointer < target->length ? pointer : pointer % target->length;
}

void FilterClass::setBuffer(const float* source) {
    for (loopIndex = 0; loopIndex < length; ++loopIndex) {
        buffer[loopIndex] = source[loopIndex];
    }
}

// position must lie in 0..length - 1, because doFilter indexes the buffer with it directly.
void FilterClass::setPointer(int position) {
    pointer = position;
}

// The coefficients stay, so filtering resumes with the same response.
void FilterClass::zeroBuffer() {
    std::fill(buffer.get(), buffer.get() + length, 0.0f);
    pointer = 0;
}

} // namespace orbivox
