// Portable build: the shared paths of fft_paths.h with the scalar stage loops of fft_scalar.h.
#include "spectra/fft_portable.h"

#include "spectra/fft_paths.h"
#include "spectra/fft_scalar.h"

namespace spectra::portable {

namespace {

// The stage loops as a function object, so the paths inline them.
struct ScalarStage {
  template <typename T>
  void operator()(Complex<T>* x, int A, int h, const Complex<T>* table, int t) const {
    scalar::stage(x, A, h, table, t);
  }
};

}  // namespace

void stage_sp(ComplexSp* x, int A, int h, const ComplexSp* table, int t) {
  scalar::stage(x, A, h, table, t);
}

void stage_dp(ComplexDp* x, int A, int h, const ComplexDp* table, int t) {
  scalar::stage(x, A, h, table, t);
}

void fft_sp(int L, int N) { paths::transform<float>(L, N, ScalarStage{}); }
void fft_dp(int L, int N) { paths::transform<double>(L, N, ScalarStage{}); }

void small_path_sp(int N) { paths::small_path<float>(N, ScalarStage{}); }
void small_path_dp(int N) { paths::small_path<double>(N, ScalarStage{}); }
void large_path_sp(int L, int N) { paths::large_path<float>(L, N, ScalarStage{}); }
void large_path_dp(int L, int N) { paths::large_path<double>(L, N, ScalarStage{}); }

}  // namespace spectra::portable
