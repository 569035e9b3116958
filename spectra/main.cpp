// One of the three FFT programs; SPECTRA_BUILD names its build description (build.h).
#include "spectra/build.h"
#include "spectra/shell.h"

int main(int argc, char** argv) { return spectra_main(argc, argv, SPECTRA_BUILD); }
