// Helpers of the FFT kernel tests.
#include "spectra/tests/fft_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spectra::test {

namespace {

// Supplies the FFT kernel tests with aligned memory blocks, repeatable input and measures of
// error. BoundArrays binds its blocks as shared state that the kernels use, so it has to outlive
// the calls made on them. The fill functions then write the input, and the comparison functions
// reduce two results, or one, to a single double.
void* alloc_aligned(std::size_t bytes) {
  // aligned_alloc wants a size that is a multiple of the alignment; all of ours are.
  return std::aligned_alloc(fft_block_alignment, bytes);
}

struct Lcg {
  std::uint32_t x;
  double next() {
    x = x * 1664525u + 1013904223u;
    // The shift leaves 0 to 16777215, so the result runs from -1 to just below 1 in steps of
    // 2^-23. A float holds each of these exactly, so one seed gives the same numbers in both
    // precisions.
    return static_cast<double>(x >> 8) / 8388608.0 - 1.0;  // 24 bits to [-1, 1)
  }
};

template <typename T>
double max_difference_of(const Complex<T>* a, const Complex<T>* b, int n) {
  double worst = 0.0;
  for (int k = 0; k < n; ++k) {
    worst = std::fmax(worst, std::fabs(static_cast<double>(a[k].re) - b[k].re));
    worst = std::fmax(worst, std::fabs(static_cast<double>(a[k].im) - b[k].im));
  }
  return worst;
}

template <typename T>
double rms_of(const Complex<T>* a, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    sum += static_cast<double>(a[k].re) * a[k].re + static_cast<double>(a[k].im) * a[k].im;
  }
  // Needs n above zero, as an empty array would divide 0 by 0. A single point 3 + 4i gives the
  // root of 25, which is 5.
  return std::sqrt(sum / n);
}

}  // namespace

BoundArrays::BoundArrays(int nmax) {
  sp_ = alloc_aligned(fft_block_bytes(nmax));
  dp_ = alloc_aligned(fft_block_bytes(nmax));
  swap_ = alloc_aligned(scratch_bytes);
  vectors_ = alloc_aligned(scratch_bytes);
  registers_ = alloc_aligned(register_scratch_bytes);
  ok_ = bind_fft_arrays(sp_, dp_, nmax, swap_, vectors_, registers_);
}

BoundArrays::~BoundArrays() {
  // Unbinding comes first, so the shared arrays are not left bound to freed memory.
  unbind_fft_arrays();
  std::free(sp_);
  std::free(dp_);
  std::free(swap_);
  std::free(vectors_);
  std::free(registers_);
}

void fill_random_sp(ComplexSp* x, int n, std::uint32_t seed) {
  Lcg g{seed};
  for (int i = 0; i < n; ++i) {
    const float re = static_cast<float>(g.next());
    const float im = static_cast<float>(g.next());
    x[i] = {re, im};
  }
}

void fill_random_dp(ComplexDp* x, int n, std::uint32_t seed) {
  Lcg g{seed};
  for (int i = 0; i < n; ++i) {
    const double re = g.next();
    const double im = g.next();
    x[i] = {re, im};
  }
}

double max_difference(const ComplexSp* a, const ComplexSp* b, int n) {
  return max_difference_of(a, b, n);
}
double max_difference(const ComplexDp* a, const ComplexDp* b, int n) {
  return max_difference_of(a, b, n);
}
double rms(const ComplexSp* a, int n) { return rms_of(a, n); }
double rms(const ComplexDp* a, int n) { return rms_of(a, n); }

bool parse_check(const char* text, const char* precision, double* peak, double* max,
                 double* mean) {
  char word[8] = {};
  char prec[8] = {};
  // The width 7 leaves room for the terminating zero in the 8-byte buffers. The outputs may
  // already be written when the result is false.
  if (std::sscanf(text, " %7s %7s %lf %lf %lf", word, prec, peak, max, mean) != 5) return false;
  return std::strcmp(word, "Checks") == 0 && std::strcmp(prec, precision) == 0;
}

}  // namespace spectra::test
