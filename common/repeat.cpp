// The runs of a --repeat group: each one's summary kept, and the next one's index.
#include "common/repeat.h"

#include "common/json_record.h"
#include "common/shell.h"
#include "common/summary.h"

namespace {

int run_index = 0;

}  // namespace

bool repeat_after_run(void (*add_summary)()) {
  if (shell_repeat_count() <= 1) return false;
  summary_record(add_summary);
  if (shell_run_stopped() || quit_flag || exit_status != 0) return false;
  if (run_index + 1 >= shell_repeat_count()) return false;
  json_set_repeat_index(++run_index);
  return true;
}

int repeat_run_index() { return run_index; }
