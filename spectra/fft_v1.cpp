// Version 1 transform: the scaled permutation of the small path, then
// for each stage one twiddle at a time, outside a loop over all groups, with the prefetch in
// every inner iteration.
#include "spectra/fft_v1.h"

#include <cstring>

#include "spectra/fft_scalar.h"

namespace spectra::v1 {

V1Arrays v1_arrays;

namespace {

template <typename T>
void stages(Complex<T>* x, const Complex<T>* table, int N) {
  for (int h = 1; h < N; h *= 2) {
    const int s = 2 * h;
    const int t = N / s;
    const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(scalar::prefetch_spans) * s;
    for (int k = 0; k < h; ++k) {
      const Complex<T> w = table[k * t];
      for (int g = k; g < N; g += s) {
        Complex<T>* const up = x + g;
        Complex<T>* const lo = up + h;
        scalar::prefetch_nta(up, ahead);
        scalar::prefetch_nta(lo, ahead);
        scalar::butterfly(*up, *lo, w);
      }
    }
  }
}

}  // namespace

void clear_arrays() {
  V1Arrays& a = v1_arrays;
  std::memset(a.bitrev_table, 0, sizeof a.bitrev_table);
  std::memset(static_cast<void*>(a.data_sp), 0, sizeof a.data_sp);
  std::memset(static_cast<void*>(a.data_dp), 0, sizeof a.data_dp);
}

void fill_bitrev_table(int L) { fill_bitrev(v1_arrays.bitrev_table, L); }

void make_twiddles_sp(int N) { fill_twiddles_sp(v1_arrays.twiddles_sp, N, N / 2); }
void make_twiddles_dp(int N) { fill_twiddles_dp(v1_arrays.twiddles_dp, N, N / 2); }

void make_test_signal_sp(int N) { fill_test_signal_sp(v1_arrays.data_sp, N); }
void make_test_signal_dp(int N) { fill_test_signal_dp(v1_arrays.data_dp, N); }

void fft_sp(int /*L*/, int N) {
  permute_scale_sp(v1_arrays.data_sp, v1_arrays.bitrev_table, N, 1.0f / static_cast<float>(N));
  stages(v1_arrays.data_sp, v1_arrays.twiddles_sp, N);
}

void fft_dp(int /*L*/, int N) {
  ComplexDp swap_slot;  // version 1 has no scratch blocks
  permute_scale_dp(v1_arrays.data_dp, v1_arrays.bitrev_table, N, 1.0 / static_cast<double>(N),
                   &swap_slot);
  stages(v1_arrays.data_dp, v1_arrays.twiddles_dp, N);
}

void check_sp(int N) {
  format_check_sp(v1_arrays.data_sp, N, v1_arrays.check_text_sp, sizeof v1_arrays.check_text_sp);
}

void check_dp(int N) {
  format_check_dp(v1_arrays.data_dp, N, v1_arrays.check_text_dp, sizeof v1_arrays.check_text_dp);
}

}  // namespace spectra::v1
