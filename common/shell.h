// The shape every program shares: run state, quit flag, batch flag, the Esc test against a
// baseline, the command-line tokens, window positions, the About box, and the log helpers.
#pragma once

#include <cstdint>
#include <cstdio>

struct Dialog;
struct Window;
struct DialogEvent;

extern int run_state;
extern int quit_flag;
extern int auto_mode;
extern uint16_t escape_baseline;
// The process exit status: 0 after a normal end (an Esc stop included), non-zero after an
// error end, so scripts can tell a failed run or burn-in from a good one.
extern int exit_status;
constexpr int exit_program_error = 1;  // command error, log or memory failure
constexpr int exit_usage = 2;          // no display and no batch command
constexpr int exit_test_errors = 3;    // a reliability test logged errors

void take_escape_baseline();
// True when Esc was pressed (or released) since the baseline was taken.
bool escape_pressed();
// While a run is active Ctrl-C and SIGTERM press Esc; otherwise they end the program.
void set_run_active(bool active);

// Start-up of every program: selects the display, starts the Esc watcher, joins the arguments
// into one command line (cut at line_size - 1, as one Windows command line string) and
// upper-cases it. Without a display a program with a batch mode needs a command; otherwise
// this prints the usage (or that a display is needed) and returns false: exit with 2.
bool shell_start(int argc, char** argv, char* command_line, int line_size,
                 const char* usage);

constexpr int token_size = 256;
typedef char Token[token_size];
// Splits at spaces and commas; at most max_tokens tokens, each cut at token_size - 1.
// Returns the count. `text` is left as it was.
int split_tokens(const char* text, Token* tokens, int max_tokens);
// Reads "%d" from the token after index `keyword`, if there is one that parses.
bool token_int_value(const Token* tokens, int count, int keyword, int* value);
// 1 to 4 for P1 to P4 (first two characters, any case), else 0.
int position_token(const char* token);
// The top-left of a 640 × 480 window for a position, each coordinate at least 0.
void window_position(int position, int screen_width, int screen_height, int* x, int* y);

// The About box and help dialogs: they close through their OK button (id 1) only.
int about_proc(Dialog* dialog, const DialogEvent& event);

// A failure that ends the program: a warning box, or in batch mode (nobody there to answer
// it) "caption: text" on standard error.
void report_error(const char* text, const char* caption);

// Logs: appended with "a+", every write flushed so the log is complete up to the last step.
FILE* log_open(const char* name);
void log_printf(FILE* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_system_details(FILE* log);  // the nine lines, each followed by a newline
void log_close(FILE** log);

// Wipes the test texts at the end of a run: a rectangle (black pen, white brush) over the
// client area of width × height pixels, shown at once.
void wipe_client_area(Window* window, int width, int height);

// Batch end on a terminal: ends the status line and names the log appended to.
void shell_report_log(const char* log_name);
