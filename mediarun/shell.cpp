// Start-up, commands and the idle step. Commands only change the selection, start a run or
// set the quit flag; the run itself moves on in the idle step, one state per pass.
#include "mediarun/shell.h"

#include <cstdio>
#include <cstring>

#include "common/headline.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/repeat.h"
#include "common/shell.h"
#include "mediarun/large_file.h"
#include "mediarun/panel.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"
#include "mediarun/speed_log.h"
#include "mediarun/summary.h"
#include "platform/canvas.h"
#include "platform/files.h"

namespace {

enum OptionIndex { option_path, option_mb, option_file, option_count };
ShellOption options[option_count] = {
    {"path", true, false, ""},
    {"mb", true, false, ""},
    {"file", true, false, ""},
};

int batch_run = 0;  // 0 none, else the panel button the options stand for

void start_batch_run() {
  if (batch_run == write_read_button)
    start_write_read();
  else
    start_read_only();
}

void show_about() {
  close_panel();
  ui_dialog_modal(main_window, about_template, about_proc);
  if (!auto_mode && run_state <= state_refresh) open_panel();
}

// A size of the list: 1, 2, 4 ... 1024.
bool read_size_option(const ShellOption& option) {
  int mb = 0;
  if (!option_int(option, 1, 1024, &mb)) return false;
  for (int i = 0; i < size_choice_count; ++i)
    if (size_choices[i] == mb) return choose_size(i + 1);
  option_refused(option.name, option.value, "one of 1, 2, 4, 8 ... 1024");
  return false;
}

}  // namespace

bool read_options() {
  const ShellOption& path = options[option_path];
  const ShellOption& mb = options[option_mb];
  const ShellOption& file = options[option_file];
  // Set first: a refusal below is said on standard error, as a batch run says its boxes.
  auto_mode = path.given || file.given;
  if (mb.given && !path.given) {
    option_refused(mb.name, mb.value, "only with --path");
    return false;
  }
  if (path.given && file.given) {
    option_refused(file.name, file.value, "not with --path");
    return false;
  }
  if (mb.given && !read_size_option(mb)) return false;
  if (path.given && !select_folder(path.value)) {
    option_refused(path.name, path.value, "not a folder that can be entered");
    return false;
  }
  // A file too small or not found is the run's failure, said as the panel would say it.
  if (file.given && !select_read_file(file.value)) {
    exit_status = exit_program_error;
    return false;
  }
  batch_run = path.given ? write_read_button : file.given ? read_button : 0;
  return true;
}

void main_window_proc(Window*, const WindowEvent& event) {
  if (event.kind == window_destroy) {
    quit_flag = 1;
    return;
  }
  if (event.kind != window_command) return;
  if (event.id == command_about) show_about();
  if (event.id == command_exit) quit_flag = 1;
}

void idle_step() {
  if (run_state == state_waiting) {
    ui_wait_event();
  } else if (run_state == state_refresh) {
    if (auto_mode) {
      run_state = state_waiting;
      // A batch run has ended; a stopped run logs nothing and ends a --repeat group.
      if (results_ready && repeat_after_run(mediarun_summary))
        start_batch_run();
      else
        quit_flag = 1;
    } else {
      refresh_step();
    }
  } else {
    run_step();
  }
}

int mediarun_main(int argc, char** argv) {
  static char command_line[1024];
  shell_set_identity("mediarun", version_text);
  headline_set_source({mediarun_summary, false, 1048576});
  shell_offer_repeat();
  if (!shell_start(argc, argv, command_line, sizeof command_line, usage_text, options,
                   option_count))
    return exit_status;
  if (command_line[0])
    word_warning("%s ignored: mediarun takes only options (--path, --file, --mb)", command_line);
  current_folder(program_dir, sizeof program_dir);
  reset_selection();
  reset_run(0, test_path, large_file_name, chosen_mb, chosen_small_kb());  // the plan shown
  if (!read_options()) return exit_status;
  if (!shell_check_unattended()) return exit_status;

  WindowSpec spec = {main_title, 0, 0, 640, 360, main_menu, main_menu_rows, true,
                     main_window_proc};
  main_window = ui_create_window(spec);
  if (!main_window) return 0;
  // A narrower face than the default, so the longest progress line fits the 640-pixel window.
  canvas_set_font(ui_client_canvas(main_window), "Liberation Sans", 16);
  ui_show_window(main_window);
  ui_update(main_window);
  if (!allocate_io_buffer()) {
    report_error("Cannot Allocate Memory", error_caption);
    return exit_program_error;
  }
  probe_system();
  take_escape_baseline();
  ui_set_title(main_window, main_title);
  run_state = state_waiting;
  if (batch_run)
    start_batch_run();
  else
    open_panel();

  shell_message_loop(idle_step);

  // The window was closed, Exit chosen or the program told to end in the middle of a run.
  abandon_run();
  close_panel();
  free_io_buffer();
  if (auto_mode) {
    char name[path_size + 32];
    log_path(name, sizeof name);
    // After a stop, the earlier runs of a --repeat group were logged.
    if (results_ready || (repeat_run_index() > 0 && exit_status == 0))
      shell_report_log(name, mediarun_summary);
    else
      shell_report_nothing_logged();
  }
  return exit_status;
}
