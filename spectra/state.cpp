// The FFT programs' process-wide records and the rules on them that every part shares.
#include "spectra/state.h"

#include "spectra/build.h"

// Defines the globals that options, runs, log, graph and comparison share, with their values
// before start-up. Sizes are kept as indexes 0 to 10 into size_k, and result tables are read as
// [size][pass], where 0.0 means not measured; that is why clear_results writes zeros.
const BuildDescription* this_build = nullptr;

const int size_k[size_count] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

int passes_per_size = 5;
int max_seconds = 15;
int first_size = 0;
int last_size = size_count - 1;
double graph_scale = 0.0;

int total_ram_mb = 0;
long long total_ram_kb = 0;
int max_size_index = size_count - 1;
// 1 << (10 + 10) = 1048576 points, the top of the ladder.
int nmax = 1 << (size_count - 1 + smallest_bits);

ResultTable results_sp;
ResultTable results_dp;

int size_offset = 0;
int pass_index = 0;
int current_size = 0;
int esc_flag = 0;
int running_flag = 0;
int sp_marker = 0;
int dp_marker = 0;
char run_time_stamp[32] = "";
char graph_version[32] = "";

char log_file_name[log_name_size] = "Spectra.txt";
char program_directory[folder_size] = ".";
int reloaded_flag = 0;
int log_version_number = 0;

double min_ms_sp[size_count];
double min_ms_dp[size_count];

int compare_mode = 0;
double a_results_sp[size_count][max_passes];
double a_results_dp[size_count][max_passes];
double a_min_ms_sp[size_count], a_min_ms_dp[size_count];
double b_min_ms_sp[size_count], b_min_ms_dp[size_count];
int a_version = 0;
char a_os_text[compare_os_chars + 1] = "", b_os_text[compare_os_chars + 1] = "";
char a_cpu_text[summary_text_size] = "", b_cpu_text[summary_text_size] = "";

Window* main_window = nullptr;

// 0 selects single precision, and any other value double.
ResultTable& results_of(int precision) { return precision == 0 ? results_sp : results_dp; }

void clear_results() {
  for (int i = 0; i < size_count; ++i) {
    for (int j = 0; j < max_passes; ++j) {
      results_sp[i][j] = 0.0;
      results_dp[i][j] = 0.0;
    }
  }
}

int size_index_of_k(int k) {
  for (int i = 0; i < size_count; ++i)
    if (size_k[i] == k) return i;
  return -1;
}

void keep_sizes_within_memory() {
  // Starts at 0, so the smallest size is kept even if nmax is below 1024. With nmax 262144 (2^18)
  // the loop stops at index 8.
  int largest = 0;
  while (largest + 1 < size_count && (1 << (largest + 1 + smallest_bits)) <= nmax) ++largest;
  if (last_size > largest) last_size = largest;
  if (last_size < 0) last_size = 0;
  // Must follow the limit on last_size: first 9 and last 10 with largest 8 both become 8.
  if (first_size > last_size) first_size = last_size;
  if (first_size < 0) first_size = 0;
}
