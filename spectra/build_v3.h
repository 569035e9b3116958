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

}  // namespace v3
