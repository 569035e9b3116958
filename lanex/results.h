// Everything the memory reading test shows or records: the start and end of a run with the
// log "Lanex.txt", the per-size log line, the screen texts, the progress dialog and the
// panel, and the run step that ties a measurement to them.
#pragma once

struct LogFile;
struct Window;
struct Dialog;
struct DialogEvent;

extern Window* main_window;
extern Dialog* panel_dialog;     // "DIALOG_8", while waiting and after a run
extern Dialog* progress_dialog;  // "DIALOG_9", during one test step
extern LogFile* results_log;       // open from a successful start_run to the run's end
extern int log_appended;         // an entry has been started in the log

extern int have_results;   // set by the first successful start_run, never cleared
extern int tests_running;  // set by Run Tests, cleared by end_run
extern int max_test_kb;    // the largest size of a run, for the dialogs
extern int ram_kb;
extern int screen_width, screen_height;
constexpr int batch_text_size = 1024;
extern char batch_text[batch_text_size];

// Opens the log, writes the entry header and allocates the arrays; false (quit_flag and
// exit_status set, the reason logged where possible) when the run cannot begin.
bool start_run();
void write_size_line();
void end_run();
// The run step of run_state for step_index; false when Esc stopped the run (log ended with
// three newlines, memory freed, quit_flag set).
bool run_test_step();
// Frees and closes whatever a run still holds, as an Exit in mid-run leaves it.
void release_run();

// Sets the panel title; closes the panel during a run, otherwise (re)creates it.
void show_panel();
void close_test_panel();
void close_progress();

int progress_proc(Dialog* dialog, const DialogEvent& event);
int panel_proc(Dialog* dialog, const DialogEvent& event);
// The end-of-run summary: MB/s by size and kernel as the log gives them, and the maximum MFLOPS.
void lanex_summary();
