// spectra: version 3.00 with the portable stage loops.
#include "spectra/build_v3.h"
#include "spectra/fft_portable.h"

// Fills in the portable build's record by handing its name, two transforms and texts to v3::build,
// which adds the shared version 3.00 rows. Only pointers are copied, which stay valid because
// string literals last for the whole run.
const BuildDescription portable_build = v3::build({
    .program_name = "spectra",
    .fft_sp = spectra::portable::fft_sp,
    .fft_dp = spectra::portable::fft_dp,
    .notice_line =
        "Linux edition on Qt 6, spectra build: portable C++ kernels, free to use, copy and share",
    .graph_title = "64 bit all C/C++ Spectra Benchmark %s                                      ",
    .about_version_line = "All C/C++ Version 3.0 compiled for 64 bits",
    .help_build_lines =
        {"Spectra version 3.00, compiled for 64-bit Linux in C/C++ with no assembly code. The FFT",
         "stage loops are portable C++; spectra-sse has SSE/SSE2 ones, spectra-v1 is version 1.1."},
});
