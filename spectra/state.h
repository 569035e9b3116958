// The FFT programs' process-wide records: the size ladder, the run's parameters, the results
// tables in milliseconds per K, the run's progress and the markers the graph reads, the
// versions and summary texts of the results on screen, and the two captured comparison entries.
// The figures live here, apart from every formatting of them (log, graph, comparison file).
#pragma once

#include "common/shell.h"

struct Window;

constexpr int size_count = 11;      // 1 K to 1024 K points
constexpr int max_passes = 12;      // the dialog's and the log reader's largest pass count
constexpr int result_columns = 20;  // reserved per row; passes use the first max_passes
constexpr int smallest_bits = 10;   // size index i transforms 2^(i + 10) points

typedef double ResultTable[size_count][result_columns];

extern const int size_k[size_count];  // 1, 2, 4, ... 1024

// ---- parameters (the Parameters dialog, the options, a reloaded entry) ---------------------
extern int passes_per_size;  // 1 to 12
extern int max_seconds;      // the time warning's limit per pass
extern int first_size;       // size indexes of the run
extern int last_size;
extern double graph_scale;   // top of the ms/K scale; 0.0 automatic

// ---- start-up --------------------------------------------------------------------------------
extern int total_ram_mb;
extern long long total_ram_kb;  // shown on the graph; 64 bits for machines of terabytes
extern int max_size_index;      // largest size the RAM rule allows
extern int nmax;                // points the arrays hold

// ---- results: milliseconds per K of each pass, 0.0 not measured ------------------------------
extern ResultTable results_sp;
extern ResultTable results_dp;
ResultTable& results_of(int precision);
// Both tables, every size, the first max_passes cells.
void clear_results();

// ---- the run ------------------------------------------------------------------------------------
// run_state (common/shell.h): 0 idle, 1 single-precision phase, 2 double-precision phase.
enum RunState { run_idle = 0, run_sp_phase = 1, run_dp_phase = 2 };
extern int size_offset;   // offset of the size being run from first_size
extern int pass_index;    // next pass at the current size
extern int current_size;  // size index of the pass last run
extern int esc_flag;      // a stop was seen during this run
extern int running_flag;  // set by every pass, cleared when the run ends
extern int sp_marker;     // 1 and 2 flash the row being measured; 0 none
extern int dp_marker;
extern char run_time_stamp[32];
extern char graph_version[32];  // version text of the results on screen

// ---- the log -------------------------------------------------------------------------------------
constexpr int log_name_size = log_path_size;  // a --log path fits
extern char log_file_name[log_name_size];  // "Spectra.txt"
constexpr int folder_size = 4096;
extern char program_directory[folder_size];  // the start folder: logs are written there
extern int reloaded_flag;       // the results on screen came from a log
extern int log_version_number;  // integer version of the last entry read, 0 before any

// ---- the graph -----------------------------------------------------------------------------------
// Per size, the smallest positive pass time in milliseconds; refreshed by every draw.
extern double min_ms_sp[size_count];
extern double min_ms_dp[size_count];

// ---- the comparison ------------------------------------------------------------------------------
constexpr int compare_os_chars = 48;   // of the OS line, in the texts and the file
constexpr int summary_text_size = 200;
extern int compare_mode;  // the results tables hold ratios B / A
extern double a_results_sp[size_count][max_passes];
extern double a_results_dp[size_count][max_passes];
extern double a_min_ms_sp[size_count], a_min_ms_dp[size_count];
extern double b_min_ms_sp[size_count], b_min_ms_dp[size_count];
extern int a_version;  // entry B's is log_version_number
extern char a_os_text[compare_os_chars + 1], b_os_text[compare_os_chars + 1];
extern char a_cpu_text[summary_text_size], b_cpu_text[summary_text_size];

// ---- the window ------------------------------------------------------------------------------------
extern Window* main_window;

// The size in K of a size index, and the index of a size in K (-1 when not in the ladder).
int size_index_of_k(int k);
// Keeps the run's sizes within what the arrays hold: a last size above it (chosen in the
// dialog, or reloaded from a larger machine's log) runs as the largest that fits, and the
// first size is never above the last.
void keep_sizes_within_memory();
