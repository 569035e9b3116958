// The run driver: one timed pass per idle step, its figure stored at once, the graph redrawn,
// the stop test and the time warning between passes, and the phase and run bookkeeping.
#include "spectra/driver.h"

#include <cstdio>
#include <cstring>

#include "common/probe.h"
#include "common/repeat.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/sysquery.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/log_entry.h"
#include "spectra/state.h"
#include "spectra/summary.h"

namespace {

constexpr char running_title[] = " FFT Graph Benchmark  **** RUNNING ****";
constexpr char idle_title[] = " FFT Graph Benchmark  ";
const char* const precision_names[precision_count] = {"SP", "DP"};
int* const markers[precision_count] = {&sp_marker, &dp_marker};

// The warning before a size likely to take longer than the limit. A batch run has nobody to
// answer it: it says so and goes on.
bool continue_after_warning() {
  char text[160];
  snprintf(text, sizeof text,
           "Next tests likely to take >%d seconds\nContinue or Cancel next tests?", max_seconds);
  if (auto_mode) {
    ui_end_status_line();
    fprintf(stderr, "Test Time Too Long?: %s Continue\n", text);
    return true;
  }
  return ui_message_box(main_window, text, "Test Time Too Long?", icon_question,
                        buttons_ok_cancel) != answer_cancel;
}

void pass(int precision) {
  take_escape_baseline();  // a key pressed before this pass does not stop it
  running_flag = 1;
  if (size_offset == 0 && pass_index == 0) {
    if (precision == precision_sp) {
      clear_results();
    } else {
      for (int i = 0; i < size_count; ++i)
        for (int j = 0; j < passes_per_size; ++j) results_dp[i][j] = 0.0;
    }
  }
  current_size = first_size + size_offset;
  const int L = current_size + smallest_bits;
  const int N = 1 << L;
  char status[64];
  format_pass_status(status, sizeof status);
  ui_status_line(status);

  const KernelOps& k = this_build->kernels;
  k.fill_bitrev_table(L);
  k.make_twiddles[precision](N);
  int* marker = markers[precision];
  *marker = *marker == 1 ? 2 : 1;
  k.make_test_signal[precision](N);
  // The graph's drawing code leaves wide vector registers in use; SSE code timed right
  // after would pay for that state (2 to 3 times as long for the small sizes).
  sys_clear_vector_upper();
  start_timer2();
  k.fft[precision](L, N);
  end_timer2();
  results_of(precision)[current_size][pass_index] = timer2_seconds * 1000.0 / (N / 1024);

  redraw_graph();
  if (stop_requested()) {
    esc_flag = 1;
    return;
  }
  // The next size is twice as large: twice this pass's time predicts it.
  if (esc_flag == 0 && timer2_seconds * 2.0 > max_seconds && current_size != last_size &&
      pass_index >= passes_per_size - 1 && !continue_after_warning())
    size_offset = last_size + 1;
}

void end_run() {
  run_state = run_idle;
  // A stopped run writes no entry, and ends a --repeat group.
  const bool logged = !esc_flag && write_log_entry();
  esc_flag = 0;
  running_flag = 0;
  sp_marker = 0;
  dp_marker = 0;
  if (main_window) ui_set_title(main_window, idle_title);
  redraw_graph();
  shell_end_run();
  if (auto_mode && logged && repeat_after_run(spectra_summary)) start_run();
  else if (auto_mode) quit_flag = 1;
}

}  // namespace

void format_pass_status(char* text, int size) {
  snprintf(text, size_t(size), "%s %5d K  pass %d of %d", precision_names[run_state == 2],
           size_k[first_size + size_offset], pass_index + 1, passes_per_size);
}

void start_run() {
  compare_mode = 0;
  reloaded_flag = 0;
  make_time_stamp();
  snprintf(run_time_stamp, sizeof run_time_stamp, "%s", time_stamp);
  short_system_summary();
  total_ram_kb = (long long)(total_phys_bytes >> 10);
  if (main_window) ui_set_title(main_window, running_title);
  keep_sizes_within_memory();
  shell_begin_run();
  run_state = run_sp_phase;
  size_offset = 0;
  pass_index = 0;
  esc_flag = 0;
  sp_marker = 1;
  dp_marker = 0;
}

void sp_pass() { pass(precision_sp); }
void dp_pass() { pass(precision_dp); }

void run_step() {
  if (run_state != run_sp_phase && run_state != run_dp_phase) return;
  graph_scale = 0.0;  // the graph scales itself during a run, and after it until a scale is chosen
  // The Parameters dialog may change the sizes and passes between passes.
  keep_sizes_within_memory();
  if (pass_index >= passes_per_size) {
    pass_index = 0;
    ++size_offset;
  }
  if (first_size + size_offset <= last_size) {
    const int precision = run_state == run_sp_phase ? precision_sp : precision_dp;
    if (precision == precision_sp) snprintf(graph_version, sizeof graph_version, "%s",
                                            this_build->program_version);
    pass(precision);
    this_build->kernels.check[precision](1 << (current_size + smallest_bits));
    ++pass_index;
    if (esc_flag) {
      pass_index = 0;
      size_offset = last_size + 2;
    } else if (pass_index >= passes_per_size) {
      pass_index = 0;
      ++size_offset;
    }
  }
  if (size_offset <= last_size - first_size) return;
  if (run_state == run_sp_phase && !esc_flag) {
    // The double-precision phase runs every size again, also after a Cancel.
    run_state = run_dp_phase;
    sp_marker = 0;
    dp_marker = 0;
    size_offset = 0;
    return;
  }
  end_run();
}
