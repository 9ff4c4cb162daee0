// The mixes of the frames of a chunk whose gains stay (the motion stands still), with consecutive
// frames side by side in vector lanes, compiled for every instruction set the build dispatches
// to. Every output sample comes out bit for bit as the per-frame routines give it: each sum runs
// over the sources in index order with the per-frame routine's operations, except that a term
// which is zero for every frame (its gains or its input zero, every factor finite) is left out
// (x + 0 = x for every partial sum, which starts at +0 and so is never -0), a product by a
// factor that makes one part of a term zero is left out likewise, and a division by a power of
// two becomes the product with its exact reciprocal.
#pragma once

#include <cstdint>

#include "panning_kernels.h"

namespace orbivox {

// rows[c][f] for c < columns and f < frames: the sum over sources i in index order of
// ((1 - s[i]) x[i][f] pair[i][c] + x[i][f] s[i] wide[i][c] / n) g[i], as the per-frame mix forms it.
void mixLoudspeakerFrames(uint32_t sources, const float* const* x, const float* s, const float* g,
                          const float (*pair)[kPanLanes], const float (*wide)[kPanLanes], float n,
                          uint32_t columns, float* const* rows, uint32_t frames);

// rows[side][f] for the two sides: the sum over sources i in index order of
// (x[i][f] mix[i][side] (1 - s[i]) + s[i] x[i][f] wide[i][side] / n) g[i], as the stereo
// mixdown forms it.
void mixStereoFrames(uint32_t sources, const float* const* x, const float* s, const float* g,
                     const float (*mix)[2], const float (*wide)[kPanLanes], float n, float* const* rows,
                     uint32_t frames);

// out[f] = gain * in[f].
void scaleRow(float gain, const float* in, float* out, uint32_t frames);

// row[f] = the plain sum of rows[i][f] over i < count in order, from 0.
void sumRows(const float* const* rows, uint32_t count, float* row, uint32_t frames);

} // namespace orbivox
