// The bank's sums, compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fir_bank.cpp"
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

} // namespace HWY_NAMESPACE
} // namespace orbivox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbivox {

HWY_EXPORT(FirBankSums);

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

} // namespace orbivox
#endif // HWY_ONCE
