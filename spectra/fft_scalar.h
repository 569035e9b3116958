// The portable stage loops: the radix-2 butterfly and its three stage shapes
// (h = 1, h = 2, h >= 4), in plain C++ for float and double, with the non-temporal prefetch.
// Used by the portable build for every stage, by the SSE/SSE2 build for its single-precision
// h = 1 stage, and (the butterfly and prefetch only) by the version 1 transform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spectra/fft_arrays.h"

namespace spectra::scalar {

// Radix-2 decimation-in-time butterfly. The product is formed even for w = 1: the results
// of every build must come from the same operations, and -ffp-contract=off keeps the
// multiplies and adds apart (no fused multiply-add).
//
// Both operands are read into locals before either is written: through the references the
// compiler must otherwise assume that a store to v may change u and reload it, and at spans of
// 4 KB and more that reload meets the store in the low address bits and waits for it.
template <typename T>
inline void butterfly(Complex<T>& u, Complex<T>& v, const Complex<T> w) {
  const Complex<T> a = u;
  const Complex<T> b = v;
  const T p_re = b.re * w.re - b.im * w.im;
  const T p_im = b.re * w.im + b.im * w.re;
  v = {a.re - p_re, a.im - p_im};
  u = {a.re + p_re, a.im + p_im};
}

// PREFETCHNTA of element index of x (locality 0 is the non-temporal hint). The address may
// lie past the end of the array: a prefetch never faults, and the address is formed as an
// integer so that no out-of-range pointer is made.
template <typename T>
inline void prefetch_nta(const Complex<T>* x, std::ptrdiff_t index) {
  const std::uintptr_t address =
      reinterpret_cast<std::uintptr_t>(x) + static_cast<std::uintptr_t>(index) * sizeof(Complex<T>);
  __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 0);
}

// Every stage prefetches the two operands of the first butterfly of a group six spans ahead.
constexpr int prefetch_spans = 6;

// The two operands prefetched for a group of the h = 1 and h = 2 shapes lie in the group's
// 2 or 4 elements, at most one cache line. When the array starts on a boundary of the group's
// bytes no group straddles a line, and one PREFETCHNTA fetches the line of both operands; the
// second would only occupy a load slot. Otherwise each operand is prefetched on its own.
constexpr std::size_t cache_line_bytes = 64;

template <typename T, int group>
inline bool group_within_line(const Complex<T>* x) {
  static_assert(group * sizeof(Complex<T>) <= cache_line_bytes);
  return reinterpret_cast<std::uintptr_t>(x) % (group * sizeof(Complex<T>)) == 0;
}

// h = 1: one twiddle, one butterfly per group of two.
template <typename T, bool one_line>
inline void stage_h1_groups(Complex<T>* x, int A, const Complex<T> w0) {
  constexpr int ahead = prefetch_spans * 2;
  for (int g = 0; g < A; g += 2) {
    prefetch_nta(x, g + ahead);
    if (!one_line) prefetch_nta(x, g + 1 + ahead);
    butterfly(x[g], x[g + 1], w0);
  }
}

template <typename T>
inline void stage_h1(Complex<T>* x, int A, const Complex<T>* table) {
  if (group_within_line<T, 2>(x)) {
    stage_h1_groups<T, true>(x, A, table[0]);
  } else {
    stage_h1_groups<T, false>(x, A, table[0]);
  }
}

// h = 2: twiddles table[0] and table[t], two butterflies per group of four.
template <typename T, bool one_line>
inline void stage_h2_groups(Complex<T>* x, int A, const Complex<T> w0, const Complex<T> w1) {
  constexpr int ahead = prefetch_spans * 4;
  for (int g = 0; g < A; g += 4) {
    prefetch_nta(x, g + ahead);
    if (!one_line) prefetch_nta(x, g + 2 + ahead);
    butterfly(x[g], x[g + 2], w0);
    butterfly(x[g + 1], x[g + 3], w1);
  }
}

template <typename T>
inline void stage_h2(Complex<T>* x, int A, const Complex<T>* table, int t) {
  if (group_within_line<T, 4>(x)) {
    stage_h2_groups<T, true>(x, A, table[0], table[t]);
  } else {
    stage_h2_groups<T, false>(x, A, table[0], table[t]);
  }
}

// h >= 4: sets of four twiddles outside, groups inside; each set is loaded once per stage
// and applied to every group before the next set is loaded.
//
// The single-precision copy holds the eight operands of a group in locals and loads those of
// the next group before it stores its own results. Every group of a set lies a power of two
// further on, so a load of the next group matches a store of this one in its low address
// bits; issued before that store it need not wait for it. The operands in locals also let
// the compiler pair the float arithmetic of two butterflies in one SSE register (the same IEEE
// operations per element). Measured on Zen 3, this form halves the cost of an in-cache stage
// in single precision. In double precision the sixteen operands do not fit the registers; the
// double copy reads the operands of two butterflies before it writes either, so that the loads
// of the second pair do not wait behind the stores of the first (at spans of 4 KB and more they
// match in the low address bits), which measured 4 to 8 % faster than one butterfly at a time.
template <typename T>
inline void butterfly_pair(Complex<T>* up, Complex<T>* lo, const Complex<T> w0,
                           const Complex<T> w1) {
  Complex<T> u0 = up[0], u1 = up[1];
  Complex<T> v0 = lo[0], v1 = lo[1];
  butterfly(u0, v0, w0);
  butterfly(u1, v1, w1);
  lo[0] = v0, lo[1] = v1;
  up[0] = u0, up[1] = u1;
}

template <typename T>
inline void stage_h4_pairs(Complex<T>* x, int A, int h, const Complex<T>* table, int t) {
  const int s = 2 * h;
  const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(prefetch_spans) * s;
  for (int k = 0; k < h; k += 4) {
    const Complex<T> w0 = table[k * t];
    const Complex<T> w1 = table[(k + 1) * t];
    const Complex<T> w2 = table[(k + 2) * t];
    const Complex<T> w3 = table[(k + 3) * t];
    for (int g = k; g < A; g += s) {
      Complex<T>* const up = x + g;
      Complex<T>* const lo = up + h;
      prefetch_nta(up, ahead);
      prefetch_nta(lo, ahead);
      butterfly_pair(up, lo, w0, w1);
      butterfly_pair(up + 2, lo + 2, w2, w3);
    }
  }
}

// Kept out of line: inlined into the paths (as -O3 does) its loop is scheduled worse and the
// single-precision transforms measured up to a third slower.
template <typename T>
[[gnu::noinline]] inline void stage_h4_ahead(Complex<T>* x, int A, int h, const Complex<T>* table, int t) {
  const int s = 2 * h;
  const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(prefetch_spans) * s;
  for (int k = 0; k < h; k += 4) {
    const Complex<T> w0 = table[k * t];
    const Complex<T> w1 = table[(k + 1) * t];
    const Complex<T> w2 = table[(k + 2) * t];
    const Complex<T> w3 = table[(k + 3) * t];
    Complex<T> u0 = x[k], u1 = x[k + 1], u2 = x[k + 2], u3 = x[k + 3];
    Complex<T> v0 = x[k + h], v1 = x[k + h + 1], v2 = x[k + h + 2], v3 = x[k + h + 3];
    for (int g = k;; g += s) {
      Complex<T>* const up = x + g;
      Complex<T>* const lo = up + h;
      prefetch_nta(up, ahead);
      prefetch_nta(lo, ahead);
      butterfly(u0, v0, w0);
      butterfly(u1, v1, w1);
      butterfly(u2, v2, w2);
      butterfly(u3, v3, w3);
      const bool last = g + s >= A;
      Complex<T> nu0, nu1, nu2, nu3, nv0, nv1, nv2, nv3;
      if (!last) {
        const Complex<T>* const next = up + s;
        nu0 = next[0], nu1 = next[1], nu2 = next[2], nu3 = next[3];
        nv0 = next[h], nv1 = next[h + 1], nv2 = next[h + 2], nv3 = next[h + 3];
      }
      lo[0] = v0, lo[1] = v1, lo[2] = v2, lo[3] = v3;
      up[0] = u0, up[1] = u1, up[2] = u2, up[3] = u3;
      if (last) break;
      u0 = nu0, u1 = nu1, u2 = nu2, u3 = nu3;
      v0 = nv0, v1 = nv1, v2 = nv2, v3 = nv3;
    }
  }
}

template <typename T>
inline void stage_h4(Complex<T>* x, int A, int h, const Complex<T>* table, int t) {
  if constexpr (sizeof(T) == sizeof(float)) {
    stage_h4_ahead(x, A, h, table, t);
  } else {
    stage_h4_pairs(x, A, h, table, t);
  }
}

// One stage of half-span h over A elements with a table of T points (stride t = T / 2h).
template <typename T>
inline void stage(Complex<T>* x, int A, int h, const Complex<T>* table, int t) {
  if (h == 1) {
    stage_h1(x, A, table);
  } else if (h == 2) {
    stage_h2(x, A, table, t);
  } else {
    stage_h4(x, A, h, table, t);
  }
}

}  // namespace spectra::scalar
