// Reference loops written for speed, as the machine's ceiling for the lanex kernels: several
// independent accumulators and the widest vectors the processor has, picked at run time.
#pragma once

#include <cstdint>

// The vector width in use, for the report: "AVX2+FMA" or "SSE2".
const char* reference_isa();
// s = sum of x[m] * y[m] over n elements (n a multiple of 8 doubles / 16 floats).
double reference_dot_double(const double* x, const double* y, int64_t n);
float reference_dot_float(const float* x, const float* y, int64_t n);
// x[m] += y[m].
void reference_add_double(double* x, const double* y, int64_t n);
void reference_add_float(float* x, const float* y, int64_t n);
