// The four memory reading kernels: packed SSE2 (double) and SSE (single) loops over two
// 16-byte aligned arrays, 64 bytes of each array per turn. n is the element count of the
// kernel's own precision, a positive multiple of 8 (double) or 16 (single); the body runs
// at least once.
#pragma once

#include <cstdint>

// sum[0..1] += x[m] * y[m], the four products of a turn chained into one accumulator.
void dot_sse2(const double* x, const double* y, int64_t n, double* sum);
// sum[0..3] += x[m] * y[m] in single precision.
void dot_sse(const float* x, const float* y, int64_t n, float* sum);
// x[m] = x[m] + y[m].
void add_sse2(double* x, const double* y, int64_t n);
void add_sse(float* x, const float* y, int64_t n);
