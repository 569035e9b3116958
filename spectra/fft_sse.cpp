// SSE/SSE2 stage kernels and the transforms of the spectra-sse build.
//
// Every lower operand is multiplied by its twiddles in vector form:
// A = v x (w.im, -w.im); swap the halves of each complex pair of A; B = v x (w.re, w.re);
// product = A + B. Element by element this is re x w.re + (im x -w.im) and
// re x w.im + im x w.re: the same IEEE operations as the scalar butterfly (x - y is x + -y,
// and negating one factor negates the product exactly), so the results match the portable
// build bit for bit. No fused multiply-add: the build is x86-64 baseline, -ffp-contract=off.
#include "spectra/fft_sse.h"

#if !defined(__SSE2__)
#error "spectra-sse kernels need SSE2 (the x86-64 baseline)"
#endif

#include <emmintrin.h>
#include <xmmintrin.h>

#include "spectra/fft_paths.h"
#include "spectra/fft_scalar.h"

namespace spectra::sse {

namespace {

// Two complex floats times their twiddle vectors.
inline __m128 product_sp(__m128 v, __m128 w_im, __m128 w_re) {
  __m128 a = _mm_mul_ps(v, w_im);
  a = _mm_shuffle_ps(a, a, 0xB1);  // swap re and im of each pair
  const __m128 b = _mm_mul_ps(v, w_re);
  return _mm_add_ps(a, b);
}

// One complex double times its twiddle vectors.
inline __m128d product_dp(__m128d v, __m128d w_im, __m128d w_re) {
  __m128d a = _mm_mul_pd(v, w_im);
  a = _mm_shuffle_pd(a, a, 1);
  const __m128d b = _mm_mul_pd(v, w_re);
  return _mm_add_pd(a, b);
}

// The twiddle vectors are built in registers from the table entries and then stored to
// twiddle_vectors_sp / _dp, so the kernels never load a vector that was written as separate
// scalars (that load would wait for a failed store-to-load forwarding on every set).
// -w.im is formed as -0.0 - w.im.

// (a.im, -a.im, b.im, -b.im) and (a.re, a.re, b.re, b.re) for two twiddles.
inline void twiddle_vectors_sp(const ComplexSp* a, const ComplexSp* b, __m128* w_im,
                               __m128* w_re) {
  __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a));
  v = _mm_loadh_pi(v, reinterpret_cast<const __m64*>(b));        // a.re a.im b.re b.im
  const __m128 im = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));  // a.im b.im a.im b.im
  const __m128 minus_im = _mm_sub_ps(_mm_set1_ps(-0.0f), im);
  *w_im = _mm_unpacklo_ps(im, minus_im);
  *w_re = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0));
}

// (w.im, -w.im) and (w.re, w.re) for one twiddle (16-byte aligned in the table).
inline void twiddle_vectors_dp(const ComplexDp* w, __m128d* w_im, __m128d* w_re) {
  const __m128d v = _mm_load_pd(&w->re);
  const __m128d im = _mm_unpackhi_pd(v, v);
  *w_im = _mm_unpacklo_pd(im, _mm_sub_pd(_mm_set1_pd(-0.0), im));
  *w_re = _mm_unpacklo_pd(v, v);
}

// SP h = 2: one vector butterfly per group of four: (x[g], x[g+1]) against (x[g+2], x[g+3]).
void sp_h2(ComplexSp* x, int A, const ComplexSp* table, int t) {
  float* const tv = fft_arrays.twiddle_vectors_sp;
  __m128 w_im, w_re;
  twiddle_vectors_sp(&table[0], &table[t], &w_im, &w_re);
  _mm_store_ps(tv, w_im);
  _mm_store_ps(tv + 4, w_re);
  float* const f = reinterpret_cast<float*>(x);
  for (int g = 0; g < A; g += 4) {
    float* const up = f + 2 * g;
    const __m128 u = _mm_load_ps(up);
    const __m128 p = product_sp(_mm_load_ps(up + 4), w_im, w_re);
    _mm_store_ps(up + 4, _mm_sub_ps(u, p));
    _mm_store_ps(up, _mm_add_ps(u, p));
  }
}

// SP h >= 4: per set of four twiddles, two vector butterflies per group; products first,
// then the subtractions into the lower elements, then the additions into the upper ones.
void sp_h4(ComplexSp* x, int A, int h, const ComplexSp* table, int t) {
  float* const tv = fft_arrays.twiddle_vectors_sp;
  float* const f = reinterpret_cast<float*>(x);
  const int s = 2 * h;
  for (int k = 0; k < h; k += 4) {
    // Held in registers for the whole group loop, loaded once per set.
    __m128 w_im01, w_re01, w_im23, w_re23;
    twiddle_vectors_sp(&table[k * t], &table[(k + 1) * t], &w_im01, &w_re01);
    twiddle_vectors_sp(&table[(k + 2) * t], &table[(k + 3) * t], &w_im23, &w_re23);
    _mm_store_ps(tv, w_im01);
    _mm_store_ps(tv + 4, w_im23);
    _mm_store_ps(tv + 8, w_re01);
    _mm_store_ps(tv + 12, w_re23);
    for (int g = k; g < A; g += s) {
      float* const up = f + 2 * g;
      float* const lo = up + 2 * h;
      const __m128 u0 = _mm_load_ps(up);
      const __m128 u1 = _mm_load_ps(up + 4);
      const __m128 p0 = product_sp(_mm_load_ps(lo), w_im01, w_re01);
      const __m128 p1 = product_sp(_mm_load_ps(lo + 4), w_im23, w_re23);
      _mm_store_ps(lo, _mm_sub_ps(u0, p0));
      _mm_store_ps(lo + 4, _mm_sub_ps(u1, p1));
      _mm_store_ps(up, _mm_add_ps(u0, p0));
      _mm_store_ps(up + 4, _mm_add_ps(u1, p1));
    }
  }
}

// DP h = 1: x[g] is the upper vector, x[g+1] the lower one.
void dp_h1(ComplexDp* x, int A, const ComplexDp* table) {
  double* const tv = fft_arrays.twiddle_vectors_dp;
  __m128d w_im, w_re;
  twiddle_vectors_dp(&table[0], &w_im, &w_re);
  _mm_store_pd(tv, w_im);
  _mm_store_pd(tv + 2, w_re);
  double* const d = reinterpret_cast<double*>(x);
  for (int g = 0; g < A; g += 2) {
    double* const up = d + 2 * g;
    const __m128d u = _mm_load_pd(up);
    const __m128d p = product_dp(_mm_load_pd(up + 2), w_im, w_re);
    _mm_store_pd(up + 2, _mm_sub_pd(u, p));
    _mm_store_pd(up, _mm_add_pd(u, p));
  }
}

// DP h = 2: butterflies (x[g], x[g+2]) with w0 and (x[g+1], x[g+3]) with w1.
void dp_h2(ComplexDp* x, int A, const ComplexDp* table, int t) {
  double* const tv = fft_arrays.twiddle_vectors_dp;
  __m128d w_im0, w_re0, w_im1, w_re1;
  twiddle_vectors_dp(&table[0], &w_im0, &w_re0);
  twiddle_vectors_dp(&table[t], &w_im1, &w_re1);
  _mm_store_pd(tv, w_im0);
  _mm_store_pd(tv + 2, w_im1);
  _mm_store_pd(tv + 4, w_re0);
  _mm_store_pd(tv + 6, w_re1);
  double* const d = reinterpret_cast<double*>(x);
  for (int g = 0; g < A; g += 4) {
    double* const up = d + 2 * g;
    const __m128d u0 = _mm_load_pd(up);
    const __m128d u1 = _mm_load_pd(up + 2);
    const __m128d p0 = product_dp(_mm_load_pd(up + 4), w_im0, w_re0);
    const __m128d p1 = product_dp(_mm_load_pd(up + 6), w_im1, w_re1);
    _mm_store_pd(up + 4, _mm_sub_pd(u0, p0));
    _mm_store_pd(up + 6, _mm_sub_pd(u1, p1));
    _mm_store_pd(up, _mm_add_pd(u0, p0));
    _mm_store_pd(up + 2, _mm_add_pd(u1, p1));
  }
}

// DP h >= 4: per set of four twiddles, four vector butterflies per group. Eight twiddle
// vectors and eight operands do not fit the sixteen registers, so the twiddle vectors are
// read from twiddle_vectors_dp as memory operands inside the loop.
void dp_h4(ComplexDp* x, int A, int h, const ComplexDp* table, int t) {
  double* const tv = fft_arrays.twiddle_vectors_dp;
  double* const d = reinterpret_cast<double*>(x);
  const int s = 2 * h;
  for (int k = 0; k < h; k += 4) {
    for (int m = 0; m < 4; ++m) {
      __m128d w_im, w_re;
      twiddle_vectors_dp(&table[(k + m) * t], &w_im, &w_re);
      _mm_store_pd(tv + 2 * m, w_im);
      _mm_store_pd(tv + 8 + 2 * m, w_re);
    }
    for (int g = k; g < A; g += s) {
      double* const up = d + 2 * g;
      double* const lo = up + 2 * h;
      const __m128d u0 = _mm_load_pd(up);
      const __m128d u1 = _mm_load_pd(up + 2);
      const __m128d u2 = _mm_load_pd(up + 4);
      const __m128d u3 = _mm_load_pd(up + 6);
      const __m128d p0 = product_dp(_mm_load_pd(lo), _mm_load_pd(tv), _mm_load_pd(tv + 8));
      const __m128d p1 = product_dp(_mm_load_pd(lo + 2), _mm_load_pd(tv + 2), _mm_load_pd(tv + 10));
      const __m128d p2 = product_dp(_mm_load_pd(lo + 4), _mm_load_pd(tv + 4), _mm_load_pd(tv + 12));
      const __m128d p3 = product_dp(_mm_load_pd(lo + 6), _mm_load_pd(tv + 6), _mm_load_pd(tv + 14));
      _mm_store_pd(lo, _mm_sub_pd(u0, p0));
      _mm_store_pd(lo + 2, _mm_sub_pd(u1, p1));
      _mm_store_pd(lo + 4, _mm_sub_pd(u2, p2));
      _mm_store_pd(lo + 6, _mm_sub_pd(u3, p3));
      _mm_store_pd(up, _mm_add_pd(u0, p0));
      _mm_store_pd(up + 2, _mm_add_pd(u1, p1));
      _mm_store_pd(up + 4, _mm_add_pd(u2, p2));
      _mm_store_pd(up + 6, _mm_add_pd(u3, p3));
    }
  }
}

struct SseStage {
  void operator()(ComplexSp* x, int A, int h, const ComplexSp* table, int t) const {
    if (h == 1) {
      scalar::stage_h1(x, A, table);  // scalar, with its prefetch, as in the portable build
    } else if (h == 2) {
      sp_h2(x, A, table, t);
    } else {
      sp_h4(x, A, h, table, t);
    }
  }
  void operator()(ComplexDp* x, int A, int h, const ComplexDp* table, int t) const {
    if (h == 1) {
      dp_h1(x, A, table);
    } else if (h == 2) {
      dp_h2(x, A, table, t);
    } else {
      dp_h4(x, A, h, table, t);
    }
  }
};

}  // namespace

void stage_sp(ComplexSp* x, int A, int h, const ComplexSp* table, int t) {
  SseStage{}(x, A, h, table, t);
}

void stage_dp(ComplexDp* x, int A, int h, const ComplexDp* table, int t) {
  SseStage{}(x, A, h, table, t);
}

void fft_sp(int L, int N) { paths::transform<float>(L, N, SseStage{}); }
void fft_dp(int L, int N) { paths::transform<double>(L, N, SseStage{}); }

void small_path_sp(int N) { paths::small_path<float>(N, SseStage{}); }
void small_path_dp(int N) { paths::small_path<double>(N, SseStage{}); }
void large_path_sp(int L, int N) { paths::large_path<float>(L, N, SseStage{}); }
void large_path_dp(int L, int N) { paths::large_path<double>(L, N, SseStage{}); }

}  // namespace spectra::sse
