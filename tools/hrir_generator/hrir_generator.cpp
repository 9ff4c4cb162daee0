#include "hrir_generator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <fftw3.h>
#include <mysofa.h>

namespace hrir_generator {
namespace {

constexpr int kFftSize = 8192;   // long enough that the folded cepstrum hardly aliases
constexpr int kMeasuredStep = 5; // degrees between the measured directions

struct SofaDeleter {
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};

// Planned by estimate (no timing runs) and without the processor-specific vector code, so that
// every run on every machine takes the same arithmetic path and writes the same table.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_NO_SIMD;

// A plain complex transform of kFftSize points.
class Fft {
public:
    Fft()
        : data(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * kFftSize))),
          forward(fftw_plan_dft_1d(kFftSize, data, data, FFTW_FORWARD, kPlanFlags)),
          backward(fftw_plan_dft_1d(kFftSize, data, data, FFTW_BACKWARD, kPlanFlags)) {}
    ~Fft() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(data);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    std::complex<double>& at(int i) { return reinterpret_cast<std::complex<double>*>(data)[i]; }
    void runForward() { fftw_execute(forward); }
    // Unnormalised, as FFTW; callers divide by kFftSize.
    void runBackward() { fftw_execute(backward); }

private:
    fftw_complex* data;
    fftw_plan forward;
    fftw_plan backward;
};

// Magnitude spectrum of one measured response, over the whole transform length.
std::vector<double> magnitudeSpectrum(Fft& fft, const float* ir, int length) {
    for (int i = 0; i < kFftSize; ++i) {
        fft.at(i) = i < length ? ir[i] : 0.0;
    }
    fft.runForward();
    std::vector<double> magnitude(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        magnitude[i] = std::abs(fft.at(i));
    }
    return magnitude;
}

// The first kTaps taps of the minimum-phase response with the given magnitude spectrum
// (homomorphic method): it starts at once, so the ear's onset delay is gone and the interaural
// time difference comes from the delay table alone.
std::vector<double> minimumPhase(Fft& fft, const std::vector<double>& magnitude) {
    for (int i = 0; i < kFftSize; ++i) {
        fft.at(i) = std::log(std::max(magnitude[i], 1e-12));
    }
    fft.runBackward();
    // Fold the real cepstrum onto positive quefrencies.
    for (int i = 0; i < kFftSize; ++i) {
        const double c = fft.at(i).real() / kFftSize;
        const double weight = (i == 0 || i == kFftSize / 2) ? 1.0 : (i < kFftSize / 2 ? 2.0 : 0.0);
        fft.at(i) = c * weight;
    }
    fft.runForward();
    for (int i = 0; i < kFftSize; ++i) {
        fft.at(i) = std::exp(fft.at(i));
    }
    fft.runBackward();
    std::vector<double> out(kTaps);
    for (int k = 0; k < kTaps; ++k) {
        out[k] = fft.at(k).real() / kFftSize;
    }
    return out;
}

} // namespace

std::vector<float> buildTable(const std::string& sofaPath) {
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, SofaDeleter> hrtf(mysofa_load(sofaPath.c_str(), &err));
    if (!hrtf || err != MYSOFA_OK) {
        throw std::runtime_error("cannot read " + sofaPath);
    }
    if (hrtf->R != 2 || hrtf->DataSamplingRate.elements < 1 ||
        hrtf->DataSamplingRate.values[0] != kSampleRate) {
        throw std::runtime_error(sofaPath + ": expected two receivers at 44100 Hz");
    }
    // The receiver with the positive y coordinate is the left ear (read before the positions
    // become spherical).
    mysofa_tocartesian(hrtf.get());
    const int leftReceiver = hrtf->ReceiverPosition.values[1] > 0.0f ? 0 : 1;
    mysofa_tospherical(hrtf.get());
    const int n = static_cast<int>(hrtf->N);

    // Diffuse-field equalisation: every response is divided by the root-mean-square magnitude
    // over all measured directions and both ears. That removes what all directions share (the
    // loudspeaker, the microphone and the ear-canal resonance, and the measurement chain's
    // band edges) and keeps every difference between directions and ears.
    Fft fft;
    std::vector<double> diffusePower(kFftSize, 0.0);
    for (unsigned m = 0; m < hrtf->M; ++m) {
        for (int receiver = 0; receiver < 2; ++receiver) {
            const auto magnitude = magnitudeSpectrum(fft, hrtf->DataIR.values + (m * 2 + receiver) * n, n);
            for (int i = 0; i < kFftSize; ++i) {
                diffusePower[i] += magnitude[i] * magnitude[i];
            }
        }
    }
    std::vector<double> equaliser(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        equaliser[i] = 1.0 / std::sqrt(std::max(diffusePower[i] / (2.0 * hrtf->M), 1e-24));
    }

    // Equalised, minimum-phase, truncated responses of the measured directions in the horizontal plane.
    constexpr int kMeasured = 360 / kMeasuredStep;
    std::vector<std::vector<double>> measured(kMeasured * 2);
    for (unsigned m = 0; m < hrtf->M; ++m) {
        const float* pos = hrtf->SourcePosition.values + 3 * m;
        if (pos[1] != 0.0f) {
            continue;
        }
        const double azimuth = std::fmod(pos[0] + 360.0, 360.0);
        const int slot = static_cast<int>(std::lround(azimuth / kMeasuredStep)) % kMeasured;
        if (std::fabs(azimuth - slot * kMeasuredStep) > 1e-3) {
            continue;
        }
        for (int ear = 0; ear < 2; ++ear) {
            const int receiver = ear == 0 ? leftReceiver : 1 - leftReceiver;
            auto magnitude = magnitudeSpectrum(fft, hrtf->DataIR.values + (m * 2 + receiver) * n, n);
            for (int i = 0; i < kFftSize; ++i) {
                magnitude[i] *= equaliser[i];
            }
            measured[slot * 2 + ear] = minimumPhase(fft, magnitude);
        }
    }
    for (const auto& row : measured) {
        if (row.empty()) {
            throw std::runtime_error(sofaPath + ": the horizontal plane lacks a 5-degree direction");
        }
    }

    // Whole degrees by linear interpolation, tap by tap, between the enclosing measured directions.
    std::vector<double> table(kEntries * 2 * kTaps);
    for (int degree = 0; degree < kEntries; ++degree) {
        const int lower = (degree / kMeasuredStep) % kMeasured;
        const int upper = (lower + 1) % kMeasured;
        const double t = static_cast<double>(degree % kMeasuredStep) / kMeasuredStep;
        for (int ear = 0; ear < 2; ++ear) {
            const auto& a = measured[lower * 2 + ear];
            const auto& b = measured[upper * 2 + ear];
            for (int k = 0; k < kTaps; ++k) {
                table[(degree * 2 + ear) * kTaps + k] = (1.0 - t) * a[k] + t * b[k];
            }
        }
    }

    // One factor for the whole table keeps the levels of directions and ears.
    double largest = 0.0;
    for (double v : table) {
        largest = std::max(largest, std::fabs(v));
    }
    std::vector<float> result(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        result[i] = static_cast<float>(table[i] * (kPeak / largest));
    }
    return result;
}

std::string formatSource(const std::vector<float>& table) {
    std::string out;
    out += "// Generated by tools/hrir_generator from MIT_KEMAR_normal_pinna.sofa (libmysofa); do not edit.\n"
           "//\n"
           "// Head-related impulse responses of the KEMAR dummy head with normal pinnae, horizontal plane:\n"
           "// W. G. Gardner and K. D. Martin, \"HRTF Measurements of a KEMAR Dummy-Head Microphone\",\n"
           "// MIT Media Lab, 1994. Data copyright 1994 MIT Media Laboratory, free with no restrictions on\n"
           "// use provided the authors are cited.\n"
           "// Diffuse-field equalised over every measured direction, made minimum phase (the interaural\n"
           "// delays come from the delay table), interpolated from the 5-degree measurements to whole\n"
           "// degrees, truncated to 32 taps and scaled by one factor to a peak of 0.9.\n"
           "#include \"binaural_tables.h\"\n"
           "\n"
           "namespace orbivox {\n"
           "\n"
           "// clang-format off\n"
           "extern const float kHrirData[kHrirTableSize] = {\n";
    char text[64];
    for (int degree = 0; degree < kEntries; ++degree) {
        for (int ear = 0; ear < 2; ++ear) {
            std::snprintf(text, sizeof text, "    // %d degrees, %s ear\n", degree,
                          ear == 0 ? "left" : "right");
            out += text;
            for (int k = 0; k < kTaps; ++k) {
                std::snprintf(text, sizeof text, "%s%.9gf,", k % 8 == 0 ? "    " : " ",
                              static_cast<double>(table[(degree * 2 + ear) * kTaps + k]));
                out += text;
                if (k % 8 == 7) {
                    out += "\n";
                }
            }
        }
    }
    out += "};\n"
           "// clang-format on\n"
           "\n"
           "} // namespace orbivox\n";
    return out;
}

} // namespace hrir_generator
