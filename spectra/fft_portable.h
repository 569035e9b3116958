// Transforms of the portable build `spectra`: every stage in plain C++.
// The arrays, tables, signal and checks are those of fft_arrays.h.
#pragma once

#include "spectra/fft_arrays.h"

namespace spectra::portable {

// Transforms the test signal of N = 2^L points: L <= 13 in place in data_*, otherwise from
// data_* into work_* (result_sp / result_dp name the array).
void fft_sp(int L, int N);
void fft_dp(int L, int N);

// The two paths on their own, for tests that compare them on one input: the small path
// needs a bitrev_table of N entries, the large path the 13-bit one (N >= 8192).
void small_path_sp(int N);
void small_path_dp(int N);
void large_path_sp(int L, int N);
void large_path_dp(int L, int N);

// One stage of half-span h over A elements, twiddle stride t (the three stage shapes).
void stage_sp(ComplexSp* x, int A, int h, const ComplexSp* table, int t);
void stage_dp(ComplexDp* x, int A, int h, const ComplexDp* table, int t);

}  // namespace spectra::portable
