// The version 1 transform of `spectra-v1`: statically reserved arrays for the
// largest size (40 MB), a full-length bit reversal and one in-place radix-2 path for every
// size, one twiddle per inner loop, no cache blocking. The twiddle and signal formulas, the
// permutation with scaling and the check are the shared ones (fft_arrays.h).
#pragma once

#include <cstdint>

#include "spectra/fft_arrays.h"

namespace spectra::v1 {

constexpr int max_points = 1 << 20;  // the arrays hold the largest size of the ladder

// Static data of the version 1 program, 40 MB in all.
struct alignas(fft_block_alignment) V1Arrays {
  ComplexSp data_sp[max_points];          // 8 MB: signal, transformed in place
  ComplexSp twiddles_sp[max_points / 2];  // 4 MB
  std::int32_t bitrev_table[max_points];  // 4 MB: full-length reversal
  ComplexDp data_dp[max_points];          // 16 MB
  ComplexDp twiddles_dp[max_points / 2];  // 8 MB
  char check_text_sp[check_text_size];    // last SP check line
  char check_text_dp[check_text_size];    // last DP check line
};
static_assert(sizeof(ComplexSp) * max_points * 3 / 2 + sizeof(std::int32_t) * max_points +
                  sizeof(ComplexDp) * max_points * 3 / 2 ==
              40u << 20);

extern V1Arrays v1_arrays;

// Start-up: clears the bit-reversal table and both data arrays.
void clear_arrays();

// All N = 2^L entries, each reversed over all L bits.
void fill_bitrev_table(int L);

// The full twiddle table only (N/2 entries). The version 1 pass builds it itself; it stays
// outside the timed interval like the other tables.
void make_twiddles_sp(int N);
void make_twiddles_dp(int N);

void make_test_signal_sp(int N);
void make_test_signal_dp(int N);

// In place on data_sp / data_dp for every N from 1 K to 1024 K points.
void fft_sp(int L, int N);
void fft_dp(int L, int N);

// The shared check line on the data array, into v1_arrays.check_text_sp / _dp.
void check_sp(int N);
void check_dp(int N);

}  // namespace spectra::v1
