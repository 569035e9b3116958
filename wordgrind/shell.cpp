// Start-up with the memory-size ladder and the batch command, the main window's commands, and
// the run states the main loop steps through between messages.
#include "wordgrind/shell.h"

#include <cstdio>
#include <cstring>

#include "common/copies.h"
#include "common/grind_panel.h"
#include "common/headline.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "wordgrind/batch.h"
#include "wordgrind/driver.h"
#include "wordgrind/panel.h"
#include "wordgrind/resources.h"
#include "wordgrind/summary.h"

// Sets the program up and then drives a test run one step at a time from the message loop.
// wordgrind_main settles the memory size, the lists, the batch command and the window, in that
// dependence, before it hands idle_step to the loop. The Run command in main_window_proc starts a
// run just by setting run_state and test_position; idle_step then takes it through start, write,
// read and end back to idle. quit_flag is how the window, the menu and a failed step ask for the
// program's end.
int ram_kb = 0;
int client_width = 0, client_height = 0;

constexpr int window_width = 640, window_height = 480;

// Closing the window only raises quit_flag, so wordgrind_main still reaches abandon_run and its
// exit status after the loop.
void main_window_proc(Window*, const WindowEvent& event) {
  if (event.kind == window_destroy) {
    quit_flag = 1;
    return;
  }
  if (event.kind != window_command) return;
  switch (event.id) {
    case command_about:
    case command_reliability_help:
    case command_batch_help:
      show_help_dialog(help_template_for(event.id));
      return;
    case command_exit:
      quit_flag = 1;
      return;
    case command_display_results:
      open_panel();  // replaces a shown panel; during a run shows nothing
      return;
    case command_run:
      panel_closed = 1;
      open_panel();
      run_state = state_start;
      test_position = first_write_position;
      return;
  }
}

// The log entry is ended before the panel opens. panel_closed was set for the length of the run,
// so it is cleared before open_panel. There is nothing to wipe when main_window is null.
void end_run() {
  end_run_log();
  panel_closed = 0;
  if (!auto_mode) open_panel();
  if (main_window) wipe_client_area(main_window, client_width, client_height);
}

// Each run state does one piece of work and returns, which lets the loop handle events between
// steps. An idle program falls through to the wait and does not spin.
void idle_step() {
  switch (run_state) {
    case state_start:
      if (start_run()) {
        run_state = state_write;
        test_phase = phase_setup;
      } else {
        run_state = state_idle;
        quit_flag = 1;
      }
      return;
    case state_write:
      // A false return, as stop_on_escape gives, ends the run and the program; state_end is
      // skipped, so end_run does not add to the log.
      if (!write_test_step()) {
        run_state = state_idle;
        quit_flag = 1;
      } else if (test_position == test_count) {
        // Write tests hold the positions from first_write_position to test_count - 1 and read
        // tests those below, so reading starts over at 0.
        test_position = 0;
        run_state = state_read;
        test_phase = phase_setup;
      }
      return;
    case state_read:
      if (!read_test_step()) {
        run_state = state_idle;
        quit_flag = 1;
      } else if (test_position == first_write_position) {
        test_position = -1;
        run_state = state_end;
        test_phase = 0;
      }
      return;
    case state_end:
      results_exist = 1;
      end_run();
      run_state = state_idle;
      if (auto_mode) quit_flag = 1;
      return;
  }
  ui_wait_event();
}

int wordgrind_main(int argc, char** argv) {
  static char usage[2048];
  static char command_line[4096];
  // The batch help's own lines, between a usage line and the rule for machines without a display.
  strcpy(usage, "Usage: wordgrind [Auto] [Paging] [Kbytes nnnn] [Seconds ssss] [Px] [Log anyname.txt]\n");
  make_usage_text(usage + strlen(usage), int(sizeof usage - strlen(usage)));
  snprintf(usage + strlen(usage), sizeof usage - strlen(usage), "%s%s", cpus_usage,
           "Without a display, wordgrind runs only with a command that includes Auto.\n");
  shell_set_identity("wordgrind", log_version_text);
  headline_set_source({wordgrind_summary, true, 1000000});
  if (!shell_start(argc, argv, command_line, sizeof command_line, usage, copies_options,
                   copies_option_count))
    return exit_status;

  WindowSpec spec = {main_title, 0, 0, window_width, window_height, main_menu, main_menu_rows,
                     true, main_window_proc};
  main_window = ui_create_window(spec);
  if (!main_window) return 0;
  int screen_width = ui_screen_width(), screen_height = ui_screen_height();
  client_width = ui_client_width(main_window);
  client_height = ui_client_height(main_window);

  probe_system();
  ram_kb = system_info.ram_mb * 1024;
  make_size_ladder(ram_kb);
  make_seconds_list();
  // The command may select or insert values in the size and seconds lists, so both must exist by
  // now.
  read_batch_command(command_line, ram_kb, screen_width, screen_height);
  // Every core at once (--cpus), or this run as one copy of such a run.
  int copies_status = 0;
  // Built after the batch command, which can change test_kb and the log name. The size is widened
  // before multiplying: 8454144 KB is 8657043456 bytes, too much for 32 bits.
  const CopySettings copies = {command_line, run_area_bytes(), "Cannot allocate %llu KB memory",
                               log_file_name, sizeof log_file_name, uint64_t(test_kb) * 1024};
  if (copies_take_over(copies, &copies_status)) return copies_status;
  if (!shell_check_unattended()) return exit_status;

  take_escape_baseline();
  ui_move_window(main_window, window_x, window_y, window_width, window_height);
  ui_show_window(main_window);
  ui_update(main_window);
  panel_init(main_window, &test_panel_template, panel_proc, panel_title);
  if (auto_mode)
    panel_closed = 1;
  else
    open_panel();

  shell_message_loop(idle_step);

  // The window was closed or the program told to end in the middle of a run.
  abandon_run();
  if (auto_mode && log_appended) shell_report_log(log_file_name, wordgrind_summary);
  return exit_status;
}
