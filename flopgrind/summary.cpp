// The end-of-run verdict: the distinct wrong values its record counted, and the first of them.
#include "flopgrind/summary.h"

#include "common/burn_samples.h"
#include "common/summary.h"
#include "flopgrind/records.h"

void flopgrind_summary() {
  summary_verdict(log_file_name);
  samples_summary_lines();
}
