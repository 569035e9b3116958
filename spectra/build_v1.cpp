// spectra-v1: version 1.1, one in-place radix-2 path for every size on static arrays that hold
// the largest size whatever the RAM.
#include "spectra/build.h"
#include "spectra/fft_v1.h"

namespace {

// Describes the version 1.1 build as one record of function pointers and texts, with small
// adapters where its static arrays need no allocation. The size rows must run from the highest
// limit down, because the last row above the RAM size wins: with 20 MB, rows 50 and 25 apply and
// the index becomes 8.
constexpr SizeRule size_rules[] = {{50, 9}, {25, 8}, {15, 7}};

// Nothing to allocate: the static arrays are cleared, so start-up touches them once.
bool clear_static_arrays(int) {
  spectra::v1::clear_arrays();
  return true;
}

// Does nothing, but gives release_memory a function to call at exit.
void keep_static_arrays() {}

// Wrapped in functions because the record holds function pointers; the text is looked up at each
// call, not when the record is built.
const char* check_text_sp() { return spectra::v1::v1_arrays.check_text_sp; }
const char* check_text_dp() { return spectra::v1::v1_arrays.check_text_dp; }

}  // namespace

// The extern declaration in build.h gives this const object external linkage. Each kernel pair
// lists single precision first, matching the Precision values used as indexes.
const BuildDescription v1_build = {
    .program_name = "spectra-v1",
    .program_version = " Version 1.1",
    .kernels = {.fill_bitrev_table = spectra::v1::fill_bitrev_table,
                .make_twiddles = {spectra::v1::make_twiddles_sp, spectra::v1::make_twiddles_dp},
                .make_test_signal = {spectra::v1::make_test_signal_sp, spectra::v1::make_test_signal_dp},
                .fft = {spectra::v1::fft_sp, spectra::v1::fft_dp},
                .check = {spectra::v1::check_sp, spectra::v1::check_dp},
                .check_text = {check_text_sp, check_text_dp}},
    .size_rules = size_rules,
    .size_rule_count = sizeof size_rules / sizeof size_rules[0],
    .static_points = spectra::v1::max_points,
    .reserve_memory = clear_static_arrays,
    .release_memory = keep_static_arrays,
    .notice_line =
        "Linux edition on Qt 6, spectra-v1 build: version 1.1 kernels, free to use, copy and share",
    .graph_title = " 64 bit C/C++ Spectra Benchmark %s                                      ",
    .running_title_red = false,
    .memory_heading = "Memory used = 16 x SP size or 28 x DP size, maximum 28 MB",
    .sp_header = " Size  Single Precision FFTs\n",
    .dp_header = "\n Size  Double Precision FFTs\n",
    .checks_always = true,
    .tracks_log_version = false,
    .newest_readable_version = 1,
    .kb_plus = false,
    .compare_sp_memory = " Memory 16KB, 32KB, 64KB, 128KB, 256KB, 512KB, 1MB ... 16MB\n\n",
    .compare_dp_memory = " Memory 28KB, 56KB, 112KB, 224KB, 448KB, 896KB ... 28MB\n\n",
    .about_version_line = "Version 1.1, For Win64",
    .about_last_line = "Optimised but all C/C++ code",
    .help_build_lines =
        {"Spectra version 1.1 for 64-bit Linux: one in-place radix-2 transform for every size, with",
         "no cache blocking; spectra and spectra-sse are the faster version 3.00 builds."},
    .help_memory_lines =
        {"Memory use is 16 times the single precision and 28 times the double precision FFT size,",
         "28 MB at most; the largest size is reduced on machines with little RAM."},
};
