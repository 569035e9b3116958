// What a batch run of an FFT program ends with on the terminal.
#pragma once

// Milliseconds per K by size for single and double precision: the fastest pass of each.
void spectra_summary();
