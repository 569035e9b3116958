// spectra-sse: version 3.00 with the SSE/SSE2 stage loops.
#include "spectra/build_v3.h"
#include "spectra/fft_sse.h"

// Builds the SSE record through the same v3::build call, so it differs from the portable one only
// in name, transforms and texts. The %s in the graph title is filled with the version text and
// must stay.
const BuildDescription sse_build = v3::build({
    .program_name = "spectra-sse",
    .fft_sp = spectra::sse::fft_sp,
    .fft_dp = spectra::sse::fft_dp,
    .notice_line =
        "Linux edition on Qt 6, spectra-sse build: SSE/SSE2 kernels, free to use, copy and share",
    .graph_title = "64 bit SSE/SSE2 Spectra Benchmark %s                                      ",
    .about_version_line = "Version 3.0 compiled for 64 bits",
    .help_build_lines =
        {"Spectra version 3.00, compiled for 64-bit Linux using SSE/SSE2 instructions in the FFT",
         "stage loops; its results are bit for bit those of the portable spectra build."},
});
