// Integer-sample delay line with a circular history, one float sample per call.
#pragma once

#include <cstdint>
#include <memory>

namespace orbivox {

class DelayClass {
public:
    explicit DelayClass(int length);
    ~DelayClass() = default;
    DelayClass(const DelayClass&) = delete;
    DelayClass& operator=(const DelayClass&) = delete;

    void setDelay(int samples) { delay = samples; }
    int getDelay() const { return delay; }
    // Render thread: pushes one sample, returns the input of delay calls ago (0.0 for a delay
    // outside 0..length-1).
    float doDelay(float input);
    // Copies length, delay, history and position into target; reallocates only when the lengths differ.
    void copyDelay(DelayClass* target);

    // For an object without a buffer; delay and position stay.
    void init(int length);
    // Replaces the buffer with a cleared one of the new length; delay and position stay.
    void resetLength(int length);
    int getLength() const { return length; }
    void setBuffer(const float* source);
    void setPointer(int position);
    void zeroBuffer();

    int getPointer() const { return pointer; }
    const float* getBuffer() const { return buffer.get(); }

private:
    int32_t pointer = 0;
    std::unique_ptr<float[]> buffer;
    int32_t delay = 0;
    int32_t length = 0;
    float output = 0.0f; // the value doDelay returned last
};

inline float DelayClass::doDelay(float input) {
    buffer[pointer] = input;
    // The one position k that equals delay reads buffer[(pointer + k) mod length]; any other
    // delay matches no position and gives 0.0.
    output = 0.0f;
    if (delay >= 0 && delay < length) {
        const int32_t index = pointer + delay;
        output = buffer[index < length ? index : index - length];
    }
    if (--pointer < 0) {
        pointer += length;
    }
    return output;
}

} // namespace orbivox
