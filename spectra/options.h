// The options of this edition (the FFT programs had no command line): --run with its
// parameters, --graph, --compare, --entry, --save, read into one request record (--log is
// every program's).
#pragma once

enum BatchKind { batch_none = 0, batch_run, batch_graph, batch_compare };

constexpr int option_path_size = 4096;

struct BatchRequest {
  int kind;                            // BatchKind
  int passes, seconds;                 // 0: not given
  int from_index, to_index;            // size indexes; -1: not given
  char graph[option_path_size];        // --graph=LOG
  char compare_a[option_path_size];    // --compare=A,B
  char compare_b[option_path_size];
  int entry_a, entry_b;                // --entry=N[,M], 1 unless given
  char save[option_path_size];         // --save=FILE.bmp, empty: not given
};

extern BatchRequest batch;

// The table shell_start fills.
extern struct ShellOption spectra_options[];
extern const int spectra_option_count;

// Reads the filled options into `batch` and sets auto_mode for --run, --graph and --compare.
// False (the reason said, exit_status 1 for a bad value, 2 for a wrong combination) when the
// program must end.
bool read_options(const char* command_words);
// The run parameters given (passes, seconds, sizes, the --log path) over the start-up values.
void apply_run_options();
