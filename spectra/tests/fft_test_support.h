// Helpers of the FFT kernel tests: memory bound the way the program's start-up binds it,
// a reproducible random input, and comparisons of result arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "spectra/fft_arrays.h"

namespace spectra::test {

// Reserves the five blocks the program reserves, for nmax points (at fft_block_alignment) and binds them;
// unbinds and frees them on destruction. Tests use the smallest nmax they need.
class BoundArrays {
 public:
  explicit BoundArrays(int nmax);
  ~BoundArrays();
  BoundArrays(const BoundArrays&) = delete;
  BoundArrays& operator=(const BoundArrays&) = delete;
  bool ok() const { return ok_; }

 private:
  void* sp_ = nullptr;
  void* dp_ = nullptr;
  void* swap_ = nullptr;
  void* vectors_ = nullptr;
  void* registers_ = nullptr;
  bool ok_ = false;
};

// Values in [-1, 1) from a fixed linear congruential sequence.
void fill_random_sp(ComplexSp* x, int n, std::uint32_t seed);
void fill_random_dp(ComplexDp* x, int n, std::uint32_t seed);

// Largest |a[k] - b[k]| over real and imaginary parts, and the root mean square of |a[k]|.
double max_difference(const ComplexSp* a, const ComplexSp* b, int n);
double max_difference(const ComplexDp* a, const ComplexDp* b, int n);
double rms(const ComplexSp* a, int n);
double rms(const ComplexDp* a, int n);

// The three numbers of a check line; false if the line does not have the check format.
bool parse_check(const char* text, const char* precision, double* peak, double* max,
                 double* mean);

}  // namespace spectra::test
