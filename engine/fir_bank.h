// Sixteen FIR filters of one tap count run side by side, one per lane (the binaural ears of eight
// sources), in the vector lanes of the processor the build finds at run time.
//
// Lane l's output is the sum over k = 0, 1, ..., taps - 1 of coeffs[k] times the input of k calls
// ago, starting from 0.0 and taken tap by tap in that order, each product and sum in single
// precision: FilterClass::doFilter's sum, so a lane gives bit for bit what that filter gives for
// the same taps and history, on every instruction set.
#pragma once

namespace orbivox {

class FirBank {
public:
    static constexpr int kLanes = 16;
    static constexpr int kMaxTaps = 32;
    // The most frames one processRun stretch holds; longer runs are taken in stretches.
    static constexpr int kRunFrames = 128;

    FirBank() { reset(1); }

    // Sets the tap count (held to 1..kMaxTaps) and clears coefficients, histories and position.
    void reset(int taps);
    int taps() const { return taps_; }

    // The position where the next input is written, moving down by one per call as FilterClass's
    // pointer does; a position outside 0..taps-1 is taken modulo taps.
    int pointer() const { return pointer_; }
    void setPointer(int position);

    // taps values, tap 0 first. A lane outside 0..kLanes-1 is ignored.
    void setCoeffs(int lane, const float* source);
    void setPreviousCoeffs(int lane, const float* source);
    // A lane's history in FilterClass's buffer order: buffer[j] is the input written at position j.
    void setHistory(int lane, const float* buffer);
    void copyHistory(int lane, float* buffer) const;

    // Pushes input[l] into lane l and writes every lane's output through the coefficients.
    void process(const float* input, float* output);
    // The outputs of the histories of the last process call through the previous coefficients.
    void processPrevious(float* output) const;
    // Up to kRunFrames process calls at once. The inputs stand in runInput(), one row of kLanes
    // values per frame, and output takes one such row per frame. The sums of several frames run
    // side by side, each its own lane's sum in tap order, and the histories and position are
    // left as those calls leave them. frames is held to 0..kRunFrames.
    float* runInput() { return linear_[kMaxTaps - 1]; }
    void processRun(int frames, float* output);

private:
    alignas(64) float coeffs_[kMaxTaps][kLanes];
    alignas(64) float previousCoeffs_[kMaxTaps][kLanes];
    // Position j of the history is held twice, in rows j and j + taps, so that the taps of any
    // position are taps consecutive rows.
    alignas(64) float history_[2 * kMaxTaps][kLanes];
    int taps_ = 1;
    int pointer_ = 0;
    int lastRow_ = 0; // the position of the last process call
    // A run's inputs (from row kMaxTaps - 1) after the taps - 1 inputs before it, oldest first.
    alignas(64) float linear_[kMaxTaps - 1 + kRunFrames][kLanes];
};

} // namespace orbivox
