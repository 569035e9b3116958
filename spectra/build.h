// What differs between the three FFT programs, as one record per build: the kernels they call,
// how their memory is sized and held, and the texts of their graph, log, comparison and dialogs.
// Everything else (driver, log writer and reader, graph, comparison, shell) is one code for all.
// The records are portable_build (spectra), sse_build (spectra-sse) and v1_build (spectra-v1),
// each in a file of its own that links only its own kernels.
#pragma once

enum Precision { precision_sp = 0, precision_dp = 1, precision_count = 2 };

// One pass of a precision calls these in order: fill_bitrev_table, make_twiddles,
// make_test_signal, then fft alone inside the timed interval, then check.
struct KernelOps {
  void (*fill_bitrev_table)(int L);
  void (*make_twiddles[precision_count])(int N);
  void (*make_test_signal[precision_count])(int N);
  void (*fft[precision_count])(int L, int N);
  void (*check[precision_count])(int N);
  const char* (*check_text[precision_count])();  // the last check line of the precision
};

// Start-up size rule: every row whose RAM size (MB) is above total_ram_mb lowers the largest
// size index; the last such row wins.
struct SizeRule {
  int below_mb;
  int last_size;
};

constexpr int help_build_line_count = 2;
constexpr int help_memory_line_count = 2;

struct BuildDescription {
  const char* program_name;      // "spectra", for the usage and terminal messages
  const char* program_version;   // " Version 3.00"
  KernelOps kernels;
  const SizeRule* size_rules;
  int size_rule_count;
  // 0: the arrays are reserved at start-up for the size the RAM rule allows; otherwise the
  // points the build's static arrays always hold, whatever the RAM.
  int static_points;
  // Reserves (or, for static arrays, clears) the memory for nmax points; false after
  // reporting a failure. release_memory gives it back at exit.
  bool (*reserve_memory)(int nmax);
  void (*release_memory)();

  const char* notice_line;       // the log's and About box's one-line notice
  const char* graph_title;       // printf format with the version text
  bool running_title_red;        // the running notice in red (version 1: black)
  const char* memory_heading;    // the graph's second heading outside comparison mode
  const char* sp_header;         // the log's precision headers, whole lines
  const char* dp_header;
  bool checks_always;            // check lines after every run, not only when 1024 K ran
  // Version 3 keeps the version of a reloaded entry (graph title, comparison title and
  // warning, the comparison file's version line); version 1 shows only its own.
  bool tracks_log_version;
  int newest_readable_version;   // a reload refuses entries of a later version; 0: none refused
  bool kb_plus;                  // comparison KB column marks "+" from 16 K on
  const char* compare_sp_memory; // the comparison file's memory lines
  const char* compare_dp_memory;

  const char* about_version_line;
  const char* about_last_line;   // null when the About box has none
  const char* help_build_lines[help_build_line_count];    // which build this is
  const char* help_memory_lines[help_memory_line_count];  // how much memory it uses
};

extern const BuildDescription portable_build;
extern const BuildDescription sse_build;
extern const BuildDescription v1_build;

// The build this program is; set first thing by spectra_main (tests set it themselves).
extern const BuildDescription* this_build;

// The version 3 builds' memory: the two 52 × nmax blocks and the three scratch blocks,
// touched once so that no pass takes the first-touch page faults inside its timed transform.
bool reserve_fft_blocks(int nmax);
void release_fft_blocks();
