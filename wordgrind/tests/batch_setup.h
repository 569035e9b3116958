// The settings every in-process batch run of the tests starts from: 16 KB, one second a test,
// no paging, no window, the log under `log_name`, and the Esc baseline taken now.
#pragma once

#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "wordgrind/driver.h"

inline void set_up_batch_run(const char* log_name) {
  snprintf(log_file_name, log_name_size, "%s", log_name);
  strcpy(batch_text, "AUTO KBYTES 16 SECONDS 1 ");
  test_kb = 16;
  test_seconds = 1;
  paging_mode = 0;
  position_given = 0;
  auto_mode = 1;
  quit_flag = 0;
  exit_status = 0;
  main_window = nullptr;
  take_escape_baseline();
}
