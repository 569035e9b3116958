// Textbook radix-2: the reordering with the reversed counter (each element swapped once and
// scaled once), then log2 n stages, each a loop over groups with the butterflies of a group
// in the inner loop and the twiddle of each butterfly read from a precomputed table.
#include "bench/fft/radix2.h"

namespace bench {

namespace {

template <typename T>
void radix2(spectra::Complex<T>* x, const spectra::Complex<T>* tw, int n) {
  const T s = static_cast<T>(1) / static_cast<T>(n);
  for (int i = 0, j = 0; i < n; ++i) {
    if (i < j) {
      const spectra::Complex<T> a = x[i];
      x[i] = {s * x[j].re, s * x[j].im};
      x[j] = {s * a.re, s * a.im};
    } else if (i == j) {
      x[i] = {s * x[i].re, s * x[i].im};
    }
    int bit = n >> 1;  // add one to the reversed counter j, from its top bit down
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len >> 1;
    const int step = n / len;
    for (int i = 0; i < n; i += len) {
      for (int j = 0; j < half; ++j) {
        const spectra::Complex<T> w = tw[j * step];
        spectra::Complex<T>& u = x[i + j];
        spectra::Complex<T>& v = x[i + j + half];
        const T p_re = v.re * w.re - v.im * w.im;
        const T p_im = v.re * w.im + v.im * w.re;
        v = {u.re - p_re, u.im - p_im};
        u = {u.re + p_re, u.im + p_im};
      }
    }
  }
}

}  // namespace

void radix2_fft_sp(spectra::ComplexSp* x, const spectra::ComplexSp* tw, int n) { radix2(x, tw, n); }
void radix2_fft_dp(spectra::ComplexDp* x, const spectra::ComplexDp* tw, int n) { radix2(x, tw, n); }

}  // namespace bench
