// Shared numbers of the three FFT builds: array slices, preparation, permutation,
// gather and check. Plain scalar code; the stage loops that differ per build live elsewhere.
#include "spectra/fft_arrays.h"

#include <cmath>
#include <cstdio>

namespace spectra {

FftArrays fft_arrays;

namespace {

bool aligned16(const void* p) {
  return p != nullptr && (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

unsigned char* slice(void* block, std::size_t offset_per_point, int nmax) {
  return static_cast<unsigned char*>(block) + offset_per_point * static_cast<std::size_t>(nmax);
}

template <typename T>
Complex<T> scaled(Complex<T> a, T s) {
  return {s * a.re, s * a.im};
}

// One index of the permutation: swap and scale when the partner is not below; a palindromic
// index (d == j) writes s x old value twice, so it is scaled exactly once.
inline void permute_one_sp(ComplexSp* x, const std::int32_t* table, int j, float s) {
  const int d = table[j];
  if (d >= j) {
    const ComplexSp a = x[j];
    x[j] = scaled(x[d], s);
    x[d] = scaled(a, s);
  }
}

}  // namespace

bool valid_nmax(int nmax) {
  return nmax >= 1024 && nmax <= (1 << 30) / 64 && (nmax & (nmax - 1)) == 0;
}

bool bind_fft_arrays(void* sp_block, void* dp_block, int nmax, void* swap_block,
                     void* vector_block, void* register_block) {
  if (!valid_nmax(nmax) || !aligned16(sp_block) || !aligned16(dp_block) ||
      !aligned16(swap_block) || !aligned16(vector_block) || !aligned16(register_block)) {
    return false;
  }
  FftArrays& a = fft_arrays;
  a.nmax = nmax;
  a.work_sp = reinterpret_cast<ComplexSp*>(slice(sp_block, 0, nmax));
  a.data_sp = reinterpret_cast<ComplexSp*>(slice(sp_block, 8, nmax));
  a.twiddles_sp = reinterpret_cast<ComplexSp*>(slice(sp_block, 16, nmax));
  a.block_twiddles_sp = reinterpret_cast<ComplexSp*>(slice(sp_block, 20, nmax));
  a.bitrev_table = reinterpret_cast<std::int32_t*>(slice(sp_block, 24, nmax));
  a.work_dp = reinterpret_cast<ComplexDp*>(slice(dp_block, 0, nmax));
  a.data_dp = reinterpret_cast<ComplexDp*>(slice(dp_block, 16, nmax));
  a.twiddles_dp = reinterpret_cast<ComplexDp*>(slice(dp_block, 32, nmax));
  a.block_twiddles_dp = reinterpret_cast<ComplexDp*>(slice(dp_block, 40, nmax));
  a.swap_scratch = static_cast<ComplexDp*>(swap_block);
  // The SSE2 build's DP twiddle vectors share swap_scratch, which the stages do not need.
  a.twiddle_vectors_dp = static_cast<double*>(swap_block);
  a.twiddle_vectors_sp = static_cast<float*>(vector_block);
  a.register_scratch = register_block;
  a.check_text_sp[0] = '\0';
  a.check_text_dp[0] = '\0';
  return true;
}

void unbind_fft_arrays() { fft_arrays = FftArrays{}; }

void fill_bitrev(std::int32_t* table, int bits) {
  const int count = 1 << bits;
  for (int j = 0; j < count; ++j) {
    int v = j;
    int r = 0;
    for (int b = 0; b < bits; ++b) {
      r = (r << 1) | (v & 1);
      v >>= 1;
    }
    table[j] = r;
  }
}

void fill_bitrev_table(int L) {
  fill_bitrev(fft_arrays.bitrev_table, L < block_bits ? L : block_bits);
}

void fill_twiddles_sp(ComplexSp* table, int points, int count) {
  // The angle is formed in float, as the program did: the table's rounding is part of the
  // results that the builds compare.
  const float step = (pi_float * 2.0f * -1.0f) / static_cast<float>(points);
  for (int k = 0; k < count; ++k) {
    const float angle = static_cast<float>(k) * step;
    table[k] = {std::cos(angle), std::sin(angle)};
  }
}

void fill_twiddles_dp(ComplexDp* table, int points, int count) {
  const double step = (pi_double * 2.0 * -1.0) / static_cast<double>(points);
  for (int k = 0; k < count; ++k) {
    const double angle = static_cast<double>(k) * step;
    table[k] = {std::cos(angle), std::sin(angle)};
  }
}

void make_twiddles_sp(int N) {
  const int m = N < block_points ? N : block_points;
  fill_twiddles_sp(fft_arrays.twiddles_sp, N, N / 2);
  fill_twiddles_sp(fft_arrays.block_twiddles_sp, m, m / 2);
}

void make_twiddles_dp(int N) {
  const int m = N < block_points ? N : block_points;
  fill_twiddles_dp(fft_arrays.twiddles_dp, N, N / 2);
  fill_twiddles_dp(fft_arrays.block_twiddles_dp, m, m / 2);
}

void fill_test_signal_sp(ComplexSp* x, int N) {
  // Left to right in float: (pi_f x 2) x (N x 1/16) / N.
  const float step = (pi_float * 2.0f) * (static_cast<float>(N) * 0.0625f) / static_cast<float>(N);
  for (int i = 0; i < N; ++i) {
    const float angle = static_cast<float>(i) * step;
    x[i] = {std::cos(angle), std::sin(angle)};
  }
}

void fill_test_signal_dp(ComplexDp* x, int N) {
  // The factor N/16 is formed in float and converted, as the program did.
  const double step = (pi_double * 2.0) *
                      static_cast<double>(static_cast<float>(N) * 0.0625f) /
                      static_cast<double>(N);
  for (int i = 0; i < N; ++i) {
    const double angle = static_cast<double>(i) * step;
    x[i] = {std::cos(angle), std::sin(angle)};
  }
}

void make_test_signal_sp(int N) { fill_test_signal_sp(fft_arrays.data_sp, N); }
void make_test_signal_dp(int N) { fill_test_signal_dp(fft_arrays.data_dp, N); }

void permute_scale_sp(ComplexSp* x, const std::int32_t* table, int N, float s) {
  int j = 0;
  for (; j + 4 <= N; j += 4) {
    permute_one_sp(x, table, j, s);
    permute_one_sp(x, table, j + 1, s);
    permute_one_sp(x, table, j + 2, s);
    permute_one_sp(x, table, j + 3, s);
  }
  for (; j < N; ++j) permute_one_sp(x, table, j, s);
}

void permute_scale_dp(ComplexDp* x, const std::int32_t* table, int N, double s,
                      ComplexDp* swap_slot) {
  for (int j = 0; j < N; ++j) {
    const int d = table[j];
    if (d >= j) {
      // The swapped element goes through swap_slot as in the program, but is scaled from the
      // local copy: reading it back would wait for the store on every swap.
      const ComplexDp a = x[j];
      *swap_slot = a;
      x[j] = scaled(x[d], s);
      x[d] = scaled(a, s);
    }
  }
}

int block_position(int i, int r) {
  int pos = 0;
  for (int j = 0; j < r; ++j) pos = (pos << 1) | ((i >> j) & 1);
  return pos;
}

void gather_block_sp(ComplexSp* block, const ComplexSp* data, const std::int32_t* table, int i,
                     int nb, float s) {
  for (int j = 0; j < block_points; ++j) {
    const int d = table[j];
    if (d >= j) {
      block[j] = scaled(data[i + nb * d], s);
      block[d] = scaled(data[i + nb * j], s);
    }
  }
}

void gather_block_dp(ComplexDp* block, const ComplexDp* data, const std::int32_t* table, int i,
                     int nb, double s) {
  for (int j = 0; j < block_points; ++j) {
    const int d = table[j];
    if (d >= j) {
      block[j] = scaled(data[i + nb * d], s);
      block[d] = scaled(data[i + nb * j], s);
    }
  }
}

void format_check_sp(const ComplexSp* x, int N, char* text, std::size_t size) {
  // Float throughout, the running sum included: the SP line carries float rounding.
  const int a = N / 16;
  const float peak = x[a].re * x[a].re + x[a].im * x[a].im;
  float max = 0.0f;
  float sum = 0.0f;
  for (int k = 1; k < N; ++k) {
    if (k == a) continue;
    const float q = x[k].re * x[k].re + x[k].im * x[k].im;
    if (q > max) max = q;
    sum += q;
  }
  const float mean = sum / static_cast<float>(N - 2);
  std::snprintf(text, size, " Checks SP %14e  %10e  %10e", static_cast<double>(peak),
                static_cast<double>(max), static_cast<double>(mean));
}

void format_check_dp(const ComplexDp* x, int N, char* text, std::size_t size) {
  const int a = N / 16;
  const double peak = x[a].re * x[a].re + x[a].im * x[a].im;
  double max = 0.0;
  double sum = 0.0;
  for (int k = 1; k < N; ++k) {
    if (k == a) continue;
    const double q = x[k].re * x[k].re + x[k].im * x[k].im;
    if (q > max) max = q;
    sum += q;
  }
  const double mean = sum / static_cast<double>(N - 2);
  std::snprintf(text, size, " Checks DP %14e  %10e  %10e", peak, max, mean);
}

ComplexSp* result_sp(int N) {
  return N <= block_points ? fft_arrays.data_sp : fft_arrays.work_sp;
}

ComplexDp* result_dp(int N) {
  return N <= block_points ? fft_arrays.data_dp : fft_arrays.work_dp;
}

void check_sp(int N) {
  format_check_sp(result_sp(N), N, fft_arrays.check_text_sp, sizeof fft_arrays.check_text_sp);
}

void check_dp(int N) {
  format_check_dp(result_dp(N), N, fft_arrays.check_text_dp, sizeof fft_arrays.check_text_dp);
}

}  // namespace spectra
