// Builds the engine's head-related impulse-response table from a SOFA file of horizontal-plane
// measurements and writes it as a C++ source file.
#pragma once

#include <string>
#include <vector>

namespace hrir_generator {

constexpr int kEntries = 361; // whole degrees 0..360, entry 360 repeating entry 0
constexpr int kTaps = 32;     // taps per ear
constexpr double kPeak = 0.9; // largest magnitude in the table after scaling
constexpr double kSampleRate = 44100.0;

// 361 x 2 x 32 values, left row then right row per entry, scaled to kPeak. Throws
// std::runtime_error when the file cannot be read or lacks the horizontal plane at 44.1 kHz.
std::vector<float> buildTable(const std::string& sofaPath);

// The C++ source file holding the table as orbivox::kHrirData.
std::string formatSource(const std::vector<float>& table);

} // namespace hrir_generator
