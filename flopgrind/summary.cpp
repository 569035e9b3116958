// The end-of-run verdict from the run's own count of distinct wrong values.
#include "flopgrind/summary.h"

#include "common/summary.h"
#include "flopgrind/checks.h"
#include "flopgrind/records.h"

void flopgrind_summary() { summary_verdict(distinct_wrong_values(), log_file_name); }
