// The bank's sums, compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fir_bank.cpp"
#include <algorithm>
#include <cstddef>

#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "fir_bank.h"

HWY_BEFORE_NAMESPACE();
namespace orbivox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[l] = sum over k of coeffs[k][l] * rows[k][l], k ascending, from 0.0; the lanes are
// independent, the taps of one lane are one chain of additions in tap order.
void FirBankSums(const float* coeffs, const float* rows, int taps, float* out) {
    const hn::ScalableTag<float> d;
    const size_t n = hn::Lanes(d);
    constexpr size_t kLanes = FirBank::kLanes;
    for (size_t b = 0; b < kLanes; b += n) {
        auto sum = hn::Zero(d);
        for (int k = 0; k < taps; ++k) {
            const size_t at = static_cast<size_t>(k) * kLanes + b;
            sum = hn::Add(sum, hn::Mul(hn::LoadU(d, coeffs + at), hn::LoadU(d, rows + at)));
        }
        hn::StoreU(sum, d, out + b);
    }
}

// Row n of out = the sums of row n + taps - 1 of rows and the taps - 1 rows before it, the row
// k before it through coeffs[k]: several frames side by side, each lane's sum in tap order.
void FirBankRunSums(const float* coeffs, const float* rows, int taps, int frames, float* out) {
    const hn::ScalableTag<float> d;
    const size_t n = hn::Lanes(d);
    constexpr size_t kLanes = FirBank::kLanes;
    const size_t last = static_cast<size_t>(taps - 1);
    for (size_t b = 0; b < kLanes; b += n) {
        int f = 0;
        for (; f + 8 <= frames; f += 8) {
            auto s0 = hn::Zero(d), s1 = hn::Zero(d), s2 = hn::Zero(d), s3 = hn::Zero(d);
            auto s4 = hn::Zero(d), s5 = hn::Zero(d), s6 = hn::Zero(d), s7 = hn::Zero(d);
            const float* newest = rows + (last + static_cast<size_t>(f)) * kLanes + b;
            for (int k = 0; k < taps; ++k) {
                const auto c = hn::LoadU(d, coeffs + static_cast<size_t>(k) * kLanes + b);
                const float* r = newest - static_cast<size_t>(k) * kLanes;
                s0 = hn::Add(s0, hn::Mul(c, hn::LoadU(d, r)));
                s1 = hn::Add(s1, hn::Mul(c, hn::LoadU(d, r + kLanes)));
                s2 = hn::Add(s2, hn::Mul(c, hn::LoadU(d, r + 2 * kLanes)));
                s3 = hn::Add(s3, hn::Mul(c, hn::LoadU(d, r + 3 * kLanes)));
                s4 = hn::Add(s4, hn::Mul(c, hn::LoadU(d, r + 4 * kLanes)));
                s5 = hn::Add(s5, hn::Mul(c, hn::LoadU(d, r + 5 * kLanes)));
                s6 = hn::Add(s6, hn::Mul(c, hn::LoadU(d, r + 6 * kLanes)));
                s7 = hn::Add(s7, hn::Mul(c, hn::LoadU(d, r + 7 * kLanes)));
            }
            float* o = out + static_cast<size_t>(f) * kLanes + b;
            hn::StoreU(s0, d, o);
            hn::StoreU(s1, d, o + kLanes);
            hn::StoreU(s2, d, o + 2 * kLanes);
            hn::StoreU(s3, d, o + 3 * kLanes);
            hn::StoreU(s4, d, o + 4 * kLanes);
            hn::StoreU(s5, d, o + 5 * kLanes);
            hn::StoreU(s6, d, o + 6 * kLanes);
            hn::StoreU(s7, d, o + 7 * kLanes);
        }
        for (; f < frames; ++f) {
            auto sum = hn::Zero(d);
            const float* newest = rows + (last + static_cast<size_t>(f)) * kLanes + b;
            for (int k = 0; k < taps; ++k) {
                const size_t at = static_cast<size_t>(k) * kLanes;
                sum = hn::Add(sum, hn::Mul(hn::LoadU(d, coeffs + at + b), hn::LoadU(d, newest - at)));
            }
            hn::StoreU(sum, d, out + static_cast<size_t>(f) * kLanes + b);
        }
    }
}

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(FirBankSums);
HWY_EXPORT(FirBankRunSums);

namespace {
int wrapped(int position, int taps) {
    const int p = position % taps;
    return p < 0 ? p + taps : p;
}
bool validLane(int lane) {
    return lane >= 0 && lane < FirBank::kLanes;
}
} // namespace

void FirBank::reset(int taps) {
    taps_ = taps < 1 ? 1 : (taps > kMaxTaps ? kMaxTaps : taps);
    pointer_ = 0;
    lastRow_ = 0;
    for (int k = 0; k < kMaxTaps; ++k) {
        for (int l = 0; l < kLanes; ++l) {
            coeffs_[k][l] = 0.0f;
            previousCoeffs_[k][l] = 0.0f;
        }
    }
    for (auto& row : history_) {
        for (float& v : row) {
            v = 0.0f;
        }
    }
}

void FirBank::setPointer(int position) {
    pointer_ = wrapped(position, taps_);
}

void FirBank::setCoeffs(int lane, const float* source) {
    if (validLane(lane)) {
        for (int k = 0; k < taps_; ++k) {
            coeffs_[k][lane] = source[k];
        }
    }
}

void FirBank::setPreviousCoeffs(int lane, const float* source) {
    if (validLane(lane)) {
        for (int k = 0; k < taps_; ++k) {
            previousCoeffs_[k][lane] = source[k];
        }
    }
}

void FirBank::setHistory(int lane, const float* buffer) {
    if (validLane(lane)) {
        for (int j = 0; j < taps_; ++j) {
            history_[j][lane] = buffer[j];
            history_[j + taps_][lane] = buffer[j];
        }
    }
}

void FirBank::copyHistory(int lane, float* buffer) const {
    if (validLane(lane)) {
        for (int j = 0; j < taps_; ++j) {
            buffer[j] = history_[j][lane];
        }
    }
}

void FirBank::process(const float* input, float* output) {
    const int p = pointer_;
    for (int l = 0; l < kLanes; ++l) {
        history_[p][l] = input[l];
        history_[p + taps_][l] = input[l];
    }
    HWY_DYNAMIC_DISPATCH(FirBankSums)(&coeffs_[0][0], &history_[p][0], taps_, output);
    lastRow_ = p;
    pointer_ = p > 0 ? p - 1 : taps_ - 1;
}

void FirBank::processPrevious(float* output) const {
    HWY_DYNAMIC_DISPATCH(FirBankSums)(&previousCoeffs_[0][0], &history_[lastRow_][0], taps_, output);
}

void FirBank::processRun(int frames, float* output) {
    const int count = frames < 0 ? 0 : (frames > kRunFrames ? kRunFrames : frames);
    if (count == 0) {
        return;
    }
    const int p = pointer_;
    const int first = kMaxTaps - taps_; // the row of the oldest input the run's first frame reads
    // The input a calls back stands in row p + a.
    for (int a = 1; a < taps_; ++a) {
        std::copy_n(history_[p + a], kLanes, linear_[kMaxTaps - 1 - a]);
    }
    HWY_DYNAMIC_DISPATCH(FirBankRunSums)(&coeffs_[0][0], &linear_[first][0], taps_, count, output);
    // The positions written by the run hold its latest inputs; the others keep theirs.
    const int q = wrapped(p - count, taps_);
    for (int a = 1; a <= count && a <= taps_; ++a) {
        const int j = (q + a) % taps_;
        const float* in = linear_[kMaxTaps - 1 + count - a];
        std::copy_n(in, kLanes, history_[j]);
        std::copy_n(in, kLanes, history_[j + taps_]);
    }
    lastRow_ = (q + 1) % taps_;
    pointer_ = q;
}

} // namespace orbivox
#endif // HWY_ONCE
