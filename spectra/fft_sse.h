// Transforms of the SSE/SSE2 build `spectra-sse`: the portable build's paths with the
// stage loops in 128-bit SSE (single precision) and SSE2 (double precision). Results are bit
// for bit those of spectra::portable. The arrays must be bound (bind_fft_arrays): the kernels
// keep their twiddle vectors in the scratch blocks.
#pragma once

#include "spectra/fft_arrays.h"

namespace spectra::sse {

void fft_sp(int L, int N);
void fft_dp(int L, int N);

void small_path_sp(int N);
void small_path_dp(int N);
void large_path_sp(int L, int N);
void large_path_dp(int L, int N);

// One stage of half-span h over A elements, twiddle stride t. x must be 16-byte aligned
// (every group start the paths pass is).
void stage_sp(ComplexSp* x, int A, int h, const ComplexSp* table, int t);
void stage_dp(ComplexDp* x, int A, int h, const ComplexDp* table, int t);

}  // namespace spectra::sse
