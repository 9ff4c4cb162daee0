// Sixteen delay lines of one length that share one position, side by side: lane l gives
// DelayClass::doDelay of its own delay on its own input, bit for bit, with the history held twice
// so that no lane needs the wrap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "delay_class.h"

namespace orbivox {

class DelayLanes {
public:
    static constexpr int kLanes = 16;
    static constexpr int kMaxLength = 32;

    // Takes the length and position of the lines to be loaded (length 1..kMaxLength).
    void reset(int length, int position) {
        length_ = length;
        pointer_ = position;
    }
    int pointer() const { return pointer_; }

    void load(int lane, const DelayClass& line) {
        const float* buffer = line.getBuffer();
        for (int j = 0; j < length_; ++j) {
            history_[j][lane] = buffer[j];
            history_[j + length_][lane] = buffer[j];
        }
        delay_[lane] = line.getDelay();
    }
    void setDelay(int lane, int32_t samples) { delay_[lane] = samples; }

    // Hands a lane's history and the position back to its line.
    void store(int lane, DelayClass& line) const {
        float buffer[kMaxLength];
        for (int j = 0; j < length_; ++j) {
            buffer[j] = history_[j][lane];
        }
        line.setBuffer(buffer);
        line.setPointer(pointer_);
    }

    void process(const float* input, float* output) {
        const int p = pointer_;
        for (int l = 0; l < kLanes; ++l) {
            history_[p][l] = input[l];
            history_[p + length_][l] = input[l];
        }
        for (int l = 0; l < kLanes; ++l) {
            const int32_t d = delay_[l];
            output[l] = d >= 0 && d < length_ ? history_[p + d][l] : 0.0f;
        }
        pointer_ = p > 0 ? p - 1 : length_ - 1;
    }

    // frames process calls at once: lane l takes inputs[l][0..frames-1] (0.0 where inputs[l] is
    // null) and writes output[n * kLanes + l] for frame n.
    void processRun(const float* const* inputs, int frames, float* output) {
        const int p = pointer_;
        for (int l = 0; l < kLanes; ++l) {
            const float* x = inputs[l];
            const int32_t d = delay_[l];
            float* o = output + l;
            int n = 0;
            if (d >= 0 && d < length_) {
                // Frame n reads the input d calls back: before the run, in row p + d - n, or of it.
                for (; n < d && n < frames; ++n) {
                    o[n * kLanes] = history_[p + d - n][l];
                }
                if (x != nullptr) {
                    for (const float* from = x + (n - d); n < frames; ++n, ++from) {
                        o[n * kLanes] = *from;
                    }
                }
            }
            for (; n < frames; ++n) {
                o[n * kLanes] = 0.0f;
            }
        }
        // The positions written by the run hold its latest inputs; the others keep theirs.
        const int q = ((p - frames) % length_ + length_) % length_;
        const int written = frames < length_ ? frames : length_;
        static constexpr float kSilence[kMaxLength] = {};
        const float* ends[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            ends[l] = inputs[l] != nullptr ? inputs[l] + frames : kSilence + written;
        }
        for (int a = 1; a <= written; ++a) {
            const int row = q + a < length_ ? q + a : q + a - length_;
            for (int l = 0; l < kLanes; ++l) {
                history_[row][l] = ends[l][-a];
            }
        }
        std::copy_n(history_[0], length_ * kLanes, history_[length_]);
        pointer_ = q;
    }

private:
    float history_[2 * kMaxLength][kLanes] = {};
    int32_t delay_[kLanes] = {};
    int length_ = 1;
    int pointer_ = 0;
};

} // namespace orbivox
