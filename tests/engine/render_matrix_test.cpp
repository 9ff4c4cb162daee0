// The renderer's fast paths against the literal per-frame routines: every format, static,
// rotating with spread, automated spreads, mute and solo changes, master-gain and layout changes,
// blocks of 1 to 4096 frames, on every instruction set the build dispatches to. Every output
// sample and the gain tables and motion state after every block must be identical bit for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binaural_voice.h"
#include "crossover_filter.h"
#include "denormal_guard.h"
#include "engine_test_support.h"
#include "panning_kernels.h"
#include "simd_targets.h"
#include "sine_cosine_lanes.h"

namespace orbivox {
namespace {

// --- The literal routines, frame by frame, over the engine's members --------------------------
namespace literal {

constexpr double kPiD = 3.141592653589793;
constexpr double kTwoPiD = 6.283185307179586;

float fold(float theta) {
    while (static_cast<double>(theta) >= kTwoPiD) {
        const float y = static_cast<float>(static_cast<double>(theta) - kTwoPiD);
        theta = y == theta ? static_cast<float>(std::fmod(static_cast<double>(theta), kTwoPiD)) : y;
    }
    while (theta < 0.0f) {
        const float y = static_cast<float>(static_cast<double>(theta) + kTwoPiD);
        theta = y == theta ? static_cast<float>(std::fmod(static_cast<double>(theta), kTwoPiD)) : y;
    }
    return theta;
}

void vbapGains(float theta, float a, float b, float masterGain, float* gainA, float* gainB) {
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    const float cb = std::cos(b);
    const float sb = std::sin(b);
    // The source angle's cosine and sine are the replaced calls: the engine's lanes, which
    // tests/engine/sine_cosine_lanes_test.cpp holds within one ulp of std::cos and std::sin.
    float ct = 0.0f;
    float st = 0.0f;
    sineCosine(theta, ct, st);
    const float det = ca * sb - sa * cb;
    const float gA = (sb * ct - cb * st) / det;
    const float gB = (ca * st - sa * ct) / det;
    const double dA = gA;
    const double dB = gB;
    const double n = std::sqrt(dA * dA + dB * dB);
    const double m = std::sqrt(static_cast<double>(masterGain));
    *gainA = static_cast<float>(m * dA / n);
    *gainB = static_cast<float>(dB * m / n);
}

void doVBAP(SpatialEngine& e) {
    const uint32_t sources = e.activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        for (uint32_t c = 0; c < e.activeOutputCount(); ++c) {
            e.vbapGain[i][c] = 0.0f;
        }
    }
    const uint32_t n = e.activeSpeakerCount();
    const float* s = e.speakerAngle;
    for (uint32_t i = 0; i < sources && n > 0; ++i) {
        const float theta = fold(e.effectiveAngle[i]);
        for (uint32_t k = 0; k < n; ++k) {
            if (k < n - 1) {
                if (s[k] <= theta && theta < s[k + 1]) {
                    vbapGains(theta, s[k], s[k + 1], e.masterGain, &e.vbapGain[i][k], &e.vbapGain[i][k + 1]);
                    break;
                }
            } else if (theta >= s[n - 1] || theta < s[0]) {
                vbapGains(theta, s[n - 1], s[0], e.masterGain, &e.vbapGain[i][n - 1], &e.vbapGain[i][0]);
            }
        }
    }
}

void calcMixdown(SpatialEngine& e) {
    for (uint32_t i = 0; i < e.activeSourceCount(); ++i) {
        const float theta = fold(e.effectiveAngle[i]);
        const double t = theta;
        float* g = e.mixdownGain[i];
        if (t <= 0.5235987755982988 || t >= 5.759586531581287) {
            vbapGains(theta, 0.5235988f, 5.7595863f, e.masterGain, &g[0], &g[1]);
            g[0] = g[0] / static_cast<float>(e.numSources);
            g[1] = g[1] / static_cast<float>(e.numSources);
        } else {
            g[0] = static_cast<float>((1.1 - 0.19098593171027 * t) / static_cast<double>(e.numSources));
            g[1] = static_cast<float>((0.19098593171027 * t - 0.1) / static_cast<double>(e.numSources));
        }
    }
}

float angularDistance(float a, float b) {
    float d = std::fabs(b - a);
    if (static_cast<double>(d) > kPiD) {
        d = static_cast<float>(std::fabs(kTwoPiD - static_cast<double>(d)));
    }
    return d;
}

double spreadExponent(float s) {
    return std::pow(1.5, -static_cast<double>(1.0f - (20.0f * s - 10.0f)));
}

float spreadGainFromLibm(float d, double e) {
    return static_cast<float>(0.5 * (1.0 - std::pow(0.9 * static_cast<double>(d) / kPiD, e)));
}

// The spread law with its one replaced call: the power of the distance comes from the engine's
// lanes, which SpreadLaw below holds within one ulp of std::pow.
float spreadGain(float d, float s) {
    if (s == 0.0f) {
        return 0.0f;
    }
    return spreadLawGain(d, spreadExponent(s));
}

void doSpreading(SpatialEngine& e) {
    for (uint32_t i = 0; i < e.activeSourceCount(); ++i) {
        for (uint32_t k = 0; k < e.activeSpeakerCount(); ++k) {
            const float d = angularDistance(e.effectiveAngle[i], e.speakerAngle[k]);
            e.spreadGain[i][k] = spreadGain(d, e.currentSpread[i]) * e.masterGain;
        }
    }
}

float fmodTwoPi(float x) {
    return static_cast<float>(std::fmod(static_cast<double>(x), kTwoPiD));
}

void updateAngles(SpatialEngine& e) {
    bool angleMoved = false;
    bool spreadMoved = false;
    for (uint32_t i = 0; i < e.activeSourceCount(); ++i) {
        const float target = fmodTwoPi(e.sourceAngle[i] + e.lfoOffset[i]);
        const float cur = fmodTwoPi(e.effectiveAngle[i]);
        e.effectiveAngle[i] = cur;
        if (!(target == cur)) {
            const float d = target - cur;
            if (static_cast<double>(d) >= kPiD || (d < -0.005f && static_cast<double>(d) > -kPiD)) {
                e.effectiveAngle[i] = cur - 0.005f;
            } else if (static_cast<double>(d) <= -kPiD || (d > 0.005f && static_cast<double>(d) < kPiD)) {
                e.effectiveAngle[i] = cur + 0.005f;
            } else {
                e.effectiveAngle[i] = target;
            }
            angleMoved = true;
        }
        e.effectiveAngle[i] = fold(e.effectiveAngle[i]);
        if (!(e.targetSpread[i] == e.currentSpread[i])) {
            const float ds = e.targetSpread[i] - e.currentSpread[i];
            if (ds > 0.005f) {
                e.currentSpread[i] = e.currentSpread[i] + 0.005f;
            } else if (ds < -0.005f) {
                e.currentSpread[i] = e.currentSpread[i] - 0.005f;
            } else {
                e.currentSpread[i] = e.targetSpread[i];
            }
            spreadMoved = true;
        }
    }
    if (angleMoved) {
        if (e.numSpeakers < 3) {
            calcMixdown(e);
        } else {
            doVBAP(e);
        }
    }
    if (angleMoved || spreadMoved) {
        doSpreading(e);
    }
}

void incOffsetAngles(SpatialEngine& e) {
    for (uint32_t i = 0; i < e.activeSourceCount(); ++i) {
        float& offset = e.lfoOffset[i];
        if (e.clockwise[i]) {
            offset = offset - e.lfoIncrement[i];
            while (offset <= 0.0f) {
                offset = static_cast<float>(static_cast<double>(offset) + kTwoPiD);
            }
        } else {
            offset = offset + e.lfoIncrement[i];
            while (static_cast<double>(offset) >= kTwoPiD) {
                offset = static_cast<float>(static_cast<double>(offset) - kTwoPiD);
            }
        }
    }
    updateAngles(e);
}

float crossfade(float previous, float current, int32_t n, int32_t length) {
    const float t = static_cast<float>(n) / static_cast<float>(length);
    return t * current + (1.0f - t) * previous;
}

// One source through its binaural objects, each ear's delay line before its filter, with the
// blend protocol.
void binauralSample(SpatialEngine& e, uint32_t i, float x, float& left, float& right) {
    left = e.hrirFilter[i][0]->doFilter(e.itdDelay[i][0]->doDelay(x));
    right = e.hrirFilter[i][1]->doFilter(e.itdDelay[i][1]->doDelay(x));
    if (e.crossfadeCounter[i] < e.crossfadeLength) {
        const float pL = e.previousHrirFilter[i][0]->doFilter(e.previousItdDelay[i][0]->doDelay(x));
        const float pR = e.previousHrirFilter[i][1]->doFilter(e.previousItdDelay[i][1]->doDelay(x));
        left = crossfade(pL, left, e.crossfadeCounter[i], e.crossfadeLength);
        right = crossfade(pR, right, e.crossfadeCounter[i], e.crossfadeLength);
        ++e.crossfadeCounter[i];
    }
}

// processBlock, frame by frame over the whole block.
void processBlock(SpatialEngine& e, const float* const* inputs, float* const* outputs, uint32_t frames) {
    const uint32_t sources = e.activeSourceCount();
    const uint32_t outs = e.activeOutputCount();
    const std::vector<float> silence(frames, 0.0f);
    std::vector<const float*> x(sources);
    for (uint32_t i = 0; i < sources; ++i) {
        const bool heard =
            e.soloFlag ? (static_cast<int32_t>(i) == e.selectedSource && !e.sourceMute[i]) : !e.sourceMute[i];
        x[i] = heard ? inputs[i] : silence.data();
    }
    if (e.outputFormat >= kNumOutputFormats) {
        for (uint32_t k = 0; k < outs; ++k) {
            std::fill_n(outputs[k], frames, 0.0f);
        }
        return;
    }
    const RenderFamily family = kSpeakerLayouts[e.outputFormat].family;
    const float n = static_cast<float>(e.numSpeakers);
    const float m = e.masterGain;
    const uint32_t speakers = e.activeSpeakerCount();
    std::vector<std::vector<float>> rows(kMaxChannels, std::vector<float>(frames, 0.0f));
    for (uint32_t f = 0; f < frames; ++f) {
        incOffsetAngles(e);
        if (family == RenderFamily::StereoMixdown) {
            float l = 0.0f;
            float r = 0.0f;
            for (uint32_t i = 0; i < sources; ++i) {
                const float xi = x[i][f];
                const float s = e.currentSpread[i];
                const float g = e.channelGain[i];
                l += (xi * e.mixdownGain[i][0] * (1.0f - s) + s * xi * e.spreadGain[i][0] / n) * g;
                r += (xi * e.mixdownGain[i][1] * (1.0f - s) + s * xi * e.spreadGain[i][1] / n) * g;
            }
            rows[0][f] = l;
            rows[1][f] = r;
        } else if (family == RenderFamily::Binaural) {
            const BinauralTables tables = binauralTablesOf(e);
            float l = 0.0f;
            float r = 0.0f;
            for (uint32_t i = 0; i < sources; ++i) {
                const float degrees =
                    static_cast<float>(static_cast<double>(180.0f * e.effectiveAngle[i]) / kPiD);
                selectImpulseResponse(binauralVoiceOf(e, i), tables, degrees);
                float dL = 0.0f;
                float dR = 0.0f;
                binauralSample(e, i, x[i][f], dL, dR);
                l += dL * e.channelGain[i];
                r += dR * e.channelGain[i];
            }
            rows[0][f] = sources > 0 ? (l * m) / static_cast<float>(sources) : 0.0f;
            rows[1][f] = sources > 0 ? (r * m) / static_cast<float>(sources) : 0.0f;
        } else {
            for (uint32_t c = 0; c < speakers; ++c) {
                float sum = 0.0f;
                for (uint32_t i = 0; i < sources; ++i) {
                    const float xi = x[i][f];
                    const float s = e.currentSpread[i];
                    sum += ((1.0f - s) * xi * e.vbapGain[i][c] + xi * s * e.spreadGain[i][c] / n) *
                           e.channelGain[i];
                }
                rows[c][f] = sum;
            }
            if (family == RenderFamily::LoudspeakersWithLfe && speakers < kMaxChannels) {
                float bus = 0.0f;
                for (uint32_t i = 0; i < sources; ++i) {
                    bus += x[i][f];
                }
                rows[speakers][f] = bus;
            }
        }
    }
    for (uint32_t k = 0; k < outs; ++k) {
        float* out = outputs[k];
        std::fill_n(out, frames, 0.0f);
        if (family == RenderFamily::StereoMixdown || family == RenderFamily::Binaural) {
            if (k == 0 || k == e.rightOutputIndex) {
                for (uint32_t f = 0; f < frames; ++f) {
                    out[f] = m * rows[k == 0 ? 0 : 1][f];
                }
            }
        } else if (family == RenderFamily::Loudspeakers) {
            if (k < speakers) {
                for (uint32_t f = 0; f < frames; ++f) {
                    out[f] = m * rows[e.channelMap[k]][f];
                }
            }
        } else if (k <= speakers) {
            const int32_t channel = e.channelMap[k];
            for (uint32_t f = 0; f < frames; ++f) {
                if (channel == static_cast<int32_t>(speakers)) {
                    float y = crossoverFilter(e.lowPassCoeffs, e.lowPassState, rows[channel][f]);
                    if (e.dcBlocker) {
                        y = dcBlock(e.dcBlockState, y);
                    }
                    out[f] = e.lfeGain * y;
                } else {
                    out[f] = m * crossoverFilter(e.highPassCoeffs, e.highPassState, static_cast<int32_t>(k),
                                                 rows[channel][f]);
                }
            }
        }
    }
}

// The change detection's rows with the literal slewing step and gain routines.
void updateParamsIfNeeded(SpatialEngine& e) {
    if (e.parameterSource != nullptr) {
        e.parameterSource->acquireParams(e);
    }
    for (uint32_t i = 0; i < e.activeSourceCount(); ++i) {
        if (!(e.effectiveAngle[i] == e.sourceAngle[i]) || !(e.currentSpread[i] == e.targetSpread[i])) {
            updateAngles(e);
        }
        if (!(e.masterGain == e.prevMasterGain)) {
            doSpreading(e);
            doVBAP(e);
            calcMixdown(e);
            e.prevMasterGain = e.masterGain;
        }
        if (!(e.lfeCutoff == e.prevLfeCutoff)) {
            e.calcCoefs(e.lfeCutoff);
            e.prevLfeCutoff = e.lfeCutoff;
        }
        if (!(e.lfoRate[i] == e.prevLfoRate[i])) {
            e.calcLfoInc();
            if (e.lfoRate[i] == 0.0f) {
                e.lfoOffset[i] = 0.0f;
            }
            updateAngles(e);
            e.prevLfoRate[i] = e.lfoRate[i];
        }
        if (e.tempoSync[i] != e.prevTempoSync[i]) {
            e.calcLfoInc();
            updateAngles(e);
            e.prevTempoSync[i] = e.tempoSync[i];
        }
        if (e.isStereoMixdown != e.prevIsStereoMixdown) {
            e.calcLfoInc();
            updateAngles(e);
            calcMixdown(e);
            e.prevIsStereoMixdown = e.isStereoMixdown;
        }
        if (e.clockwise[i] != e.prevClockwise[i]) {
            e.calcLfoInc();
            updateAngles(e);
            e.prevClockwise[i] = e.clockwise[i];
        }
    }
}

} // namespace literal

// --- The matrix --------------------------------------------------------------------------------

bool sameBits(const float* a, const float* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(float)) == 0;
}

// The same bits, except that a NaN matches any NaN: which of two NaN operands an operation hands
// on is left open by IEEE 754 (on x86 it follows the operand order the compiler picks).
bool sameSamples(const float* a, const float* b, size_t n) {
    for (size_t f = 0; f < n; ++f) {
        if (!sameBits(a + f, b + f, 1) && !(std::isnan(a[f]) && std::isnan(b[f]))) {
            return false;
        }
    }
    return true;
}

enum class Motion { Static, RotatingWithSpread, AutomatedSpreads, Moving, MuteAndSolo };

struct Pair {
    test::EngineRig fast;
    test::EngineRig ref;
    explicit Pair(uint32_t format, uint32_t sources = 8)
        : fast(sources, 8, format), ref(sources, 8, format) {}
    void both(const std::function<void(SpatialEngine&)>& change) {
        change(*fast.engine);
        change(*ref.engine);
    }
    // The three tables of the reference recomputed by the literal routines, as loadLayout and a
    // master-gain change recompute them.
    void literalTables() {
        literal::doVBAP(*ref.engine);
        literal::calcMixdown(*ref.engine);
        literal::doSpreading(*ref.engine);
    }
};

// tablesRead: the mixdown and spread gains are compared too (binaural leaves them waiting).
void expectSameState(const SpatialEngine& a, const SpatialEngine& b, bool tablesRead) {
    EXPECT_TRUE(sameBits(&a.vbapGain[0][0], &b.vbapGain[0][0], 64));
    if (tablesRead) {
        EXPECT_TRUE(sameBits(&a.spreadGain[0][0], &b.spreadGain[0][0], 64));
        EXPECT_TRUE(sameBits(&a.mixdownGain[0][0], &b.mixdownGain[0][0], 16));
    }
    EXPECT_TRUE(sameBits(a.effectiveAngle, b.effectiveAngle, 8));
    EXPECT_TRUE(sameBits(a.currentSpread, b.currentSpread, 8));
    EXPECT_TRUE(sameBits(a.lfoOffset, b.lfoOffset, 8));
    for (int i = 0; i < kMaxSources; ++i) {
        EXPECT_EQ(a.currentIr[i], b.currentIr[i]);
        EXPECT_EQ(a.crossfadeCounter[i], b.crossfadeCounter[i]);
        const bool objects = hasBinauralObjects(a, static_cast<uint32_t>(i));
        ASSERT_EQ(objects, hasBinauralObjects(b, static_cast<uint32_t>(i)));
        for (int ear = 0; ear < 2 && objects; ++ear) {
            for (auto member : {&SpatialEngine::hrirFilter, &SpatialEngine::previousHrirFilter}) {
                const FilterClass& fa = *(a.*member)[i][ear];
                const FilterClass& fb = *(b.*member)[i][ear];
                EXPECT_EQ(fa.getPointer(), fb.getPointer());
                EXPECT_TRUE(sameBits(fa.getBuffer(), fb.getBuffer(), static_cast<size_t>(fa.getLength())));
                EXPECT_TRUE(sameBits(fa.getCoeffs(), fb.getCoeffs(), static_cast<size_t>(fa.getLength())));
            }
            for (auto member : {&SpatialEngine::itdDelay, &SpatialEngine::previousItdDelay}) {
                const DelayClass& da = *(a.*member)[i][ear];
                const DelayClass& db = *(b.*member)[i][ear];
                EXPECT_EQ(da.getPointer(), db.getPointer());
                EXPECT_EQ(da.getDelay(), db.getDelay());
                EXPECT_TRUE(sameBits(da.getBuffer(), db.getBuffer(), static_cast<size_t>(da.getLength())));
            }
        }
    }
}

// What a scene varies beyond its format and motion.
struct SceneShape {
    uint32_t sources = 8;
    float lfoRate = -1.0f;  // every source's rate where not negative, else the motion's rates
    float angleStep = 0.0f; // degrees added to every source angle before each block
    std::vector<uint32_t> blocks = {1, 7, 64, 512, 1023, 1024, 1025, 4096, 3, 333, 1};
    std::vector<uint32_t> nonFinite = {}; // frames of the scene where source 0 is NaN, inf, -inf in turn
};

// Renders one scene through both engines, comparing the outputs and the state after each block.
void renderScene(uint32_t format, Motion motion, const SceneShape& shape = {}) {
    Pair p(format, shape.sources);
    const bool rotating =
        motion == Motion::RotatingWithSpread || motion == Motion::Moving || motion == Motion::MuteAndSolo;
    p.both([&](SpatialEngine& e) {
        for (int i = 0; i < kMaxSources; ++i) {
            e.sourceAngle[i] = test::degrees(45 * i + 10);
            e.targetSpread[i] = motion == Motion::RotatingWithSpread ? 0.3f : (i == 2 ? 0.55f : 0.0f);
            e.channelGain[i] = 1.0f - 0.07f * static_cast<float>(i);
            e.lfoRate[i] = shape.lfoRate >= 0.0f ? shape.lfoRate
                                                 : (rotating ? 0.5f + 0.25f * static_cast<float>(i) : 0.0f);
            e.clockwise[i] = i % 2 == 1;
        }
        e.lfeGain = 0.7f;
        e.dcBlocker = true;
        e.tempo = 1.0;
        e.calcLfoInc();
    });
    p.literalTables();
    expectSameState(*p.fast.engine, *p.ref.engine, true);

    uint32_t done = 0;
    int step = 0;
    for (uint32_t frames : shape.blocks) {
        SCOPED_TRACE(testing::Message() << "block " << step << " of " << frames << " frames");
        if (motion == Motion::AutomatedSpreads) {
            p.both([&](SpatialEngine& e) {
                for (int i = 0; i < kMaxSources; ++i) {
                    e.targetSpread[i] = (step + i) % 2 == 0 ? 1.0f : 0.1f * static_cast<float>(i);
                }
            });
        }
        if (motion == Motion::MuteAndSolo) {
            p.both([&](SpatialEngine& e) {
                e.sourceMute[step % 8] = !e.sourceMute[step % 8];
                e.soloFlag = step % 3 == 1;
                e.selectedSource = step % 5;
            });
        }
        if (step == 6) {
            // A master-gain change, recomputed as the change detection does.
            p.both([](SpatialEngine& e) { e.masterGain = 0.6f; });
            p.fast.engine->doSpreading();
            p.fast.engine->doVBAP();
            p.fast.engine->calcMixdown();
            p.literalTables();
        }
        if (shape.angleStep != 0.0f) {
            p.both([&](SpatialEngine& e) {
                for (int i = 0; i < kMaxSources; ++i) {
                    e.sourceAngle[i] =
                        static_cast<float>(e.sourceAngle[i] + shape.angleStep * (literal::kPiD / 180.0));
                }
            });
        }
        test::Rows in = test::testSignals(shape.sources, done + frames);
        const float nonFinite[] = {std::nanf(""), INFINITY, -INFINITY};
        for (size_t n = 0; n < shape.nonFinite.size(); ++n) {
            if (shape.nonFinite[n] < done + frames) {
                in[0][shape.nonFinite[n]] = nonFinite[n % 3];
            }
        }
        std::vector<const float*> inPtr;
        for (const auto& row : in) {
            inPtr.push_back(row.data() + done);
        }
        test::Rows outFast(8, std::vector<float>(frames, test::kGarbage));
        test::Rows outRef(8, std::vector<float>(frames, test::kGarbage));
        std::vector<float*> fastPtr;
        std::vector<float*> refPtr;
        for (int k = 0; k < 8; ++k) {
            fastPtr.push_back(outFast[k].data());
            refPtr.push_back(outRef[k].data());
        }
        p.fast.engine->processBlock(inPtr.data(), fastPtr.data(), frames);
        literal::processBlock(*p.ref.engine, inPtr.data(), refPtr.data(), frames);
        for (int k = 0; k < 8; ++k) {
            ASSERT_TRUE(sameBits(outFast[k].data(), outRef[k].data(), frames)) << "output " << k;
        }
        expectSameState(*p.fast.engine, *p.ref.engine, format != kOutputFormatBinaural);
        done += frames;
        ++step;
    }
}

const char* motionName(Motion m) {
    switch (m) {
    case Motion::Static:
        return "static";
    case Motion::RotatingWithSpread:
        return "rotating with spread";
    case Motion::AutomatedSpreads:
        return "automated spreads";
    case Motion::Moving:
        return "moving";
    case Motion::MuteAndSolo:
        return "mute and solo";
    }
    return "";
}

// Every format on the best target; on the others one format of each family and layout size,
// which runs every kernel.
TEST(RenderMatrix, FastPathsEqualTheLiteralRoutinesOnEveryTarget) {
    const std::vector<int64_t> targets = availableSimdTargets();
    for (int64_t target : targets) {
        test::TargetRestriction only(target);
        ASSERT_EQ(dispatchedSimdTarget(), target);
        std::vector<uint32_t> formats = {kOutputFormatStereoMixdown, kOutputFormatBinaural,
                                         kOutputFormat51Itu, kOutputFormat71Itu, kOutputFormat8chOct};
        if (target == targets.back()) {
            formats.clear();
            for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
                formats.push_back(format);
            }
        }
        for (uint32_t format : formats) {
            for (Motion motion : {Motion::Static, Motion::RotatingWithSpread, Motion::AutomatedSpreads,
                                  Motion::Moving, Motion::MuteAndSolo}) {
                SCOPED_TRACE(testing::Message() << simdTargetName(target) << ", " << outputModeStrings[format]
                                                << ", " << motionName(motion));
                renderScene(format, motion);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// Binaural renders the frames between switches and blends as one run: scenes whose switches fall
// on the first and last frames of runs and blocks, runs of one frame between blends, runs longer
// than the bank takes at once, fewer sources than lanes, and non-finite inputs.
TEST(RenderMatrix, BinauralRunsEqualTheLiteralRoutinesOnEveryTarget) {
    const struct {
        const char* name;
        Motion motion;
        SceneShape shape;
    } cases[] = {
        {"a switch every 17 or 18 frames, one frame after each blend",
         Motion::Moving,
         {8, 2.6f, 0.0f, {1, 2, 3, 17, 18, 35, 64, 1024}}},
        {"angles moved before every block",
         Motion::Static,
         {3, -1.0f, 1.3f, {1, 1, 2, 127, 128, 129, 16, 17, 300}}},
        {"still runs around the bank's longest stretch",
         Motion::Static,
         {8, -1.0f, 0.0f, {127, 128, 129, 255, 256, 257, 4096}}},
        {"blends starting inside runs", Motion::Moving, {5, -1.0f, 0.0f, {4096, 1000}}},
        {"non-finite inputs at the ends of runs and blocks",
         Motion::Moving,
         {5, 0.9f, 0.0f, {64, 512, 200, 1}, {0, 63, 64, 100, 575, 576, 776}}},
    };
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << simdTargetName(target) << ", " << c.name);
            renderScene(kOutputFormatBinaural, c.motion, c.shape);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Inputs beyond the ordinary: infinities and NaN (meeting a spread of 0 in inf x 0), the largest
// floats, denormals and signed zeros, and silent rows (zeros, minus zeros, a muted source).
enum class Input { Signals, NonFinite, Tiny, Silent };

test::Rows blockInputs(Input kind, uint32_t frames, uint32_t block) {
    test::Rows rows = test::testSignals(8, frames);
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float special[8] = {inf, -inf, std::nanf(""), inf, big, -big, -std::nanf(""), inf};
    const float tiny[6] = {1e-40f, -1e-40f, -0.0f, 1.5e-38f, 3e-39f, 0.25f};
    for (uint32_t i = 0; i < 8; ++i) {
        for (uint32_t f = 0; f < frames; ++f) {
            float& x = rows[i][f];
            if (kind == Input::NonFinite && (f + 5 * i + block) % 13 == 0) {
                x = special[i];
            } else if (kind == Input::Tiny) {
                x = tiny[(f + i) % 6];
            } else if (kind == Input::Silent && (i == 1 || i == 2)) {
                x = i == 1 ? -0.0f : 0.0f;
            }
        }
    }
    return rows;
}

// The gains stand still from a frame at every offset within a vector of frames (a spread glides
// for 1 to 24 frames at the start of each block), in blocks of lengths around the lane counts,
// with outputs the host leaves out and the inputs above. The reference runs under the renderer's
// denormal flush and clears its crossover histories after a chunk with a non-finite sample, as
// the renderer does.
TEST(RenderMatrix, StillFramesFromAnyOffsetWithUnusualInputs) {
    const struct {
        Input input;
        uint32_t nullOutputs; // bit k: no buffer for output k
        bool twoLfeOutputs;   // a map written around loadLayout feeds output 1 from the LFE bus too
    } cases[] = {{Input::Signals, 0, false},     {Input::Signals, 0b1010, false},
                 {Input::Signals, 0, true},      {Input::NonFinite, 0, false},
                 {Input::Tiny, 0b100000, false}, {Input::Silent, 0b10000001, false}};
    const uint32_t blocks[] = {1, 3, 5, 8, 9, 13, 16, 17, 29, 31, 33, 64, 100, 1024, 7, 2, 40, 15, 24, 12};
    const std::vector<int64_t> targets = availableSimdTargets();
    for (int64_t target : targets) {
        test::TargetRestriction only(target);
        std::vector<uint32_t> formats = {kOutputFormatStereoMixdown, kOutputFormat51Dts, kOutputFormat71Itu,
                                         kOutputFormat8chOct};
        if (target == targets.back()) {
            formats.insert(formats.end(), {kOutputFormat3chItu, kOutputFormat4chQuad, kOutputFormat51Itu,
                                           kOutputFormat61Itu});
        }
        for (uint32_t format : formats) {
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << simdTargetName(target) << ", " << outputModeStrings[format] << ", input "
                             << static_cast<int>(c.input) << ", null outputs " << c.nullOutputs
                             << (c.twoLfeOutputs ? ", two LFE outputs" : ""));
                Pair p(format);
                const float spreads[8] = {0.0f, 1.0f, 0.2f, 0.55f, 0.0f, 0.3f, 1.0f, 0.0f};
                p.both([&](SpatialEngine& e) {
                    for (int i = 0; i < kMaxSources; ++i) {
                        e.sourceAngle[i] = test::degrees(i == 4 ? 0 : 45 * i + 10);
                        e.effectiveAngle[i] = e.sourceAngle[i];
                        e.targetSpread[i] = spreads[i];
                        e.currentSpread[i] = spreads[i];
                        e.channelGain[i] = i == 7 ? 0.0f : 1.0f - 0.07f * static_cast<float>(i);
                    }
                    e.sourceMute[6] = c.input == Input::Silent;
                    e.lfeGain = 0.7f;
                    e.dcBlocker = true;
                    if (c.twoLfeOutputs && e.hasLfe) {
                        e.channelMap[1] = static_cast<int32_t>(e.numSpeakers);
                    }
                });
                p.fast.engine->doSpreading();
                p.fast.engine->doVBAP();
                p.fast.engine->calcMixdown();
                p.literalTables();
                for (uint32_t b = 0; b < std::size(blocks); ++b) {
                    const uint32_t frames = blocks[b];
                    SCOPED_TRACE(testing::Message() << "block " << b << " of " << frames << " frames");
                    // Glides of 1 to 24 frames from one block to the next.
                    p.both([b](SpatialEngine& e) {
                        e.targetSpread[2] = 0.2f + 0.005f * static_cast<float>(b * (b + 1) / 2 % 32);
                    });
                    const test::Rows in = blockInputs(c.input, frames, b);
                    std::vector<const float*> inPtr;
                    for (const auto& row : in) {
                        inPtr.push_back(row.data());
                    }
                    test::Rows outFast(8, std::vector<float>(frames, test::kGarbage));
                    test::Rows outRef(8, std::vector<float>(frames, test::kGarbage));
                    std::vector<float*> fastPtr;
                    std::vector<float*> refPtr;
                    for (uint32_t k = 0; k < 8; ++k) {
                        fastPtr.push_back((c.nullOutputs >> k & 1) != 0 ? nullptr : outFast[k].data());
                        refPtr.push_back(outRef[k].data());
                    }
                    p.fast.engine->processBlock(inPtr.data(), fastPtr.data(), frames);
                    {
                        DenormalGuard flush;
                        literal::processBlock(*p.ref.engine, inPtr.data(), refPtr.data(), frames);
                    }
                    clearIfNonFinite(p.ref.engine->lowPassState);
                    clearIfNonFinite(p.ref.engine->highPassState);
                    clearIfNonFinite(p.ref.engine->dcBlockState);
                    for (uint32_t k = 0; k < 8; ++k) {
                        if (fastPtr[k] != nullptr) {
                            ASSERT_TRUE(sameSamples(outFast[k].data(), outRef[k].data(), frames))
                                << "output " << k;
                        }
                    }
                    expectSameState(*p.fast.engine, *p.ref.engine, true);
                }
            }
        }
    }
}

// The pair and mixdown gain rows for any count of sources and outputs: columns at and beyond the
// output count keep what they held unless the pair writes them; angles on a loudspeaker, in the
// mixdown's front and rear, next to 2 pi, unfolded or NaN (which the general routines take) among
// folded ones.
TEST(RenderMatrix, PairRowsForEveryCountOfSourcesAndOutputs) {
    const float angles[kMaxSources] = {0.0f, 0.7853982f, 6.2831850f, 3.0f, 1e-30f, 5.5f, 2.356194f, 4.71f};
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        for (uint32_t format :
             {kOutputFormat8chOct, kOutputFormat51Itu, kOutputFormat3chItu, kOutputFormatStereoMixdown}) {
            for (uint32_t outputs : {8u, 6u, 5u, 2u, 0u}) {
                for (uint32_t sources : {8u, 3u, 1u}) {
                    for (float odd : {0.5f, 7.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
                        SCOPED_TRACE(testing::Message()
                                     << simdTargetName(target) << ", " << outputModeStrings[format] << ", "
                                     << outputs << " outputs, " << sources << " sources, odd angle " << odd);
                        Pair p(format);
                        p.both([&](SpatialEngine& e) {
                            e.numSources = sources;
                            e.numOutputChannels = outputs;
                            for (int i = 0; i < kMaxSources; ++i) {
                                e.effectiveAngle[i] = i == 1 ? odd : angles[i];
                                std::fill_n(e.vbapGain[i], kMaxChannels, 7.0f);
                            }
                        });
                        p.fast.engine->doVBAP();
                        literal::doVBAP(*p.ref.engine);
                        EXPECT_TRUE(
                            sameBits(&p.fast.engine->vbapGain[0][0], &p.ref.engine->vbapGain[0][0], 64));
                        p.both([](SpatialEngine& e) { std::fill_n(&e.mixdownGain[0][0], 16, 7.0f); });
                        p.fast.engine->calcMixdown();
                        literal::calcMixdown(*p.ref.engine);
                        EXPECT_TRUE(sameBits(&p.fast.engine->mixdownGain[0][0],
                                             &p.ref.engine->mixdownGain[0][0], 16));
                    }
                }
            }
        }
    }
}

// A layout written around loadLayout (angles out of order) takes the literal pair search.
TEST(RenderMatrix, UnorderedAnglesAndAChangedLayoutFollowTheLiteralRoutines) {
    Pair p(kOutputFormat8chOct);
    p.both([](SpatialEngine& e) {
        for (int i = 0; i < kMaxSources; ++i) {
            e.effectiveAngle[i] = test::degrees(40 * i + 3);
        }
        e.speakerAngle[3] = e.speakerAngle[1];
    });
    p.fast.engine->doVBAP();
    literal::doVBAP(*p.ref.engine);
    EXPECT_TRUE(sameBits(&p.fast.engine->vbapGain[0][0], &p.ref.engine->vbapGain[0][0], 64));
    p.both([](SpatialEngine& e) { e.loadLayout(kOutputFormat5chPent); });
    p.literalTables();
    EXPECT_TRUE(sameBits(&p.fast.engine->vbapGain[0][0], &p.ref.engine->vbapGain[0][0], 64));
    EXPECT_TRUE(sameBits(&p.fast.engine->spreadGain[0][0], &p.ref.engine->spreadGain[0][0], 64));
}

// The motion steps in lanes against the literal steps, source by source, on every target: wraps of
// the offsets in both directions, angles at and around 0, 2 pi and 4 pi, glides across pi and by
// exactly one step, and states the lanes leave to the general routines (NaN, far angles). Sources
// past the count keep whatever they hold.
TEST(RenderMatrix, MotionStepEqualsTheLiteralStepOnEveryTarget) {
    const float twoPi = 6.2831855f; // the float just above 2 pi
    const float below = std::nextafter(twoPi, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SourceState {
        float angle, offset, increment;
        bool clockwise;
        float effective, target, spread;
    };
    const struct {
        const char* name;
        uint32_t sources;
        SourceState s[kMaxSources];
    } cases[] = {
        {"rotating",
         8,
         {{0.1f, 0.2f, 1e-4f, false, 0.3f, 0.3f, 0.3f},
          {1.0f, 0.5f, 1e-4f, true, 1.4f, 0.3f, 0.3f},
          {3.0f, 4.0f, 3e-3f, false, 0.9f, 1.0f, 0.2f},
          {6.0f, 6.2f, 2e-3f, true, 5.9f, 0.0f, 0.004f},
          {2.0f, 6.28f, 0.01f, false, 2.0f, 0.5f, 0.5f},
          {5.0f, 1e-5f, 1e-4f, true, 4.99f, 0.6f, 0.0f},
          {4.5f, 3.0f, 0.2f, false, 1.5f, 1.0f, 0.9951f},
          {0.0f, 0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f}}},
        {"wraps and folds",
         8,
         {{0.0f, below, 1e-6f, false, below, 0.0f, 0.0f},
          {0.0f, 1e-7f, 1e-7f, true, 0.0f, 0.0f, 0.0f},
          {0.0f, 2e-7f, 1e-7f, true, twoPi, 0.0f, 0.0f},
          {-0.001f, 0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f},
          {-0.0f, 0.0f, 0.0f, true, 0.0f, -0.0f, 0.0f},
          {below, below, 0.0f, false, 6.28f, 0.0f, 0.0f},
          {-6.28f, 0.0f, 0.0f, true, -6.28f, 0.0f, 0.0f},
          {12.56f, 0.0f, 0.0f, false, 12.566f, 0.0f, 0.0f}}},
        {"glides across pi and by one step",
         8,
         {{0.0f, 0.0f, 0.0f, false, 3.1415927f, 0.0f, 0.0f},
          {3.1415927f, 0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f},
          {0.0f, 0.0f, 0.0f, false, 3.1415925f, 0.0f, 0.0f},
          {1.005f, 0.0f, 0.0f, true, 1.0f, 0.5f, 0.495f},
          {1.0f, 0.0f, 0.0f, false, 1.005f, 0.5f, 0.505f},
          {6.0f, 0.0f, 0.0f, true, 0.1f, 1.0f, 0.0f},
          {0.1f, 0.0f, 0.0f, false, 6.0f, 0.0f, 1.0f},
          {2.0f, 0.0f, 0.0f, true, 2.0050001f, nan, 0.3f}}},
        {"states for the general routines",
         8,
         {{nan, 0.1f, 1e-4f, false, 1.0f, 0.0f, 0.0f},
          {1.0f, 0.1f, 1e-4f, true, nan, 0.0f, 0.0f},
          {20.0f, 0.1f, 1e-4f, false, 1.0f, 0.0f, 0.0f},
          {1.0f, 0.1f, 1e-4f, true, 1e30f, 0.0f, 0.0f},
          {1.0f, 0.1f, 7.0f, false, 1.0f, 0.0f, 0.0f},
          {1.0f, 0.1f, 7.0f, true, 1.0f, 0.0f, 0.0f},
          {-20.0f, 0.1f, 1e-4f, false, 1.0f, 0.0f, 0.0f},
          {1.0f, 0.1f, 1e-4f, true, -7.0f, 0.0f, 0.0f}}},
        {"fewer sources",
         5,
         {{0.1f, 0.2f, 1e-4f, false, 0.3f, 0.3f, 0.3f},
          {1.0f, 0.5f, 1e-4f, true, 1.4f, 0.3f, 0.3f},
          {3.0f, 4.0f, 3e-3f, false, 0.9f, 1.0f, 0.2f},
          {6.0f, 6.2f, 2e-3f, true, 5.9f, 0.0f, 0.004f},
          {2.0f, 6.28f, 0.01f, false, 2.0f, 0.5f, 0.5f},
          {nan, nan, nan, true, nan, nan, nan},
          {1e30f, 1e30f, 1e30f, false, 1e30f, 1e30f, 1e30f},
          {-7.0f, 7.0f, 9.0f, true, 20.0f, 0.0f, 3.0f}}},
        {"one source", 1, {{4.0f, 6.2831f, 0.001f, false, 3.9f, 0.4f, 0.1f}}},
    };
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(simdTargetName(target)) + ", " + c.name);
            Pair p(kOutputFormat8chOct);
            p.both([&](SpatialEngine& e) {
                e.numSources = c.sources;
                for (int i = 0; i < kMaxSources; ++i) {
                    const SourceState& s = c.s[i];
                    e.sourceAngle[i] = s.angle;
                    e.lfoOffset[i] = s.offset;
                    e.lfoIncrement[i] = s.increment;
                    e.clockwise[i] = s.clockwise;
                    e.effectiveAngle[i] = s.effective;
                    e.targetSpread[i] = s.target;
                    e.currentSpread[i] = s.spread;
                }
            });
            // The whole motion step, then the slewing step alone, as the change detection runs it.
            for (int step = 0; step < 4; ++step) {
                if (step % 2 == 0) {
                    p.fast.engine->incOffsetAngles();
                    literal::incOffsetAngles(*p.ref.engine);
                } else {
                    p.fast.engine->updateAngles();
                    literal::updateAngles(*p.ref.engine);
                }
                expectSameState(*p.fast.engine, *p.ref.engine, true);
            }
        }
    }
}

// The change detection computes each table once, from the state of its last slewing step: the
// same tables as the rows computing them at every step, through spread, angle, rate, direction
// and master-gain changes in one pass, and a set angle that needs a fold.
TEST(RenderMatrix, ChangeDetectionGivesTheTablesOfItsLiteralRows) {
    for (uint32_t format : {kOutputFormatStereoMixdown, kOutputFormat51Itu, kOutputFormat8chOct}) {
        SCOPED_TRACE(outputModeStrings[format]);
        Pair p(format);
        p.literalTables();
        const struct {
            int source;
            float angle, spread, rate;
            bool clockwise;
            float master;
        } changes[] = {{0, 1.0f, 0.5f, 0.0f, false, 1.0f},     {3, 2.0f, 0.2f, 1.0f, true, 1.0f},
                       {7, 0.3f, 1.0f, 0.5f, false, 0.5f},     {5, 6.28f, 0.0f, 0.0f, true, 0.5f},
                       {1, 3.14159f, 0.7f, 2.0f, false, 0.9f}, {2, 0.0f, 0.05f, 0.0f, true, 0.9f}};
        for (const auto& c : changes) {
            for (test::EngineRig* rig : {&p.fast, &p.ref}) {
                test::TestSourceSettings& s = rig->params.sources[c.source];
                s.angle = c.angle;
                s.spread = c.spread;
                s.lfoRate = c.rate;
                s.clockwise = c.clockwise;
                rig->params.masterGain = c.master;
                // Every source's spread differs, so that the rows take several steps in one pass.
                for (int i = 0; i < kMaxSources; ++i) {
                    rig->params.sources[i].spread = rig->params.sources[i].spread == 0.5f ? 0.45f : 0.5f;
                }
            }
            p.fast.engine->updateParamsIfNeeded();
            literal::updateParamsIfNeeded(*p.ref.engine);
            expectSameState(*p.fast.engine, *p.ref.engine, true);
        }
        p.both([](SpatialEngine& e) { e.effectiveAngle[4] = 7.0f; }); // beyond 2 pi: folded by the step
        p.fast.engine->updateParamsIfNeeded();
        literal::updateParamsIfNeeded(*p.ref.engine);
        expectSameState(*p.fast.engine, *p.ref.engine, true);
    }
}

// The spread law's lanes against the law with std::pow, angularDistance included.
float spreadLaneFromLibm(float a, float b, double e, float masterGain) {
    return literal::spreadGainFromLibm(literal::angularDistance(a, b), e) * masterGain;
}

// Lanes of angles, exponents and master gains, each checked against the law with std::pow.
struct SpreadLanes {
    std::vector<float> a, b, masterGain;
    std::vector<double> e;
    void add(float ai, float bi, double ei, float gi = 1.0f) {
        a.push_back(ai);
        b.push_back(bi);
        e.push_back(ei);
        masterGain.push_back(gi);
    }
    // The lanes' gains, kMaxSpreadLanes at a time (one master gain per call: that of its first lane).
    std::vector<float> render() const {
        std::vector<float> gains(a.size());
        for (size_t l = 0; l < a.size(); l += kMaxSpreadLanes) {
            const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kMaxSpreadLanes, a.size() - l));
            EXPECT_EQ(count % kSpreadLaneStep, 0u);
            spreadGainsInLanes(&a[l], &b[l], &e[l], masterGain[l], &gains[l], count);
        }
        return gains;
    }
    float reference(size_t l) const {
        return spreadLaneFromLibm(a[l], b[l], e[l], masterGain[l - l % kMaxSpreadLanes]);
    }
};

// The spread law's power in lanes against std::pow: within one ulp of every stored gain over the
// range of distances and spreads, rarely off at all, and the same bits on every target.
TEST(SpreadLaw, LanesWithinOneUlpOfThePowerOnEveryTarget) {
    SpreadLanes lanes;
    // A grid of spreads and distances, and random ones: angles anywhere on the circle (so past
    // pi the other way round), any float spread in (0, 1].
    for (int j = 1; j <= 200; ++j) {
        const double e = literal::spreadExponent(0.005f * static_cast<float>(j));
        for (int k = 0; k <= 4000; ++k) {
            lanes.add(0.0f, static_cast<float>(literal::kPiD * k / 4000.0), e);
        }
    }
    for (float s : {1e-6f, 0.3f, 0.55f, 0.9999992f, 1.0f}) {
        for (float d : {1e-30f, 1e-7f, 1e-3f, 1.0f, 3.1415925f, 3.1415927f, 4.0f}) {
            lanes.add(0.0f, d, literal::spreadExponent(s));
            lanes.add(d, 0.0f, literal::spreadExponent(s));
        }
    }
    std::mt19937 random(20261230);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> spread(0.0f, 1.0f);
    for (int k = 0; k < 200000; ++k) {
        const float s = spread(random);
        lanes.add(angle(random), angle(random), literal::spreadExponent(s > 0.0f ? s : 1.0f), 0.8f);
    }
    // Beyond the engine's exponents: over the lanes' range, with distances of every binade.
    std::uniform_real_distribution<double> logExponent(std::log(0.001), std::log(1000.0));
    std::uniform_int_distribution<uint32_t> distanceBits(0x00800000u, 0x40490FDAu); // up to pi
    for (int k = 0; k < 100000; ++k) {
        lanes.add(0.0f, std::bit_cast<float>(distanceBits(random)), std::exp(logExponent(random)));
    }
    while (lanes.a.size() % kSpreadLaneStep != 0) {
        lanes.add(0.0f, 1.0f, 1.0);
    }
    std::vector<float> first;
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        SCOPED_TRACE(simdTargetName(target));
        const std::vector<float> gains = lanes.render();
        int64_t worst = 0;
        size_t differing = 0;
        for (size_t l = 0; l < gains.size(); ++l) {
            const int64_t ulps = test::ulpDistance(gains[l], lanes.reference(l));
            worst = std::max(worst, ulps);
            differing += ulps != 0 ? 1 : 0;
        }
        EXPECT_LE(worst, 1);
        EXPECT_LE(differing, gains.size() / 100000);
        if (first.empty()) {
            first = gains;
        } else {
            EXPECT_TRUE(sameBits(first.data(), gains.data(), gains.size()));
        }
    }
}

// What the lanes leave to std::pow: a distance of zero, subnormal or above pi, NaN or infinite
// angles, and exponents whose power is too close to 1, zero, negative or NaN. Each such lane gets
// the law's own bits, amid lanes that the series take, both among vectors worked side by side
// (lane 13, in the last of four) and in the vectors left over past them (lane 19).
TEST(SpreadLaw, PowersOutsideTheLanesComeFromTheLibrary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float a, b;
        double e;
    } cases[] = {{1.0f, 1.0f, 0.3},          {0.0f, 1e-40f, 0.0116}, {1e-40f, 0.0f, 38.0}, {0.0f, 10.0f, 2.0},
                 {0.0f, 9.5f, 0.05},         {-1.0f, 9.0f, 1.0},     {0.0f, 1e30f, 1.0},   {nan, 1.0f, 1.0},
                 {0.0f, inf, 1.0},           {0.0f, 3.0f, 1e-5},     {0.0f, 1.0f, 0.0},    {0.0f, 1.0f, -1.0},
                 {0.0f, 1.0f, std::nan("")}, {0.0f, 1.0f, -1e300}};
    for (int64_t target : availableSimdTargets()) {
        test::TargetRestriction only(target);
        SCOPED_TRACE(simdTargetName(target));
        for (const auto& c : cases) {
            for (uint32_t odd : {13u, 19u}) {
                SpreadLanes lanes;
                for (uint32_t l = 0; l < 3 * kSpreadLaneStep; ++l) {
                    if (l == odd) {
                        lanes.add(c.a, c.b, c.e, 0.8f);
                    } else {
                        lanes.add(0.1f * static_cast<float>(l % 8), 2.0f, 0.5, 0.8f);
                    }
                }
                const std::vector<float> gains = lanes.render();
                const float expected = lanes.reference(odd);
                EXPECT_TRUE(sameBits(&gains[odd], &expected, 1) ||
                            (std::isnan(gains[odd]) && std::isnan(expected)))
                    << c.a << " " << c.b << " " << c.e << " in lane " << odd << ": " << gains[odd] << " for "
                    << expected;
                for (uint32_t l = 0; l < gains.size(); ++l) {
                    EXPECT_LE(test::ulpDistance(gains[l], lanes.reference(l)), l == odd ? 0 : 1);
                }
            }
        }
    }
    // The law of one distance takes the same path.
    for (float d : {0.0f, 1e-40f, 5.0f, nan}) {
        const float expected = literal::spreadGainFromLibm(d, 1.0);
        const float got = spreadLawGain(d, 1.0);
        EXPECT_TRUE(sameBits(&got, &expected, 1) || (std::isnan(got) && std::isnan(expected))) << d;
    }
}

// Binaural reads neither the mixdown nor the spread gains; both follow before a family that reads
// them renders, as if they had followed every frame.
TEST(RenderMatrix, TablesLeftByBinauralFollowBeforeTheyAreRead) {
    for (uint32_t next : {kOutputFormatStereoMixdown, kOutputFormat3chItu}) {
        SCOPED_TRACE(outputModeStrings[next]);
        Pair p(kOutputFormatBinaural);
        p.both([](SpatialEngine& e) {
            for (int i = 0; i < kMaxSources; ++i) {
                e.sourceAngle[i] = test::degrees(30 * i + 5);
                e.targetSpread[i] = 0.4f;
            }
        });
        const test::Rows in = test::testSignals(8, 700);
        std::vector<const float*> inPtr;
        for (const auto& row : in) {
            inPtr.push_back(row.data());
        }
        test::Rows outFast(8, std::vector<float>(700)), outRef(8, std::vector<float>(700));
        std::vector<float*> fastPtr, refPtr;
        for (int k = 0; k < 8; ++k) {
            fastPtr.push_back(outFast[k].data());
            refPtr.push_back(outRef[k].data());
        }
        p.fast.engine->processBlock(inPtr.data(), fastPtr.data(), 300);
        literal::processBlock(*p.ref.engine, inPtr.data(), refPtr.data(), 300);
        // The format changes without a layout load: the tables must be those of the current angles.
        p.both([next](SpatialEngine& e) { e.outputFormat = next; });
        p.fast.engine->processBlock(inPtr.data(), fastPtr.data(), 700);
        literal::processBlock(*p.ref.engine, inPtr.data(), refPtr.data(), 700);
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(sameBits(outFast[k].data(), outRef[k].data(), 700)) << "output " << k;
        }
        expectSameState(*p.fast.engine, *p.ref.engine, true);
    }
}

} // namespace
} // namespace orbivox
