// Start-up in the described order (window, command line, probe, clock speed, start folder,
// tables, random fractions, axis strip, calibration), the main loop's idle step, the batch
// run and its end, and the graph of a logged entry saved without a window.
#include "spinplot/shell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/graph_bitmap.h"
#include "common/headline.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/repeat.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/sysquery.h"
#include "platform/ui.h"
#include "spinplot/calibrate.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/reload.h"
#include "spinplot/result_log.h"
#include "spinplot/resources.h"
#include "spinplot/screen.h"
#include "spinplot/summary.h"
#include "spinplot/variables.h"

char command_text[command_text_size] = "";
bool command_error = false;
bool command_files_given = false, command_file_mb_given = false;

namespace {

constexpr int max_command_tokens = 20;
constexpr int window_width = 640, window_height = 480;

enum OptionIndex { option_graph, option_entry, option_kind, option_save, option_count };
ShellOption options[option_count] = {
    {"graph", true, false, ""},
    {"entry", true, false, ""},
    {"kind", true, false, ""},
    {"save", true, false, ""},
};

struct KindName {
  const char* name;
  int kind;
  const char* missing;  // what is said when the entry has none of it
};
constexpr KindName kind_names[] = {
    {"normal", graph_normal, nullptr},
    {"dma", graph_dma, "No DMA Results"},
    {"random", graph_random, "No Random Results"},
};

bool create_main_window() {
  const WindowSpec spec = {main_title, 0, 0, window_width, window_height, main_menu,
                           main_menu_rows, false, main_window_proc};
  main_window = ui_create_window(spec);
  return main_window != nullptr;
}

// The clock speed shown on the CPU line: the fastest of ten measurements.
void add_clock_speed() {
  int fastest = 0;
  for (int i = 0; i < 10; ++i) {
    measure_cpu_mhz();
    if (timer_seconds <= 0) continue;
    const int mhz = int(std::trunc(double(system_info.tsc_cycles) / 1000000.0 / timer_seconds + 0.5));
    if (mhz > fastest) fastest = mhz;
  }
  char* line = system_details[cpu_id_line];
  size_t used = strlen(line);
  snprintf(line + used, detail_line_size - used, " %d MHz", fastest);
  used = strlen(line);
  if (processor_count > 1) snprintf(line + used, detail_line_size - used, " %d CPUs", processor_count);
}

void prepare() {
  probe_system();
  ProcessorInfo processors;
  sys_processor_info(&processors);
  processor_count = processors.count > 0 ? int(processors.count) : 1;
  query_disk_space();
  add_clock_speed();
  if (current_folder(start_folder, sizeof start_folder) == 0) snprintf(start_folder, sizeof start_folder, ".");
  make_disk_label();
  clear_result_tables();
  results.has_dma_results = results.has_random_results = false;
  make_random_fractions();
  make_axis_strip();
  // Test seam: whole runs in tests calibrate on a few groups of writes and measure the DMA
  // and random reads briefly.
  if (getenv("SPINPLOT_TEST_SHORT_RUN")) {
    shorten_calibration();
    measure_seconds = 0.05;
  }
}

// --graph=LOG [--entry=N] [--kind=...] --save=FILE.bmp: nothing measured, no test file.
int save_logged_graph() {
  const ShellOption& graph = options[option_graph];
  const ShellOption& save = options[option_save];
  if (!graph.given || !save.given) {
    fprintf(stderr, "--graph and --save go together\n%s", usage_text);
    return exit_usage;
  }
  int entry = 1;
  if (options[option_entry].given && !option_int(options[option_entry], 1, 1000000000, &entry))
    return exit_status;
  const KindName* kind = &kind_names[0];
  if (options[option_kind].given) {
    kind = nullptr;
    for (const KindName& row : kind_names)
      if (strcmp(options[option_kind].value, row.name) == 0) kind = &row;
    if (!kind) {
      option_refused("kind", options[option_kind].value, "normal, dma or random");
      return exit_status;
    }
  }
  auto_mode = 1;  // nothing waits for a person: every message goes to standard error
  reset_run_variables();
  if (!create_main_window()) return exit_program_error;
  make_axis_strip();
  if (!load_entry_number(graph.value, entry)) return exit_program_error;
  if (kind->missing && !(kind->kind == graph_dma ? results.has_dma_results : results.has_random_results)) {
    report_error(kind->missing, "Warning");
    return exit_program_error;
  }
  graph_kind = kind->kind;
  graph_enabled = true;
  redraw_graph(block_size_count, block_size_count);
  const BitmapSave how = {save.value, "Cannot open bmp file", false, true};
  const bool saved =
      save_graph_image(main_window, ui_client_width(main_window), ui_client_height(main_window), how);
  free_axis_strip();
  return saved ? 0 : exit_program_error;
}

}  // namespace

void read_command_line(const char* command_line) {
  Token tokens[max_command_tokens];
  const int count = split_tokens(command_line, tokens, max_command_tokens);
  command_text[0] = 0;
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    const int n = snprintf(command_text + used, sizeof command_text - used, "%s ", tokens[i]);
    if (n > 0) used += size_t(n) < sizeof command_text - used ? size_t(n) : 0;
  }
  command_error = command_files_given = command_file_mb_given = false;
  warn_words_beyond(command_line, max_command_tokens);
  for (int i = 0; i < count; ++i) {
    int value = 0;
    const char first = tokens[i][0];
    const bool value_token = i > 0 && (tokens[i - 1][0] == 'F' || tokens[i - 1][0] == 'M');
    if (first != 'A' && first != 'F' && first != 'M' && !value_token)
      word_warning("%s means nothing to spinplot; ignored", tokens[i]);
    // A value out of range or missing is the Command Error, said at the calibration's end.
    switch (first) {
      case 'A':
        auto_mode = 1;
        break;
      case 'F':
        if (word_number(tokens, count, i, &value, nullptr) && value >= 1 && value <= max_files) {
          run_variables.files = value;
          command_files_given = true;
          auto_mode = 1;
        } else {
          command_error = true;
        }
        break;
      case 'M':
        if (word_number(tokens, count, i, &value, nullptr) && value >= 1 && value <= max_file_mb) {
          run_variables.file_mb = uint32_t(value);
          command_file_mb_given = true;
          auto_mode = 1;
        } else {
          command_error = true;
        }
        break;
    }
  }
  if (command_error) auto_mode = 0;
}

void shutdown_program() {
  quit_flag = 1;
  free_data_buffer();
  run_in_progress = false;
  if (test_files_exist) delete_test_files();
  shell_end_run();
}

void idle_step() {
  if (run_state <= state_idle) {
    ui_wait_event();
    return;
  }
  run_idle_step();
  // A batch run ends the program once it is over, logged or not, unless another run of its
  // --repeat group follows a logged one (the calibration is not done again).
  if (!auto_mode || run_state != state_idle) return;
  if (run_outcome == outcome_logged && repeat_after_run(spinplot_summary))
    request_run(false);
  else
    quit_flag = 1;
}

int spinplot_main(int argc, char** argv) {
  static char command_line[command_text_size];
  shell_set_identity("spinplot", version_text);
  headline_set_source({spinplot_summary, false, 1048576});
  shell_offer_repeat();
  if (!shell_start(argc, argv, command_line, sizeof command_line, usage_text, options, option_count))
    return exit_status;
  for (const ShellOption& option : options)
    if (option.given) return shell_repeat_allowed(false) ? save_logged_graph() : exit_status;

  reset_run_variables();
  if (!create_main_window()) return 0;
  read_command_line(command_line);
  // Without a display nobody would see the box that keeps the program open.
  if (command_error && !ui_has_display()) {
    char shown[command_text_size];
    printable_copy(shown, sizeof shown, command_text);
    fprintf(stderr, " Command Error %s\n%s", shown, usage_text);
    return exit_usage;
  }
  if (!shell_check_unattended()) return exit_status;
  prepare();
  ui_show_window(main_window);
  ui_update(main_window);
  ui_process_events();  // the first message, taken before the calibration draws

  const bool log_opened =
      calibrate_disk({command_text, command_error, command_files_given, command_file_mb_given});
  results.has_dma_results = results.has_random_results = false;
  reset_cache_record();  // the graph's cache line tells of a run's figures, not the calibration's
  graph_enabled = true;
  redraw_graph(block_size_count, block_size_count);
  // A stop during the calibration ends a batch run; a signal ends any program, also one that
  // came after the calibration's last look (while its closing box was up).
  if ((calibration_stopped && auto_mode) || keyboard_signal_seen()) quit_flag = 1;
  // A batch run whose log cannot be opened would measure for nothing: it ends before its first
  // test file, with the status of a log failure.
  if (auto_mode && !log_opened) quit_flag = 1;
  if (auto_mode && !quit_flag) request_run(false);

  shell_message_loop(idle_step);
  shutdown_program();
  free_axis_strip();
  if (auto_mode && log_appended) {
    char path[sizeof start_folder + 64];
    log_path(path, sizeof path);
    shell_report_log(path, spinplot_summary);
  } else {
    shell_report_nothing_logged();
  }
  return exit_status;
}
