// The gain laws of the panner as free functions over plain values, so that every engine record
// (the Audio Unit engine and the VST build's revision) computes them with the same arithmetic.
// Precision is part of the result: each step is float or double exactly as written.
#pragma once

#include <cmath>
#include <cstdint>

namespace orbivox {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// fmod(x, period) of a float in double precision, stored in float. fmod is exact, so the cases that
// rotation meets skip the library call: x itself for -period < x < period, and x - period (exact in
// double) for period <= x < 2 period, the sum of two folded angles. Other values, NaN and the
// infinities take the library call.
inline float fmodFloat(float x, double period) {
    const double wide = x;
    if (wide > -period && wide < period) {
        return x;
    }
    if (wide >= period && wide < 2.0 * period) {
        return static_cast<float>(wide - period);
    }
    return static_cast<float>(std::fmod(wide, period));
}

// One step of 2 pi down or up, in double precision, stored in float. A value so large that the
// step cannot change it (or an infinity) is reduced with fmod instead, so a wrapping loop ends.
inline float stepDownTwoPi(float x) {
    const float y = static_cast<float>(static_cast<double>(x) - kTwoPi);
    return y == x ? static_cast<float>(std::fmod(static_cast<double>(x), kTwoPi)) : y;
}
inline float stepUpTwoPi(float x) {
    const float y = static_cast<float>(static_cast<double>(x) + kTwoPi);
    return y == x ? static_cast<float>(std::fmod(static_cast<double>(x), kTwoPi)) : y;
}

// Folds an angle into [0, 2 pi): subtract 2 pi while the angle (in double) is >= 2 pi, then add
// 2 pi while it is (in float) below 0. A NaN passes through unchanged.
inline float foldAngle(float theta) {
    while (static_cast<double>(theta) >= kTwoPi) {
        theta = stepDownTwoPi(theta);
    }
    while (theta < 0.0f) {
        theta = stepUpTwoPi(theta);
    }
    return theta;
}

// Power-normalised pair gains of angle theta between loudspeakers at a and b (radians); each gain
// carries the square root of masterGain, so gainA^2 + gainB^2 = masterGain.
// The same law from the cosines and sines already taken (ct, st of theta; ca, sa of a; cb, sb of
// b) and m = sqrt(masterGain) in double precision.
inline void pairGainsFromTrig(float ct, float st, float ca, float sa, float cb, float sb, double m,
                              float* gainA, float* gainB) {
    const float det = ca * sb - sa * cb;
    const float gA = (sb * ct - cb * st) / det;
    const float gB = (ca * st - sa * ct) / det;
    const double dA = gA;
    const double dB = gB;
    const double n = std::sqrt(dA * dA + dB * dB);
    *gainA = static_cast<float>(m * dA / n);
    *gainB = static_cast<float>(dB * m / n);
}

inline void calcVBAPGains(float theta, float a, float b, float masterGain, float* gainA, float* gainB) {
    pairGainsFromTrig(std::cos(theta), std::sin(theta), std::cos(a), std::sin(a), std::cos(b), std::sin(b),
                      std::sqrt(static_cast<double>(masterGain)), gainA, gainB);
}

// The mixdown's own front pair, the floats of 30 and 330 degrees.
inline constexpr float kMixdownFrontLeft = 0.5235988f;
inline constexpr float kMixdownFrontRight = 5.7595863f;

// The cosines and sines of a loudspeaker pair (a, b) and the square root of the master gain in
// double precision, as pairGainsFromTrig takes them.
struct PairTrig {
    float ca, sa, cb, sb;
    double m;
};

inline PairTrig mixdownPairTrig(float masterGain) {
    return {std::cos(kMixdownFrontLeft), std::sin(kMixdownFrontLeft), std::cos(kMixdownFrontRight),
            std::sin(kMixdownFrontRight), std::sqrt(static_cast<double>(masterGain))};
}

// Stereo mixdown gains of a folded angle for sourceCount sources: pair panning between 30 and
// 330 degrees within 30 degrees of the front (carrying the square root of masterGain), a linear
// law in the angle behind (without it); both divided by the source count. front holds the
// mixdown pair's trigonometry (mixdownPairTrig).
// The same from the pair gains of theta in the mixdown pair (pairGainsFromTrig), which only the
// front reads.
inline void mixdownGainsFromPair(float theta, float pairLeft, float pairRight, uint32_t sourceCount,
                                 float* left, float* right) {
    const double t = theta;
    if (t <= 0.5235987755982988 || t >= 5.759586531581287) {
        const float count = static_cast<float>(sourceCount);
        *left = pairLeft / count;
        *right = pairRight / count;
    } else {
        const double count = static_cast<double>(sourceCount);
        *left = static_cast<float>((1.1 - 0.19098593171027 * t) / count);
        *right = static_cast<float>((0.19098593171027 * t - 0.1) / count);
    }
}

inline void calcMixdownGains(float theta, uint32_t sourceCount, const PairTrig& front, float* left,
                             float* right) {
    float pairLeft = 0.0f;
    float pairRight = 0.0f;
    pairGainsFromTrig(std::cos(theta), std::sin(theta), front.ca, front.sa, front.cb, front.sb, front.m,
                      &pairLeft, &pairRight);
    mixdownGainsFromPair(theta, pairLeft, pairRight, sourceCount, left, right);
}

inline void calcMixdownGains(float theta, uint32_t sourceCount, float masterGain, float* left, float* right) {
    calcMixdownGains(theta, sourceCount, mixdownPairTrig(masterGain), left, right);
}

// Distance between two angles along the shorter arc, in [0, pi].
inline float angularDistance(float a, float b) {
    float d = std::fabs(b - a);
    if (static_cast<double>(d) > kPi) {
        d = static_cast<float>(std::fabs(kTwoPi - static_cast<double>(d)));
    }
    return d;
}

// The exponent of the spread law for spread s > 0: 1.5^(20s - 11), from about 0.0116 (a narrow
// lobe) through 1 at spread 0.55 (linear in the distance) to 1.5^9 at spread 1.
inline double spreadExponent(float s) {
    const float shifted = 20.0f * s - 10.0f;
    const float base = 1.0f - shifted;
    return std::pow(1.5, -static_cast<double>(base));
}

// The spread law at distance d (radians) for a given exponent.
inline float spreadGainWithExponent(float d, double exponent) {
    const double p = std::pow(0.9 * static_cast<double>(d) / kPi, exponent);
    return static_cast<float>(0.5 * (1.0 - p));
}

// Spread share of a loudspeaker at distance d (radians) from a source of spread s: 0.5 in the
// source's direction, falling with the distance the faster the smaller the spread; 0 at spread 0.
inline float calcSpreadGain(float d, float s) {
    if (s == 0.0f) {
        return 0.0f;
    }
    return spreadGainWithExponent(d, spreadExponent(s));
}

} // namespace orbivox
