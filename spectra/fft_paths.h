// The two transform paths (small in place, large cache-blocked), written once over a build's stage
// function: the portable build (fft_portable.cpp) and the SSE/SSE2 build (fft_sse.cpp) differ
// only in the stage loops they pass in (the SSE/SSE2 stage shapes), so the permutation, the block
// gather and the order of stages are the same code in both.
//
// A stage function has the form void stage(Complex<T>* x, int A, int h, const Complex<T>* table,
// int t): one stage of half-span h over A elements with the twiddle table at stride t.
#pragma once

#include <cstdint>

#include "spectra/fft_arrays.h"

namespace spectra::paths {

template <typename T>
Complex<T>* data_array() {
  if constexpr (sizeof(T) == sizeof(float)) return fft_arrays.data_sp;
  else return fft_arrays.data_dp;
}

template <typename T>
Complex<T>* work_array() {
  if constexpr (sizeof(T) == sizeof(float)) return fft_arrays.work_sp;
  else return fft_arrays.work_dp;
}

template <typename T>
const Complex<T>* twiddle_table() {
  if constexpr (sizeof(T) == sizeof(float)) return fft_arrays.twiddles_sp;
  else return fft_arrays.twiddles_dp;
}

template <typename T>
const Complex<T>* block_twiddle_table() {
  if constexpr (sizeof(T) == sizeof(float)) return fft_arrays.block_twiddles_sp;
  else return fft_arrays.block_twiddles_dp;
}

// Stages h = h_first, 2 h_first, ..., h_last over A elements with a table of T_points points.
template <typename T, typename StageFn>
inline void run_stages(Complex<T>* x, int A, int h_first, int h_last, const Complex<T>* table,
                       int T_points, StageFn stage) {
  for (int h = h_first; h <= h_last; h *= 2) stage(x, A, h, table, T_points / (2 * h));
}

// Small path: in place on the data array, with a bitrev_table of N entries (L <= 13 in the
// programs; tests may fill a longer table to compare the paths at 16384 points).
template <typename T, typename StageFn>
void small_path(int N, StageFn stage) {
  Complex<T>* const x = data_array<T>();
  const T s = static_cast<T>(1) / static_cast<T>(N);
  if constexpr (sizeof(T) == sizeof(float)) {
    permute_scale_sp(x, fft_arrays.bitrev_table, N, s);
  } else {
    permute_scale_dp(x, fft_arrays.bitrev_table, N, s, fft_arrays.swap_scratch);
  }
  run_stages<T>(x, N, 1, N / 2, twiddle_table<T>(), N, stage);
}

// Large path: out of place from the data array into the work array, with the 13-bit
// bitrev_table. Also correct for N = 8192 (one block, no final stage), which the tests use.
template <typename T, typename StageFn>
void large_path(int L, int N, StageFn stage) {
  const Complex<T>* const data = data_array<T>();
  Complex<T>* const work = work_array<T>();
  const int nb = N / block_points;
  const int r = L - block_bits;
  const T s = static_cast<T>(1) / static_cast<T>(N);
  for (int i = 0; i < nb; ++i) {
    Complex<T>* const block = work + static_cast<std::ptrdiff_t>(block_position(i, r)) * block_points;
    if constexpr (sizeof(T) == sizeof(float)) {
      gather_block_sp(block, data, fft_arrays.bitrev_table, i, nb, s);
    } else {
      gather_block_dp(block, data, fft_arrays.bitrev_table, i, nb, s);
    }
    // The first 13 stages while the block is still in cache.
    run_stages<T>(block, block_points, 1, block_points / 2, block_twiddle_table<T>(),
                  block_points, stage);
  }
  run_stages<T>(work, N, block_points, N / 2, twiddle_table<T>(), N, stage);
}

// fft_sp / fft_dp: L <= 13 runs the small path, L >= 14 the large path.
template <typename T, typename StageFn>
void transform(int L, int N, StageFn stage) {
  if (L <= largest_small_bits) {
    small_path<T>(N, stage);
  } else {
    large_path<T>(L, N, stage);
  }
}

}  // namespace spectra::paths
