/*
 * Manages the circular history behind the delay line: allocation, copying and direct access to its
 * contents and position.
 */
#include "delay_class.h"

#include <algorithm>

namespace orbivox {

DelayClass::DelayClass(int length) : buffer(new float[length]()), length(length) {}

void DelayClass::copyDelay(DelayClass* target) {
    if (target == this) {
        return;
    }
    if (target->length != length) {
        target->buffer.reset();
        target->buffer.reset(new float[length]());
        target->length = length;
    }
    target->delay = delay;
    std::copy(buffer.get(), buffer.get() + length, target->buffer.get());
    target->pointer = pointer;
}

void DelayClass::init(int newLength) {
    buffer.reset(new float[newLength]());
    length = newLength;
}

void DelayClass::resetLength(int newLength) {
    buffer.reset();
    init(newLength);
}

void DelayClass::setBuffer(const float* source) {
    std::copy(source, source + length, buffer.get());
}

// doDelay uses the position as an unchecked index, so it must lie in 0..length - 1, also after
// init or resetLength has shortened the buffer.
void DelayClass::setPointer(int position) {
    pointer = position;
}

void DelayClass::zeroBuffer() {
    std::fill(buffer.get(), buffer.get() + length, 0.0f);
}

} // namespace orbivox
