// spectra: version 3.00 with the portable stage loops.
#include "spectra/build_v3.h"
#include "spectra/fft_portable.h"

const BuildDescription portable_build = {
    .program_name = "spectra",
    .program_version = v3::program_version,
    .kernels = {.fill_bitrev_table = spectra::fill_bitrev_table,
                .make_twiddles = {spectra::make_twiddles_sp, spectra::make_twiddles_dp},
                .make_test_signal = {spectra::make_test_signal_sp, spectra::make_test_signal_dp},
                .fft = {spectra::portable::fft_sp, spectra::portable::fft_dp},
                .check = {spectra::check_sp, spectra::check_dp},
                .check_text = {v3::check_text_sp, v3::check_text_dp}},
    .size_rules = v3::size_rules,
    .size_rule_count = v3::size_rule_count,
    .static_points = 0,
    .reserve_memory = reserve_fft_blocks,
    .release_memory = release_fft_blocks,
    .notice_line =
        "Linux edition on Qt 6, spectra build: portable C++ kernels, free to use, copy and share",
    .graph_title = "64 bit all C/C++ Spectra Benchmark %s                                      ",
    .running_title_red = true,
    .memory_heading = v3::memory_heading,
    .sp_header = v3::sp_header,
    .dp_header = v3::dp_header,
    .checks_always = false,
    .tracks_log_version = true,
    .newest_readable_version = 0,
    .kb_plus = true,
    .compare_sp_memory = v3::compare_sp_memory,
    .compare_dp_memory = v3::compare_dp_memory,
    .about_version_line = "All C/C++ Version 3.0 compiled for 64 bits",
    .about_last_line = nullptr,
    .help_build_lines =
        {"Spectra version 3.00, compiled for 64-bit Linux in C/C++ with no assembly code. The FFT",
         "stage loops are portable C++; spectra-sse has SSE/SSE2 ones, spectra-v1 is version 1.1."},
    .help_memory_lines = {v3::help_memory_1, v3::help_memory_2},
};
