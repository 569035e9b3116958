// Test panel, main window, start-up and the main loop's run states.
#include "flopgrind/shell.h"

#include <cstdio>

#include "common/copies.h"
#include "common/grind_panel.h"
#include "common/headline.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "flopgrind/driver.h"
#include "flopgrind/records.h"
#include "flopgrind/resources.h"
#include "flopgrind/summary.h"
#include "platform/ui.h"

// Carries the program from start-up through its test runs to the exit status. flopgrind_main
// prepares everything in a fixed order and then leaves control to shell_message_loop, which calls
// idle_step. A run button only records the test and sets run_state to state_start; idle_step then
// starts the run, steps it and closes it through end_run. panel_closed keeps the panel away while
// a test runs. release_buffers is the common way out and is called again after the loop, so it can
// run twice, as after an Exit command.
void release_buffers() {
  free_start_buffers();
  free_work_area();
  quit_flag = 1;
}

namespace {

int client_width, client_height;  // taken once at start-up, for the wipe after a run


// Writes five lines with or without errors. The text goes by error_steps, while the exit status
// set in end_run goes by run_errors_found.
void list_results(Dialog* dialog) {
  const bool ram = is_ram_test(test_code);
  const double minutes = elapsed_seconds / 60;
  const int rate = current_rate();
  const char* unit = ram ? "MB/Sec" : "MFLOPS";
  panel_list_printf(dialog, "%s", test_title);
  panel_list_printf(dialog, " ");
  if (error_steps == 0)
    panel_list_printf(dialog, " Testing time%8.2f minutes at %d %s --- No Errors     ", minutes, rate,
              unit);
  else
    panel_list_printf(dialog, " %8.2f minutes at %d %s", minutes, rate, unit);
  panel_list_printf(dialog, " ");
  if (error_steps == 0)
    panel_list_printf(dialog, "   Results are in  %s log file", log_file_name);
  else
    panel_list_printf(dialog, "   ERRORS in test. See %s log file", log_file_name);
  ui_list_select(dialog, control_results_list, 20);  // past the last line: nothing selected
}

void list_settings(Dialog* dialog) {
  panel_list_settings_head(dialog, batch_text);
  panel_list_printf(dialog, " L1 %d KB, Cache/RAM %d KB, %d Minutes Test", cache_kb, ram_test_kb,
            run_minutes);
  panel_list_printf(dialog, " After running, results should be in file %s", log_file_name);
}

// Runs for every newly made panel, so whatever must survive a remake has to live in the globals:
// the combos are filled from the saved indexes, and results_ready decides between the last results
// and the settings.
void init_panel(Dialog* dialog) {
  for (const RunButton& run : run_buttons) panel_add_buttons(dialog, &run.button, 1);
  panel_set_up_list(dialog);
  panel_fill_combo(dialog, control_cache_box, cache_kb_list, cache_kb_count, cache_kb_index);
  panel_fill_combo(dialog, control_ram_box, ram_kb_list, ram_kb_count, ram_kb_index);
  panel_fill_combo(dialog, control_minutes_box, minutes_list, minutes_count, minutes_index);
  if (results_ready)
    list_results(dialog);
  else
    list_settings(dialog);
}

// A size or time choice: kept, then the panel is made again to list the new settings.
void choose(Dialog* dialog, int id) {
  // One row per combo box. The index and value are pointers, so that panel_combo_choice can store
  // the choice straight into the settings.
  struct Choice {
    int id;
    const int* list;
    int count;
    int* index;
    int* value;
  };
  const Choice choices[] = {
      {control_minutes_box, minutes_list, minutes_count, &minutes_index, &run_minutes},
      {control_cache_box, cache_kb_list, cache_kb_count, &cache_kb_index, &cache_kb},
      {control_ram_box, ram_kb_list, ram_kb_count, &ram_kb_index, &ram_test_kb},
  };
  // A selection from any other control, such as the results list, matches no row and changes
  // nothing.
  for (const Choice& c : choices) {
    if (c.id != id) continue;
    if (!panel_combo_choice(dialog, id, c.list, c.count, c.index, c.value)) return;
    // Comes after the new ram_test_kb has been stored, so the warning is about the size just
    // chosen.
    if (id == control_ram_box) warn_if_paging();
    open_panel();
    return;
  }
}

// Only sets up the run. The work itself begins in idle_step, after this dialog event has been
// handled.
void start_test(const RunButton& run) {
  panel_closed = 1;
  open_panel();  // which closes the panel
  test_code = run.test_code;
  sse2_selected = is_sse2_test(run.test_code);
  // A CPU test also gets the RAM size here, but the next line does not use it.
  const int kb = run.size_source == size_cache ? cache_kb : ram_test_kb;
  // For example, SSE2 on 4 KB of cache gives 4 * 0.125 = 0.5 units, and SSE on 1024 KB of RAM
  // gives 256.
  area_units = run.size_source == size_cpu ? 1.0 : kb * run.units_per_kb;
  run_state = state_start;
}

}  // namespace

int panel_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind == dialog_init) {
    init_panel(dialog);
    return 1;
  }
  if (event.kind != dialog_command) return 0;
  // Selections are taken out first, so that the ids compared below come from other notifications,
  // such as button presses.
  if (event.notify == notify_selection) {
    choose(dialog, event.id);
    return 1;
  }
  // Passes on the menu's own Exit command instead of ending the program here.
  if (event.id == control_exit) {
    panel_post_command(dialog, command_exit);
    return 1;
  }
  for (const RunButton& run : run_buttons) {
    if (run.button.id == event.id) {
      start_test(run);
      return 1;
    }
  }
  return 1;
}

void main_window_proc(Window*, const WindowEvent& event) {
  if (event.kind == window_destroy) {
    release_buffers();
    return;
  }
  if (event.kind != window_command) return;
  switch (event.id) {
    case command_about:
      show_help_dialog(&about_box);
      break;
    case command_reliability_help:
      show_help_dialog(&rel_help);
      break;
    case command_batch_help:
      show_help_dialog(&batch_help);
      break;
    case command_exit:
      release_buffers();
      break;
    case command_display_results:
      open_panel();  // replaces a shown panel; stays closed during a test
      break;
    default:
      break;
  }
}

// The order matters: results_ready must be set before open_panel so that init_panel lists the
// results, and panel_closed must be cleared before it or the panel would stay away. An auto run
// opens no panel and ends the program through release_buffers.
void end_run() {
  results_ready = 1;
  write_log_end();
  shell_end_run();
  if (run_errors_found) exit_status = exit_test_errors;
  panel_closed = 0;
  if (!auto_mode) {
    open_panel();
    if (main_window) wipe_client_area(main_window, client_width, client_height);
  }
  run_state = state_idle;
  if (auto_mode) release_buffers();
}

// Does one step per call and returns, which lets the message loop handle events between the steps
// of a long test.
void idle_step() {
  switch (run_state) {
    case state_start:
      panel_closed = 1;  // no panel while a test runs, whoever asks for one
      if (!start_run()) {
        release_buffers();
        exit_status = exit_program_error;
      }
      run_state = state_running;
      break;
    case state_running:
      run_step();
      break;
    case state_finished:
      end_run();
      break;
    default:
      // With no run in progress, waiting for an event keeps the program from spinning on a core.
      ui_wait_event();
      break;
  }
}

int flopgrind_main(int argc, char** argv) {
  char command_line[command_line_size];
  shell_set_identity("flopgrind", version_text);
  headline_set_source({flopgrind_summary, true, 1000000});
  if (!shell_start(argc, argv, command_line, sizeof command_line, usage_text(), copies_options,
                   copies_option_count))
    return exit_status;
  // Must come before parse_batch_command, which changes only what the command line names.
  default_settings();

  const WindowSpec spec = {main_title, 0,    0,   640, 480, generic_menu, generic_menu_rows,
                           true,       main_window_proc};
  main_window = ui_create_window(spec);
  if (!main_window) return 0;
  const int screen_width = ui_screen_width(), screen_height = ui_screen_height();
  client_width = ui_client_width(main_window);
  client_height = ui_client_height(main_window);

  probe_system();
  ram_kb = system_info.ram_mb * 1024;
  // One of the two sets is enough to go on; the panel then makes only the buttons the processor
  // can run.
  if (!system_info.has_sse && !system_info.has_sse2) {
    ui_message_box(nullptr, "No SSE or SSE2 instructions available", "ERROR", icon_warning,
                   buttons_ok);
    release_buffers();
    return exit_program_error;
  }
  if (!parse_batch_command(command_line, screen_width, screen_height))
    return exit_program_error;
  // Every core at once (--cpus), or this run as one copy of such a run.
  int copies_status = 0;
  // A RAM test means to test memory: the parent warns at the start when all areas together
  // fit in a shared cache. The Cache and CPU tests mean to test there.
  const CopySettings copies = {command_line, work_area_size(), "Cannot allocate memory",
                               log_file_name, sizeof log_file_name,
                               is_ram_test(test_code) ? work_area_size() : 0};
  // Asked only after the command is parsed, since the area size and log name come from it, and
  // before make_start_buffers, so a process that hands the run over has not made those buffers.
  if (copies_take_over(copies, &copies_status)) {
    release_buffers();
    return copies_status;
  }
  if (!shell_check_unattended()) {
    release_buffers();
    return exit_status;
  }
  if (!make_start_buffers()) {
    release_buffers();
    return exit_program_error;
  }
  make_random_numbers();
  if (save_random) write_numbers_file();

  take_escape_baseline();
  // The window was created at 0, 0 because its place is known only now: the parser needs the
  // screen size, which is read after the window is made.
  ui_move_window(main_window, window_x, window_y, 640, 480);
  ui_show_window(main_window);
  panel_init(main_window, &test_panel, panel_proc, panel_title);
  if (!auto_mode) open_panel();

  shell_message_loop(idle_step);

  // True only for an auto run whose log entry was completed by end_run; one that was ended earlier
  // reports no log.
  const bool logged = auto_mode && results_ready;
  log_close(&log_file);  // an Exit during a test leaves the entry as far as it was written
  release_buffers();
  if (logged) shell_report_log(log_file_name, flopgrind_summary);
  return exit_status;
}
