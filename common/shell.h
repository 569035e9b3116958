// The shape every program shares: run state, quit flag, batch flag, the stop test (Esc against
// a baseline, Ctrl-C and SIGTERM), start-up with the command line and this edition's long
// options, the rule for machines without a display, the command-line tokens, window positions,
// the About box, and what a log of common/log.h means for the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct Dialog;
struct Window;
struct DialogEvent;

extern int run_state;
extern int quit_flag;
extern int auto_mode;  // a batch command or an option runs without questions
extern uint16_t escape_baseline;
// The process exit status: 0 after a normal end (an Esc stop included), non-zero after an
// error end, so scripts can tell a failed run or burn-in from a good one.
extern int exit_status;
constexpr int exit_program_error = 1;  // command error, log or memory failure, bad option value
constexpr int exit_usage = 2;          // nothing to run unattended without a display; unknown option
constexpr int exit_test_errors = 3;    // a reliability test logged errors

// ---- the program's identity --------------------------------------------------------------------

// The program's name and the version text its log and About box give, for --version and the
// JSON records. Set before shell_start.
void shell_set_identity(const char* program, const char* version_text);
const char* shell_program();
const char* shell_version();
// This edition and its build ("Linux x86-64 edition, build 2a81b20"), one line.
extern const char edition_build[];

// ---- runs and the stop test ----------------------------------------------------------------

// Every run starts with this: the Esc baseline is taken again, so a press left over from
// before (on a dialog, in another window) cannot stop the new run, and from now on Ctrl-C and
// SIGTERM stop the run as Esc does. In batch mode the status texts show on the terminal line.
void shell_begin_run();
// After the run (ended, stopped or failed): Ctrl-C and SIGTERM end the program again.
void shell_end_run();
// Wall-clock seconds since 1970 when the current or last run began; 0 before any.
int64_t shell_run_started();
// Takes the Esc baseline again within a run (the FFT programs do before every pass). A stop
// asked for by Ctrl-C or SIGTERM is not forgotten by it.
void take_escape_baseline();
// True when Esc was pressed or released since the baseline, Ctrl-C/SIGTERM arrived during the
// run, or the main window's close button was used. A few loads (and, at most every 100 ms, a
// look at the window system's events): call it between steps and between the repetitions of a
// long measurement, never inside a timed kernel call.
bool escape_pressed();
inline bool stop_requested() { return escape_pressed(); }
// Whether the run in progress or the last one was asked to stop: the stop test without the
// quit flag that a batch run sets at its own end, and with a stop signal that came while the
// run was starting.
bool shell_run_stopped();
// What stopped the run: "Esc", "Ctrl-C", "SIGTERM", "SIGHUP", "SIGQUIT" or the window's close
// button.
const char* shell_stop_cause();

// ---- start-up ----------------------------------------------------------------------------------

// A GNU-style long option of this edition ("--name=value", "--name value" or "--flag"), taken
// out of the arguments before the classic words are joined and upper-cased, so values keep
// their case. A program keeps a table of these; shell_start fills `given` and `value`.
constexpr int option_value_size = 4096;
struct ShellOption {
  const char* name;    // without the leading "--"
  bool takes_value;
  bool given;
  char value[option_value_size];
};

// Start-up of every program: selects the display, starts the Esc watcher, takes the options
// out of the arguments and joins the rest into one command line (cut at line_size - 1, as one
// Windows command line string), upper-cased. `usage` is the program's usage text, kept for the
// rules below. Returns false when the program must end now with exit_status: after --help
// (the usage on standard output, status 0) or --version (one line: program, version text,
// edition build; status 0), an unknown option (the usage on standard error, status 2), an
// option given without its value or with one it takes none of, a --json file that cannot be
// opened, a --log path whose folder does not exist or a --metrics file that cannot be made
// (status 1). --json=FILE (or - for standard output, which then carries nothing else),
// --log=PATH, --metrics=FILE (common/headline.h) and --quiet are taken by every program, and
// "-h" anywhere is --help.
bool shell_start(int argc, char** argv, char* command_line, int line_size, const char* usage,
                 ShellOption* options = nullptr, int option_count = 0);

// --repeat=N: N whole batch runs one after another. A program whose batch run can be repeated
// offers it before shell_start, which then takes it, refuses a value that is not a whole
// number from 1 to max_repeat and shows it in the usage; elsewhere it is an unknown option.
constexpr int max_repeat = 1000;
void shell_offer_repeat();
// N, 1 without the option.
int shell_repeat_count();
// False, with the option refused, when --repeat was given to anything but a batch run (a
// desktop, a graph saved from a log); shell_check_unattended asks it with auto_mode.
bool shell_repeat_allowed(bool batch_run);

// The one rule for machines without a display: a program that has nothing to run unattended
// (auto_mode clear) would wait for ever for a person. Without a display that prints the usage
// on standard error, sets exit_status to 2 and returns false. Call it once the command line
// and options are read; shell_message_loop applies it as well, so no program can wait. Also
// false when --repeat is given without a batch run.
bool shell_check_unattended();
// A command the program cannot run as given: the usage on standard error, exit_status 2.
void print_usage_error();
// The main loop of every program (ui_message_loop after the check above).
void shell_message_loop(void (*idle_step)());

// A bad option value: "--name: bad value 'value' (why)" on standard error, exit_status 1.
void option_refused(const char* name, const char* value, const char* why);
// Reads a whole decimal number from lo to hi; otherwise refuses it as above.
bool option_int(const ShellOption& option, int lo, int hi, int* value);

// ---- command-line tokens -------------------------------------------------------------------

constexpr int token_size = 256;
typedef char Token[token_size];
// Splits at spaces and commas; at most max_tokens tokens, each cut at token_size - 1.
// Returns the count. `text` is left as it was.
int split_tokens(const char* text, Token* tokens, int max_tokens);
// Reads "%d" from the token after index `keyword`, if there is one that parses. A number too
// large for an int reads as INT_MAX (too small, INT_MIN), so the keyword's own cap applies.
bool token_int_value(const Token* tokens, int count, int keyword, int* value);
// 1 to 4 for P1 to P4 (first two characters, any case), else 0.
int position_token(const char* token);
// The top-left of a 640 × 480 window for a position, each coordinate at least 0.
void window_position(int position, int screen_width, int screen_height, int* x, int* y);

// ---- classic words that mean nothing ---------------------------------------------------------

// A classic word or value that is ignored, or read as something other than it looks: the run
// does what the words say, and one line "program: warning: TEXT" on standard error names the
// word and what was done instead. Not said in a --cpus copy, whose parent has said it.
void word_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Warnings are not said while `option` is given (the private option a --cpus copy starts with).
void shell_quiet_warnings_with(const ShellOption* option);
// The words of `text` after its first `max_tokens`, which the program never reads, said with
// one warning.
void warn_words_beyond(const char* text, int max_tokens);
// Reads the number after tokens[keyword] as token_int_value does, and says what does not read
// as it looks: no value or no number ("KB ABC is no number; <instead>"), digits followed by
// other text or a number beyond an int ("KB 1.5 is read as 1"). The value a program then finds
// meaningless (0, -5) it says itself; with `instead` null, a missing number too (an error of the
// program's own). Returns token_int_value's result.
bool word_number(const Token* tokens, int count, int keyword, int* value, const char* instead);

// Values are read as words too ("KB ABC" also sets Auto): when the token after a keyword also
// counts as `word` (null: as none), "; ABC also counts as the word Auto" is appended to `text`,
// for the keyword's own warning.
void append_read_as(char* text, size_t size, const Token* tokens, int count, int keyword,
                    const char* word);

// Copies text for a log line or the terminal, cut at size - 1, with every C0 control byte and
// DEL shown as '?': a newline in an argument must not split a log line, nor an ESC sequence in
// a file name reach the terminal.
void printable_copy(char* out, size_t size, const char* text);

// ---- logs ------------------------------------------------------------------------------------

// --log=PATH: the text log goes to PATH instead of the program's own name. It is made absolute
// at start-up (the file dialogs move the current folder); its folder must exist.
constexpr int log_path_size = 1024;  // the longest path taken, with its folder and terminator
// Takes the --log value (shell_start does); false when it is refused, with the reason said.
bool shell_set_log_path(const char* value);
// The --log path; null when none was given.
const char* shell_log_path();
// The log a run writes: the --log path when given, else the program's own name.
const char* shell_log_name(const char* own_name);
// For programs whose log name is a setting (a Log word, a dialog field): with --log given,
// `name` becomes its path, and a classic Log word given too (`word` and its `value`, null when
// none) yields to it with one warning.
void shell_take_log_option(char* name, int size, const char* word, const char* value);
// Test seam: forget the --log path, as if none was given.
void shell_test_forget_log_path();

// What a failed log write means for the program, the log's failure handler from the start:
// "Cannot write results file NAME: reason" said once (report_error, caption "ERROR") and the
// exit status 1, or 3 kept when a burn-in found errors.
void shell_log_failed(const char* name, int error, bool first);
// Batch end on a terminal: ends the status line and names the log appended to ("Results
// appended to <folder>/<name>", control bytes shown as '?'; "Error logged in <folder>/<name>"
// after an error end, exit status 1), unless a log write failed, then the summary the
// program's `add_summary` gives (common/summary.h). A standard output that cannot be written is
// said on standard error and makes the exit status 1.
void shell_report_log(const char* log_name, void (*add_summary)() = nullptr);
// Batch end of a run that appended nothing: ends the status line and, after a stop, says
// STOPPED and by what.
void shell_report_nothing_logged();

// ---- dialogs and errors ----------------------------------------------------------------------

// The About box and help dialogs: they close through their OK button (id 1) only.
int about_proc(Dialog* dialog, const DialogEvent& event);

// A failure that ends the program: a warning box, or in batch mode (nobody there to answer
// it) "caption: text" on standard error.
void report_error(const char* text, const char* caption);

// Wipes the test texts at the end of a run: a rectangle (black pen, white brush) over the
// client area of width × height pixels, shown at once.
void wipe_client_area(Window* window, int width, int height);
