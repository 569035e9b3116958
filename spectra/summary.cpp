// The end-of-run summary: the fastest pass of each size, in milliseconds per K, as the log's
// pass times divided by the size.
#include "spectra/summary.h"

#include <cstdio>

#include "common/headline.h"
#include "common/summary.h"
#include "common/summary_cells.h"
#include "spectra/state.h"

namespace {

// Over a --repeat group the fastest, the lowest time, is the best.
constexpr CellFormat ms_per_k = {"%9.4f", nullptr, true, false};

// The fastest measured pass; 0 when none was.
double best_ms_per_k(const ResultTable& table, int size) {
  double best = 0;
  for (int j = 0; j < passes_per_size; ++j)
    if (table[size][j] > 0 && (best == 0 || table[size][j] < best)) best = table[size][j];
  return best;
}

}  // namespace

void spectra_summary() {
  summary_line("Fastest of %d passes by size, single and double precision:", passes_per_size);
  for (int i = first_size; i <= last_size; ++i) {
    const double sp = best_ms_per_k(results_sp, i), dp = best_ms_per_k(results_dp, i);
    if (sp == 0 && dp == 0) continue;
    // The headline names the fastest pass's time, as the log's pass times give it; the line
    // shows it per K.
    char sp_name[32], dp_name[32];
    snprintf(sp_name, sizeof sp_name, "sp_%dk_ms", size_k[i]);
    snprintf(dp_name, sizeof dp_name, "dp_%dk_ms", size_k[i]);
    summary_line("%5d K  SP %s ms/K  DP %s ms/K", size_k[i],
                 summary_cell(headline_measured(sp_name, size_k[i] * sp) / size_k[i], ms_per_k),
                 summary_cell(headline_measured(dp_name, size_k[i] * dp) / size_k[i], ms_per_k));
  }
}
