// The end-of-run verdict from the run's own count of distinct wrong words.
#include "wordgrind/summary.h"

#include "common/summary.h"
#include "wordgrind/driver.h"
#include "wordgrind/run_log.h"

void wordgrind_summary() { summary_verdict(run_errors_so_far(), log_file_name); }
