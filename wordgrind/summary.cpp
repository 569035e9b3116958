// The end-of-run verdict: the distinct wrong words its record counted, and the first of them.
#include "wordgrind/summary.h"

#include "common/burn_samples.h"
#include "common/summary.h"
#include "wordgrind/driver.h"

void wordgrind_summary() {
  summary_verdict(log_file_name);
  samples_summary_lines();
}
