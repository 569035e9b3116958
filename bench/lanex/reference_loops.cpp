// Only the functions marked with a target attribute use AVX2 and FMA; the rest of the build
// stays at the x86-64 baseline, and the wide versions run only where CPUID reports them.
#include "bench/lanex/reference_loops.h"

#include <immintrin.h>

namespace {

// Eight separate sums let the multiply-adds overlap; with one sum, each would wait for the result
// before it. Both pointers must be 32-byte aligned, because the aligned load faults otherwise.
__attribute__((target("avx2,fma"))) double dot_double_avx2(const double* x, const double* y,
                                                            int64_t n) {
  __m256d a[8];
  for (auto& v : a) v = _mm256_setzero_pd();
  int64_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 8; k++)
      a[k] = _mm256_fmadd_pd(_mm256_load_pd(x + i + 4 * k), _mm256_load_pd(y + i + 4 * k), a[k]);
  // Whole vectors left over go into a[0] alone. With n = 38 the main loop takes 32 elements, this
  // loop takes 4, and the scalar loop takes the last 2.
  for (; i + 4 <= n; i += 4)
    a[0] = _mm256_fmadd_pd(_mm256_load_pd(x + i), _mm256_load_pd(y + i), a[0]);
  for (int k = 1; k < 8; k++) a[0] = _mm256_add_pd(a[0], a[k]);
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, a[0]);
  double s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; i++) s += x[i] * y[i];
  return s;
}

// Same scheme with eight floats to a vector, so a main turn covers 64 elements. Summing in 64
// lanes rounds differently from a plain left-to-right loop, so the last digits may differ.
__attribute__((target("avx2,fma"))) float dot_float_avx2(const float* x, const float* y,
                                                         int64_t n) {
  __m256 a[8];
  for (auto& v : a) v = _mm256_setzero_ps();
  int64_t i = 0;
  for (; i + 64 <= n; i += 64)
    for (int k = 0; k < 8; k++)
      a[k] = _mm256_fmadd_ps(_mm256_load_ps(x + i + 8 * k), _mm256_load_ps(y + i + 8 * k), a[k]);
  for (; i + 8 <= n; i += 8)
    a[0] = _mm256_fmadd_ps(_mm256_load_ps(x + i), _mm256_load_ps(y + i), a[0]);
  for (int k = 1; k < 8; k++) a[0] = _mm256_add_ps(a[0], a[k]);
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, a[0]);
  float s = 0;
  for (float v : lanes) s += v;
  for (; i < n; i++) s += x[i] * y[i];
  return s;
}

// Each element is independent, so no accumulators are needed; the four-vector inner loop only
// unrolls the work. The sums overwrite x, so repeated calls keep adding y to it.
__attribute__((target("avx2"))) void add_double_avx2(double* x, const double* y, int64_t n) {
  int64_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 4; k++)
      _mm256_store_pd(x + i + 4 * k, _mm256_add_pd(_mm256_load_pd(x + i + 4 * k),
                                                   _mm256_load_pd(y + i + 4 * k)));
  // Up to 15 elements remain here, added one at a time.
  for (; i < n; i++) x[i] += y[i];
}

__attribute__((target("avx2"))) void add_float_avx2(float* x, const float* y, int64_t n) {
  int64_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; k++)
      _mm256_store_ps(x + i + 8 * k, _mm256_add_ps(_mm256_load_ps(x + i + 8 * k),
                                                   _mm256_load_ps(y + i + 8 * k)));
  for (; i < n; i++) x[i] += y[i];
}

// Baseline versions with the same shape for processors without AVX2.
double dot_double_sse2(const double* x, const double* y, int64_t n) {
  __m128d a[8];
  for (auto& v : a) v = _mm_setzero_pd();
  int64_t i = 0;
  // There is no single-vector loop after this one: with n = 20, 16 elements go through the vectors
  // and 4 through the scalar tail.
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 8; k++)
      a[k] = _mm_add_pd(a[k], _mm_mul_pd(_mm_load_pd(x + i + 2 * k), _mm_load_pd(y + i + 2 * k)));
  for (int k = 1; k < 8; k++) a[0] = _mm_add_pd(a[0], a[k]);
  alignas(16) double lanes[2];
  _mm_store_pd(lanes, a[0]);
  double s = lanes[0] + lanes[1];
  for (; i < n; i++) s += x[i] * y[i];
  return s;
}

float dot_float_sse2(const float* x, const float* y, int64_t n) {
  __m128 a[8];
  for (auto& v : a) v = _mm_setzero_ps();
  int64_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 8; k++)
      a[k] = _mm_add_ps(a[k], _mm_mul_ps(_mm_load_ps(x + i + 4 * k), _mm_load_ps(y + i + 4 * k)));
  for (int k = 1; k < 8; k++) a[0] = _mm_add_ps(a[0], a[k]);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, a[0]);
  float s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; i++) s += x[i] * y[i];
  return s;
}

// Steps by whole vectors with no scalar tail, so n must be even and both arrays 16-byte aligned.
void add_double_sse2(double* x, const double* y, int64_t n) {
  for (int64_t i = 0; i < n; i += 2)
    _mm_store_pd(x + i, _mm_add_pd(_mm_load_pd(x + i), _mm_load_pd(y + i)));
}

// As above with four floats to a vector: n must be a multiple of 4.
void add_float_sse2(float* x, const float* y, int64_t n) {
  for (int64_t i = 0; i < n; i += 4)
    _mm_store_ps(x + i, _mm_add_ps(_mm_load_ps(x + i), _mm_load_ps(y + i)));
}

// The CPU is queried once and the answer kept for later calls. Both features are required even
// though the add loops use only AVX2, so a single answer selects all four kernels and the name
// printed for them.
bool use_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}

}  // namespace

const char* reference_isa() { return use_avx2() ? "AVX2+FMA" : "SSE2"; }

// The choice is made per call, outside the loops, so its cost is spread over n elements.
double reference_dot_double(const double* x, const double* y, int64_t n) {
  return use_avx2() ? dot_double_avx2(x, y, n) : dot_double_sse2(x, y, n);
}
float reference_dot_float(const float* x, const float* y, int64_t n) {
  return use_avx2() ? dot_float_avx2(x, y, n) : dot_float_sse2(x, y, n);
}
void reference_add_double(double* x, const double* y, int64_t n) {
  use_avx2() ? add_double_avx2(x, y, n) : add_double_sse2(x, y, n);
}
void reference_add_float(float* x, const float* y, int64_t n) {
  use_avx2() ? add_float_avx2(x, y, n) : add_float_sse2(x, y, n);
}
