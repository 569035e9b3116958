// A plain textbook radix-2 FFT, the yardstick of the FFT kernel benchmark: iterative
// Cooley-Tukey decimation in time, written the way most textbooks write it. Not used by any
// program.
#pragma once

#include "spectra/fft_arrays.h"

namespace bench {

// In place on x (n = 2^L points) with the twiddle table tw[k] = e^(-2 pi i k / n), k < n/2;
// scaled by 1/n like the benchmark's own transforms, so that the results compare.
void radix2_fft_sp(spectra::ComplexSp* x, const spectra::ComplexSp* tw, int n);
void radix2_fft_dp(spectra::ComplexDp* x, const spectra::ComplexDp* tw, int n);

}  // namespace bench
