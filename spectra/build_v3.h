// What the two version 3.00 builds (spectra and spectra-sse) share in their descriptions: the
// size rule, the memory texts, the log headers and the comparison's memory lines. Both print
// "using SSE" and "using SSE2" in their logs, as version 3.00 always did.
#pragma once

#include "spectra/build.h"
#include "spectra/fft_arrays.h"

namespace v3 {

inline constexpr char program_version[] = " Version 3.00";
inline constexpr SizeRule size_rules[] = {{63, 9}, {31, 8}, {20, 7}, {11, 6}};
inline constexpr int size_rule_count = sizeof size_rules / sizeof size_rules[0];
inline constexpr char memory_heading[] =
    "Memory used 16-28 x SP size, 28-52 x DP size, maximum 52 MB";
inline constexpr char sp_header[] = " Size  Single Precision FFTs using SSE\n";
inline constexpr char dp_header[] = "\n Size  Double Precision FFTs using SSE2\n";
inline constexpr char compare_sp_memory[] =
    " Memory 16KB, 32KB, 64KB, 128KB, 256KB+, 512KB+, 1MB+ ... 16MB+\n\n";
inline constexpr char compare_dp_memory[] =
    " Memory 28KB, 56KB, 112KB, 224KB, 448KB+, 896KB+ ... 28MB+\n\n";
inline constexpr char help_memory_1[] =
    "Memory use is up to 28 times the single precision and 52 times the double precision FFT";
inline constexpr char help_memory_2[] =
    "size, 52 MB at most; the largest size is reduced on machines with little RAM.";

inline const char* check_text_sp() { return spectra::fft_arrays.check_text_sp; }
inline const char* check_text_dp() { return spectra::fft_arrays.check_text_dp; }

// What one version 3.00 build has of its own: its name, its two transforms and its texts.
struct Own {
  const char* program_name;
  void (*fft_sp)(int L, int N);
  void (*fft_dp)(int L, int N);
  const char* notice_line;
  const char* graph_title;
  const char* about_version_line;
  const char* help_build_lines[help_build_line_count];
};

// A version 3.00 build's description: the shared rows with the build's own.
constexpr BuildDescription build(const Own& own) {
  return BuildDescription{
      .program_name = own.program_name,
      .program_version = program_version,
      .kernels = {.fill_bitrev_table = spectra::fill_bitrev_table,
                  .make_twiddles = {spectra::make_twiddles_sp, spectra::make_twiddles_dp},
                  .make_test_signal = {spectra::make_test_signal_sp, spectra::make_test_signal_dp},
                  .fft = {own.fft_sp, own.fft_dp},
                  .check = {spectra::check_sp, spectra::check_dp},
                  .check_text = {check_text_sp, check_text_dp}},
      .size_rules = size_rules,
      .size_rule_count = size_rule_count,
      .static_points = 0,
      .reserve_memory = reserve_fft_blocks,
      .release_memory = release_fft_blocks,
      .notice_line = own.notice_line,
      .graph_title = own.graph_title,
      .running_title_red = true,
      .memory_heading = memory_heading,
      .sp_header = sp_header,
      .dp_header = dp_header,
      .checks_always = false,
      .tracks_log_version = true,
      .newest_readable_version = 0,
      .kb_plus = true,
      .compare_sp_memory = compare_sp_memory,
      .compare_dp_memory = compare_dp_memory,
      .about_version_line = own.about_version_line,
      .about_last_line = nullptr,
      .help_build_lines = {own.help_build_lines[0], own.help_build_lines[1]},
      .help_memory_lines = {help_memory_1, help_memory_2},
  };
}

}  // namespace v3
